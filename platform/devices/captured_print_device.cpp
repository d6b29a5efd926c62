#include "platform/devices/captured_print_device.h"

namespace vortel::devices {

Status CapturedPrintDevice::deliver(std::string_view job) {
  if (!ready_) return Error{ErrorCode::kIoError, 0, name(), "Printer not ready"};
  if (failing_jobs_) return Error{ErrorCode::kIoError, 0, name(), "the print command failed"};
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
