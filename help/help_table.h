// The help table help.dbf with its memo file help.dbt and index help.ntx: one record per
// help text, keyed by the pair of the operation that was waiting for input and the
// variable being read there. Also the colour numbers the help records store: 0 to 127,
// the foreground in the low four bits and the background in the next three.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/runtime.h"
#include "platform/table/field.h"
#include "platform/table/layouts.h"

namespace vortel::help {

using runtime::Runtime;

inline constexpr std::string_view kHelpTable = "help";
inline constexpr std::string_view kHelpIndex = "help";
inline constexpr std::string_view kHelpDefinitions = "TEMPHELP";
inline constexpr std::string_view kHelpKey = "PROC+var";
inline constexpr auto kNameWidth = static_cast<std::size_t>(table::kHelpNameWidth);  // PROC, VAR

// The twelve fields of the help table's layout.
std::vector<table::FieldSpec> help_fields();

// Makes help.dbf (through TEMPHELP) and help.ntx when they are missing; the wait box shows
// while the table is made. False when another station holds help.dbf so that its index
// cannot be built.
bool prepare_help_table(Runtime& rt);

// The index key of a pair: each name blank-padded (or cut) to ten characters.
std::string help_key(std::string_view operation, std::string_view variable);

// The colour string of a colour number: "w/n" for 7, "w+/n" for 15, "n/w" for 112.
// Numbers outside 0-127 are taken modulo 128.
std::string GETCOLOR(Runtime& rt, int colour);

}  // namespace vortel::help
