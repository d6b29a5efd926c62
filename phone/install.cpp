#include "phone/install.h"

#include <span>

#include "phone/dialer.h"

namespace vortel::phone {
namespace {

// The directory's operations called by name.
constexpr std::span<const runtime::OperationEntry> kOperations{};

}  // namespace

void install(runtime::Registry& registry) {
  registry.add(kOperations);
  install_dialer(registry);
}

}  // namespace vortel::phone
