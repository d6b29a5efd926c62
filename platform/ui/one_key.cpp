/*
 * One wait gives at most one byte; other codes give none.
 */
#include "platform/ui/one_key.h"

namespace vortel::ui {

std::string read_one_key(runtime::Runtime& rt) {
  const int k = rt.wait_key();
  if (k < 1 || k > 255) return {};
  return std::string(1, static_cast<char>(k));
}

}  // namespace vortel::ui
