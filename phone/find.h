// Finding a contact in the directory's list: "/" asks "Find:" on the row under the list
// and moves the highlight to the next contact whose last name, first name, company or
// number holds the text, in any case, going on from the top after the last contact. An
// empty answer finds the next contact with the text asked for before; the text is kept
// while the directory is open.
#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/runtime.h"

namespace vortel::phone {

using runtime::Runtime;

inline constexpr int kFindKey = '/';
inline constexpr std::string_view kFindPrompt = "Find:";
inline constexpr std::string_view kFindLabel = "find";
inline constexpr std::string_view kNotFound = "Not found";
// Where the prompt and the key's label stand: the row between the function keys and the
// browse's key line.
inline constexpr int kFindRow = 23;
inline constexpr int kFindLabelColumn = 36;
inline constexpr int kFindPromptColumn = 24;
inline constexpr int kFindWidth = 20;

// The "/" key of the list: asks for the text and moves to the next contact holding it.
// Returns the browser's result: 2 (repaint around the contact found) or 1.
int FINDPHONE(Runtime& rt);

// The list's idle moments: keeps the "/ find" label on its row. Returns 1 (go on).
int PHONEIDLE(Runtime& rt);

// Whether the current contact's last name, first name, company or number holds `text`
// (already in capitals).
bool contact_holds(Runtime& rt, std::string_view text);

}  // namespace vortel::phone
