/*
 * Gives the robot tests a date they control and level tables made from plain numbers. FixedClock
 * swaps the shared date source in Utils for as long as it lives, and Date builds the values handed
 * to it. Levels and ContentLevels produce the list that a RobotManager takes as its levels.
 */
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/content/RobotLevel_SO.h"
#include "app/core/Utils.h"

namespace robottest {

// Pins Utils::GetCurrentDate (and so every date storage writes) to a settable date for its lifetime.
class FixedClock {
 public:
  explicit FixedClock(Tavol_Utils::DateTime start) : now_(std::make_shared<Tavol_Utils::DateTime>(start)) {
    // The source holds its own share of the date and not a pointer to this object, so Set and
    // Advance show through it at once.
    auto now = now_;
    Tavol_Utils::Utils::SetCurrentDateSource([now] { return *now; });
  }
  // Clears whatever source is set, without putting an earlier one back, so the lifetimes of two
  // clocks must not overlap.
  ~FixedClock() { Tavol_Utils::Utils::SetCurrentDateSource({}); }
  FixedClock(const FixedClock&) = delete;
  FixedClock& operator=(const FixedClock&) = delete;

  void Set(Tavol_Utils::DateTime date) { *now_ = date; }
  void Advance(std::chrono::seconds by) { *now_ += by; }
  Tavol_Utils::DateTime Now() const { return *now_; }

 private:
  std::shared_ptr<Tavol_Utils::DateTime> now_;
};

inline Tavol_Utils::DateTime Date(int year, int month, int day, int hour = 0, int minute = 0,
                                  int second = 0) {
  const auto date = Tavol_Utils::Utils::MakeDate(year, month, day, hour, minute, second);
  if (!date) throw std::invalid_argument("not a date");
  return *date;
}

// Level definitions with the given range starts, levels 1, 2, ... in order.
inline std::vector<std::shared_ptr<const Tavol_Robot::RobotLevel_SO>> Levels(const std::vector<float>& starts,
                                                                             float top = 1200) {
  std::vector<std::shared_ptr<const Tavol_Robot::RobotLevel_SO>> levels;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    auto level = std::make_shared<Tavol_Robot::RobotLevel_SO>();
    // A level ends one point below the next start: starts 0 and 100 give 0-99 for the first. The
    // last level ends at `top`.
    const float end = i + 1 < starts.size() ? starts[i + 1] - 1 : top;
    level->scoreRangeForLevel = {starts[i], end};
    // Level values begin at 1, so the entry at index 0 is level 1.
    level->level = static_cast<Tavol_Robot::RobotLevel>(i + 1);
    level->levelDescription = {{Tavol_Language::Language::Esp, "Nivel " + std::to_string(i + 1)}};
    levels.push_back(level);
  }
  return levels;
}

// The six levels of the built content: 0-99, 100-249, 250-449, 450-699, 700-949, 950-1200.
inline std::vector<std::shared_ptr<const Tavol_Robot::RobotLevel_SO>> ContentLevels() {
  return Levels({0, 100, 250, 450, 700, 950});
}

}  // namespace robottest
