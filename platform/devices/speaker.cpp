#include "platform/devices/speaker.h"

#include <algorithm>

#include "platform/devices/clock.h"

namespace vortel::devices {

void Speaker::tone(double hz, double ticks) {
  log_.push_back({hz, ticks});
  const bool low = hz > 0 && hz < kBellBelowHz;
  bool same_buzz = false;
  if (clock_ != nullptr) {
    // Tones sound one after the other: this one starts when the one before has ended.
    const double now = clock_->elapsed();
    same_buzz = last_low_ && now < sounding_until_;
    sounding_until_ = std::max(now, sounding_until_) + std::max(ticks, 0.0) / kTicksPerSecond;
  }
  if (low && !same_buzz && bell_) bell_();
  last_low_ = low;
}

}  // namespace vortel::devices
