// What the phone directory's operations share while it runs: the optional settings a host
// program may define (read by name, each with its default), the phone list heading the
// shell sets, and the directory's own context (the colour in force when it opened, its
// colours, its table's name and the modem's port).
#pragma once

#include <string>

#include "platform/input/keys.h"
#include "platform/runtime/runtime.h"
#include "platform/runtime/vars.h"

namespace vortel::phone {

namespace vars {
using runtime::Var;
// Key code of the directory's hot key (F7 when not defined).
inline constexpr Var<int> PHONEKEY{"PHONEKEY"};
// Directory that holds phone.dbf and phone.ntx, without the final backslash.
inline constexpr Var<std::string> PHONEDIR{"PHONEDIR"};
// Serial port of the modem, 1 for the first.
inline constexpr Var<int> COMM_PORT{"COMM_PORT"};
// File name pattern of the form-letter bodies.
inline constexpr Var<std::string> MASS_MASK{"MASS_MASK"};
// Title of the printed phone list; the shell sets "PHONE LISTING" at start-up.
inline constexpr Var<std::string> PHONEHEAD{"PHONEHEAD"};
}  // namespace vars

inline constexpr int kDefaultPhoneKey = key::kF7;
inline constexpr int kDefaultCommPort = 1;
inline constexpr std::string_view kDefaultMassMask = "*.*";
inline constexpr std::string_view kDefaultPhoneHead = "Phone List";

// The directory's context while it runs (set by POPPHONE, read by its form and keys).
struct Directory {
  std::string entry_colour;  // the colour setting in force when the directory opened
  std::string list_colour;   // "+w/r", or "+w/n" on monochrome
  std::string field_colour;  // "+w/n", or "i" on monochrome
  std::string prefix;        // "", or PHONEDIR and a backslash: where the table's files are
  std::string table;         // prefix + "phone"
  int comm_port = kDefaultCommPort;
  // The text the list's "/" looked for last, in capitals.
  std::string find_text;
};

inline Directory& directory(runtime::Runtime& rt) {
  return rt.module_state<Directory>();
}

// The names of the directory's files: the table's name with its extensions.
inline std::string with_extension(const Directory& d, std::string_view ext) {
  return d.table + std::string(ext);
}

}  // namespace vortel::phone
