#pragma once

#include "app/core/ScreenKit.h"

namespace engine {
class InputField;
}

namespace Tavol_UI {
class MessagesController;
class SpinnerController;
}  // namespace Tavol_UI

namespace Tavol_Utils::kit {

// The panels several screens share, built the same way everywhere.

// The loading spinner over the whole of `parent` (object "Spinner"), hidden until shown.
Tavol_UI::SpinnerController& SpinnerNode(engine::GameObject& parent);

// The message panel (object "Messages") over the whole of `parent`, on its own canvas above the screen: a
// veil, the box with title and description, and the button bar (OK, and cancel unless `withCancel` is
// false). Hidden until shown.
Tavol_UI::MessagesController& MessagesNode(engine::GameObject& parent, bool withCancel, int sortingOrder);

// A one-line text field in the game's style: the field's picture, the typed text and a paler placeholder,
// both left-aligned. Passwords show a dot per character.
engine::InputField& InputNode(engine::GameObject& parent, const std::string& name, const Place& place,
                              float textSize, bool password = false);

}  // namespace Tavol_Utils::kit
