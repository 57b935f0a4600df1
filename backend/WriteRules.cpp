/*
 * Turns a write's kind and date, and the dates already held, into yes-or-no answers, touching no
 * storage.
 */
#include "backend/WriteRules.h"

namespace tavol_backend::WriteRules {

Decision Decide(Kind kind, std::int64_t date, const HeldDates& held,
                const std::optional<HeldProgress>& heldRow, int stars, bool hasPoints) {
  const bool afterReset = date >= held.reset;
  const bool newerPoints = date >= held.points;
  Decision d;
  switch (kind) {
    case Kind::Progress:
      // With a row dated 100 holding 2 stars, a write dated 100 applies with 2 stars but not with
      // 1, and one dated 99 loses whatever its stars.
      d.applied = afterReset && (!heldRow || heldRow->updated < date ||
                                 (heldRow->updated == date && stars >= heldRow->stars));
      d.setsPoints = d.applied && hasPoints && newerPoints;
      break;
    case Kind::RobotSession:
      d.applied = afterReset;
      d.setsPoints = d.applied && newerPoints;
      break;
    case Kind::RobotScore:
      d.applied = afterReset && newerPoints;
      d.setsPoints = d.applied;
      break;
    case Kind::Profile:
      d.applied = date >= held.profile;
      break;
    case Kind::WonItem:
      d.applied = afterReset;
      break;
    case Kind::Reset:
      d.applied = date >= held.lastUpdate;
      d.setsPoints = d.applied;
      break;
  }
  // A late write can still be applied, yet it must not move lastUpdate back.
  d.setsLastUpdate = d.applied && date >= held.lastUpdate;
  return d;
}

}  // namespace tavol_backend::WriteRules
