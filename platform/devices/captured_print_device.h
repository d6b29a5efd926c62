// A print device for tests: it keeps every job it is handed as bytes, and can be switched
// "not ready", when it refuses jobs as a printer that is switched off does.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/devices/print_device.h"

namespace vortel::devices {

class CapturedPrintDevice final : public PrintDevice {
 public:
  bool ready() override { return ready_; }
  // Keeps the job; fails (and keeps nothing) while the device is not ready.
  Status deliver(std::string_view job) override;
  std::string name() const override { return "captured printer"; }

  void set_ready(bool ready) { ready_ = ready; }
  // A printer that says it is ready and then fails every job, as a print command that
  // exits with an error does.
  void set_failing_jobs(bool failing) { failing_jobs_ = failing; }
  // The jobs handed over so far, in order, and all their bytes one after the other.
  const std::vector<std::string>& jobs() const { return jobs_; }
  std::string bytes() const;
  void clear() { jobs_.clear(); }
  // Called with each job as it is kept, so a test can see what the desk showed while it
  // printed page by page.
  void on_deliver(std::function<void(std::string_view job)> watch) { watch_ = std::move(watch); }

 private:
  bool ready_ = true;
  bool failing_jobs_ = false;
  std::vector<std::string> jobs_;
  std::function<void(std::string_view)> watch_;
};

}  // namespace vortel::devices
