// Keys bound to named operations (F1 help, F4 notepad, F6 calculator, ...). A bound key
// runs its operation whenever the desk waits for input in a form, menu, picker, browser,
// memo editor or one-key read; direct key polls see it as an ordinary key.
#pragma once

#include <map>
#include <optional>

#include "platform/runtime/registry.h"

namespace vortel::runtime {

class HotKeys {
 public:
  // Binds `key` to the operation, returning what it was bound to before.
  std::optional<OperationRef> bind(int key, OperationRef operation);
  // Unbinds `key`, returning what it was bound to.
  std::optional<OperationRef> unbind(int key);
  // The operation bound to `key`, if any.
  const OperationRef* find(int key) const;
  // Puts back a binding kept from bind() or unbind(): binds it, or unbinds when empty.
  void restore(int key, const std::optional<OperationRef>& binding);

 private:
  std::map<int, OperationRef> bindings_;
};

}  // namespace vortel::runtime
