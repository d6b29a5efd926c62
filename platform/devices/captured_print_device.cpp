#include "platform/devices/captured_print_device.h"

namespace vortel::devices {

Status CapturedPrintDevice::deliver(std::string_view job) {
  if (!ready_) return Error{ErrorCode::kIoError, 0, name(), "Printer not ready"};
  if (refusing_) return Error{ErrorCode::kIoError, 0, name(), "print command failed (exit status 1)"};
  jobs_.emplace_back(job);
  if (watch_) watch_(job);
  return {};
}

std::string CapturedPrintDevice::bytes() const {
  std::string all;
  for (const auto& job : jobs_) all += job;
  return all;
}

}  // namespace vortel::devices
