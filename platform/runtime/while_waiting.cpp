// The run-time's wait with something to do meanwhile: a hook that runs while the desk
// waits for a key (the reminders of appointments coming up use it).
#include "platform/runtime/runtime.h"

namespace vortel::runtime {

void Runtime::set_while_waiting(std::function<void(Runtime&)> hook, double every_seconds) {
  while_waiting_ = std::move(hook);
  while_waiting_every_ = every_seconds;
}

int Runtime::read_terminal(std::optional<double> seconds) {
  if (!while_waiting_ || in_while_waiting_) return terminal_->read_key(seconds);
  return terminal_->read_key_while(seconds, while_waiting_every_, [this] {
    struct Inside {
      bool& flag;
      explicit Inside(bool& f) : flag(f) { flag = true; }
      ~Inside() { flag = false; }
    } inside(in_while_waiting_);
    // A copy: the hook may take itself away.
    const std::function<void(Runtime&)> hook = while_waiting_;
    hook(*this);
    show();
  });
}

}  // namespace vortel::runtime
