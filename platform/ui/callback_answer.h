// The answer of a callback the browser or the memo editor calls by name, which may be
// anything an expression gives.
#pragma once

#include <cmath>
#include <optional>

#include "platform/core/value.h"

namespace vortel::ui {

// A number answered, cut to a whole number; `too_large` for one beyond a million either way
// or not finite, which stands for no result; nothing when the answer is no number.
inline std::optional<int> answered_number(const Value& v, int too_large) {
  if (!v.is_number()) return std::nullopt;
  const double d = std::trunc(v.as_double());
  if (!std::isfinite(d) || d < -1e6 || d > 1e6) return too_large;
  return static_cast<int>(d);
}

}  // namespace vortel::ui
