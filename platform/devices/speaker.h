// The PC speaker: tones of a frequency in hertz lasting a number of clock ticks (18.2 a
// second). Every tone goes into a log that tests read. A terminal has no speaker, only a
// bell: the program gives the speaker the terminal's bell, which the low tones of the
// error buzz ring. A tone never waits for its duration.
#pragma once

#include <functional>
#include <vector>

namespace vortel::devices {

class Clock;

struct Tone {
  double hz = 0;
  double ticks = 0;
  friend bool operator==(const Tone&, const Tone&) = default;
};

class Speaker {
 public:
  static constexpr double kTicksPerSecond = 18.2;
  // Tones below this frequency are the error buzz and ring the bell.
  static constexpr double kBellBelowHz = 100;

  // With a clock, the low tones that follow each other within one sounding (the 60 Hz and
  // 40 Hz tones of one buzz) ring the bell once; without one, every low tone rings it.
  explicit Speaker(Clock* clock = nullptr) : clock_(clock) {}

  // TONE(hz, ticks).
  void tone(double hz, double ticks);

  const std::vector<Tone>& log() const { return log_; }
  void clear_log() { log_.clear(); }

  // The bell to ring (the run-time passes the terminal's); none by default.
  void set_bell(std::function<void()> bell) { bell_ = std::move(bell); }

 private:
  Clock* clock_;
  std::function<void()> bell_;
  std::vector<Tone> log_;
  bool last_low_ = false;
  double sounding_until_ = 0;  // on the clock's elapsed() scale
};

}  // namespace vortel::devices
