#pragma once

namespace engine {
class GameObject;
}

namespace Tavol_Utils {

class ParentalController;

// The parental gate as every account screen shows it (object "Parental" under `root`, on its own canvas
// above the screen): a veil that cancels, a box with the question and three pictures (boat, sun, hen).
// The screen listens to the controller's eventOnParentalCompleted.
ParentalController& BuildParentalGate(engine::GameObject& root, int sortingOrder);

}  // namespace Tavol_Utils
