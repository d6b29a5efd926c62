// Small helpers the notepad's files share.
#pragma once

#include "platform/core/text.h"
#include "platform/core/value.h"
#include "platform/runtime/runtime.h"

namespace vortel::notepad {

struct NoteState;
// The open notepad's state, or nullptr.
NoteState* open_note_state(runtime::Runtime& rt);

// The memo editor's narrowest window.
inline constexpr int kNarrowestWindow = 6;

// A number answered at a prompt as a whole number (towards zero), kept within range.
int whole(const Value& v);
// The cursor in its normal shape (the underline), or hidden.
void cursor_on(runtime::Runtime& rt);
void cursor_off(runtime::Runtime& rt);
// A whole number right-aligned in `width` places, or asterisks when it does not fit.
std::string number_in(long long n, int width);

}  // namespace vortel::notepad
