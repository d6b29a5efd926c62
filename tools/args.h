// The command line of vortel-db: a command's words split into its positional arguments
// and its options. Options are words starting with "--" ("--where EXPR", "--where=EXPR",
// "--csv"); a lone "--" ends them, so that what follows is taken as written. Every other
// word, "-" included, is a positional argument.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vortel::tools {

struct OptionSpec {
  std::string_view name;  // without the leading "--"
  bool takes_value = false;
};

struct Args {
  std::vector<std::string> positional;
  std::map<std::string, std::string, std::less<>> options;  // a flag maps to ""

  bool has(std::string_view name) const { return options.find(name) != options.end(); }
  std::optional<std::string> value(std::string_view name) const;
};

// Splits `words` by `specs`. Nothing, with the reason in *error, for an option that is
// not in `specs`, a missing value or a value given to a flag.
std::optional<Args> parse_args(std::span<const std::string> words,
                               std::span<const OptionSpec> specs, std::string* error);

}  // namespace vortel::tools
