#pragma once

#include <string>

#include "app/core/ScreenKit.h"
#include "engine/core/Math.h"
#include "engine/widgets/Text.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

namespace Tavol_UI {
class MessagesController;
class SpinnerController;
}  // namespace Tavol_UI

namespace Tavol_Utils {
class ParentalController;
}

namespace Tavol_Home {

// The account screens' ink for secondary texts and links.
inline constexpr engine::Color kAccountSoftInk{0.30f, 0.38f, 0.55f, 1.0f};
inline constexpr engine::Color kAccountLinkInk{0.25f, 0.44f, 0.71f, 1.0f};

// The account screens' message box (the kit's, named "Messages"), on its own canvas above the screen,
// with one button that closes it: the OK button centred, no cancel.
Tavol_UI::MessagesController& ClosableMessages(engine::GameObject& root, int sortingOrder);

// An account screen's frame: the scene's root object with its canvas and the login background, and the
// safe area with the back button (top left) that opens `backScene`.
struct AccountScreenFrame {
  engine::GameObject& root;
  engine::GameObject& safe;
};
AccountScreenFrame BuildAccountScreenFrame(engine::World& world, const std::string& sceneName,
                                           const std::string& backScene);

// What an account screen lays over itself: its spinner on a canvas of its own (`spinnerSortingOrder`),
// the closable messages and the parental gate, each above the one before.
struct AccountOverlays {
  Tavol_UI::SpinnerController& spinner;
  Tavol_UI::MessagesController& messages;
  Tavol_Utils::ParentalController& gate;
};
AccountOverlays BuildAccountOverlays(engine::GameObject& root, int spinnerSortingOrder);

// A label of the account screens, empty until its controller fills it.
engine::Text* AccountLabel(engine::GameObject& parent, const std::string& name,
                           const Tavol_Utils::kit::Place& place, float size,
                           engine::Color color = Tavol_Utils::kit::kInk, bool bold = true,
                           engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter);

}  // namespace Tavol_Home
