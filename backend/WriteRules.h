#pragma once

#include <cstdint>
#include <optional>

// Newer wins: whether one of the game's writes replaces what the server holds for a student. Both stores
// take every decision here; they only read the held dates and carry the decision out in their own SQL.
// PostgreSQL's saveProgress runs as one function of the writer's session (one round trip per write), so its
// comparison is written in SQL there; backend/tests/WriteRulesTest.cpp runs this file's whole case table
// through each store and fails on any difference.
namespace tavol_backend::WriteRules {

// The student's dates that decide (seconds since 01/01/0001, see Dates).
struct HeldDates {
  std::int64_t points = 0;      // of the points that hold
  std::int64_t profile = 0;     // of the name, hand and worn items that hold
  std::int64_t reset = 0;       // of the reset that holds; 0 for none
  std::int64_t lastUpdate = 0;  // the newest write applied
};

// The progress row held for the written slot, when there is one.
struct HeldProgress {
  std::int64_t updated = 0;
  int stars = 0;
};

enum class Kind { Progress, RobotSession, RobotScore, Profile, WonItem, Reset };

struct Decision {
  bool applied = false;  // false: superseded, nothing of the student changes (the journal keeps it)
  // The student's points and points date take the write's (a reset's: 0 at its date).
  bool setsPoints = false;
  // The student's last update takes the write's date.
  bool setsLastUpdate = false;
  friend bool operator==(const Decision&, const Decision&) = default;
};

// One write dated `date`. For Kind::Progress: the held row of its slot, the stars written and whether the
// write carries the points. Of two progress writes dated the same second, the one that would lower the stars
// loses.
Decision Decide(Kind kind, std::int64_t date, const HeldDates& held,
                const std::optional<HeldProgress>& heldRow = std::nullopt, int stars = 0,
                bool hasPoints = false);

}  // namespace tavol_backend::WriteRules
