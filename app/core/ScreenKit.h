#pragma once

#include <functional>
#include <string>

#include "app/core/InterfaceArt.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/widgets/Text.h"

namespace engine {
class Image;
class Text;
class Button;
}  // namespace engine

namespace Tavol_UI {
class MessagesController;
class SpinnerController;
}  // namespace Tavol_UI

namespace Tavol_Utils::kit {

// Small builders for the screens: every object is placed with anchors, pivot, position and size in the
// 1280 x 800 reference canvas, and dressed with the catalogue's interface art (the world's InterfaceArt)
// by key.
struct Place {
  engine::Vector2 anchorMin{0.5f, 0.5f};
  engine::Vector2 anchorMax{0.5f, 0.5f};
  engine::Vector2 pivot{0.5f, 0.5f};
  engine::Vector2 position{0, 0};
  engine::Vector2 size{100, 100};
};
Place At(engine::Vector2 anchor, engine::Vector2 position, engine::Vector2 size,
         engine::Vector2 pivot = {0.5f, 0.5f});
Place Stretch(float left = 0, float right = 0, float bottom = 0, float top = 0);

using ArtColour = InterfaceArt::Colour;

engine::GameObject& Node(engine::GameObject* parent, const std::string& name, const Place& place);
// A picture by its catalogue key; an empty key leaves a plain shape in `color`.
engine::Image& AddImage(engine::GameObject& object, const std::string& spriteKey,
                        engine::Color color = engine::Color::White(), bool sliced = false,
                        ArtColour meaning = ArtColour::Tint);
engine::GameObject& ImageNode(engine::GameObject* parent, const std::string& name, const Place& place,
                              const std::string& spriteKey, engine::Color color = engine::Color::White(),
                              bool sliced = false, ArtColour meaning = ArtColour::Tint);
// A text in the game's font, shrinking to fit its box down to 12 points.
engine::GameObject& TextNode(engine::GameObject* parent, const std::string& name, const Place& place,
                             const std::string& text, float size, engine::Color color, bool bold = true,
                             engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter);
// A button with a picture; `onClick` runs on every accepted tap.
engine::GameObject& ButtonNode(engine::GameObject* parent, const std::string& name, const Place& place,
                               const std::string& spriteKey, std::function<void()> onClick,
                               bool sliced = false);
// Puts the game's font on a text built some other way.
void ApplyFont(engine::Text& text, bool bold = true);

// A full-screen loading spinner named "Spinner" over the whole parent, hidden until shown.
Tavol_UI::SpinnerController& SpinnerNode(engine::GameObject* parent);
// A modal message box named `name` over the whole parent, hidden until shown: a veil, the box with its
// title ("Title") and description ("Description"), and the OK/cancel pair ("Buttons/BtnOk",
// "Buttons/BtnCancel") with their labels.
Tavol_UI::MessagesController& MessageBoxNode(engine::GameObject* parent,
                                             const std::string& name = "Messages");

// Colours of the screens.
inline constexpr engine::Color kInk{0.16f, 0.22f, 0.33f, 1};
inline constexpr engine::Color kWhite{1, 1, 1, 1};
inline constexpr engine::Color kAccent{0.98f, 0.55f, 0.18f, 1};
inline constexpr engine::Color kVeil{0.05f, 0.1f, 0.2f, 0.55f};

}  // namespace Tavol_Utils::kit
