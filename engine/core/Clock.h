#pragma once

#include <cstdint>

namespace engine {

// The run loop's clock. Time is supplied from outside (a real frame timer or a test), so every timed
// behaviour can be driven exactly in virtual time.
class Clock {
 public:
  double time() const { return time_; }
  double deltaTime() const { return deltaTime_; }
  std::uint64_t frameCount() const { return frameCount_; }

  void Advance(double dt) {
    deltaTime_ = dt;
    time_ += dt;
    ++frameCount_;
  }

 private:
  double time_ = 0;
  double deltaTime_ = 0;
  std::uint64_t frameCount_ = 0;
};

// Tolerance when comparing accumulated frame times with a deadline (sums of 1/60 are not exact).
inline constexpr double kTimeEpsilon = 1e-6;

}  // namespace engine
