/*
 * Sorts command words into positional arguments and options in one pass from left to right,
 * stopping at the first error; lookups then read the finished map.
 */
#include "tools/args.h"

namespace vortel::tools {

std::optional<std::string> Args::value(std::string_view name) const {
  auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

std::optional<Args> parse_args(std::span<const std::string> words,
                               std::span<const OptionSpec> specs, std::string* error) {
  Args args;
  bool options_ended = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (options_ended || word.size() < 2 || word.compare(0, 2, "--") != 0) {
      args.positional.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    std::string_view body = std::string_view(word).substr(2);
    std::optional<std::string> inline_value;
    if (auto eq = body.find('='); eq != std::string_view::npos) {
      // Only the first "=" splits, so "--where=A=1" gives the value "A=1".
      inline_value = std::string(body.substr(eq + 1));
      body = body.substr(0, eq);
    }
    const OptionSpec* desc = nullptr;
    for (const OptionSpec& s : specs)
      if (s.name == body) desc = &s;
    if (desc == nullptr) {
      *error = "unknown option --" + std::string(body);
      return std::nullopt;
    }
    std::string value;
    if (desc->takes_value) {
      if (inline_value) {
        value = *inline_value;
      } else if (i + 1 < words.size()) {
        // Takes the next word unseen, even one starting with "--", and the increment keeps the
        // loop from reading it again.
        value = words[++i];
      } else {
        *error = "--" + std::string(body) + " needs a value";
        return std::nullopt;
      }
    } else if (inline_value) {
      *error = "--" + std::string(body) + " takes no value";
      return std::nullopt;
    }
    // A repeated option keeps its last value; a flag stores an empty string, so has() finds it.
    args.options[std::string(body)] = std::move(value);
  }
  return args;
}

}  // namespace vortel::tools
