#pragma once

namespace Tavol_Utils {

// What the exercise viewer is opened for.
enum class AppMode {
  Standard = 1,  // slot sessions chosen on the slot selection screen
  Robot = 2,     // robot training sessions
};

}  // namespace Tavol_Utils
