// The memo window: a memo field of the current record edited in a framed, shadowed box,
// saved with Ctrl-W (under a record lock) or abandoned with Esc, which the callback UFUNC
// marks with two tones and "MEMO NOT UPDATED    " at the top right for a moment. The
// screen, colours, cursor shape and position are put back when it closes. The record
// editor opens it for memo cells, the appointment notes for their comments.
#pragma once

#include <optional>
#include <string_view>

#include "platform/runtime/runtime.h"
#include "platform/ui/memo_editor.h"
#include "platform/ui/rect.h"

namespace vortel::datafiles {

using runtime::Runtime;

inline constexpr std::string_view kMemoFooter = "Ctrl-W to save or Esc to abandon";
inline constexpr std::string_view kMemoNotUpdated = "MEMO NOT UPDATED    ";
inline constexpr std::string_view kMemoNotLocked =
    "Unable to lock record, could not save edits at this time";
inline constexpr ui::Rect kMemoWindow{5, 10, 19, 69};

// Edits the memo field `field` of the current record in `window` (rows 5 to 19, columns
// 10 to 69 when omitted), with `title` on the top border when given. True when the user
// saved (the text is stored when the record could be locked), false when abandoned.
bool MEMEDIT(Runtime& rt, std::string_view field, std::optional<ui::Rect> window = {},
             std::optional<std::string_view> title = {});

// The memo window's callback: on Esc, two tones and the "not updated" notice. Always the
// key's own action (the editor does what the key means).
ui::MemoResult UFUNC(Runtime& rt, ui::MemoMode mode, int line, int column);

}  // namespace vortel::datafiles
