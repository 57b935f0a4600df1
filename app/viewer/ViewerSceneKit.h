/*
 * Declares the building blocks from which the viewer's scene is put together. A Place says where
 * an object goes; At and Stretch return one from a few numbers, and the node functions take it
 * together with a parent and a name. The colours at the end are shared by the code that includes
 * this header.
 */
#pragma once

#include <functional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/widgets/Text.h"

namespace engine {
// Image appears here only as a reference, so the declaration is enough; code that uses its members
// needs its full header.
class Image;
class Text;
class Button;
}  // namespace engine

namespace Tavol_Visores::kit {

// Small builders for the viewer's scene: every object is placed with anchors, pivot, position and size
// in the 1280 x 800 reference canvas.
struct Place {
  // An untouched Place is a 100 x 100 box in the middle: anchors and pivot at 0.5, no offset.
  engine::Vector2 anchorMin{0.5f, 0.5f};
  engine::Vector2 anchorMax{0.5f, 0.5f};
  engine::Vector2 pivot{0.5f, 0.5f};
  engine::Vector2 position{0, 0};
  engine::Vector2 size{100, 100};
};
Place At(engine::Vector2 anchor, engine::Vector2 position, engine::Vector2 size,
         engine::Vector2 pivot = {0.5f, 0.5f});
Place Stretch(float left = 0, float right = 0, float bottom = 0, float top = 0);

engine::GameObject& Node(engine::GameObject* parent, const std::string& name, const Place& place);
// Returns the image component, whereas ImageNode returns the object that carries it.
engine::Image& AddImage(engine::GameObject& object, const std::string& spriteKey,
                        engine::Color color = engine::Color::White(), bool sliced = false);
engine::GameObject& ImageNode(engine::GameObject* parent, const std::string& name, const Place& place,
                              const std::string& spriteKey, engine::Color color = engine::Color::White(),
                              bool sliced = false);
engine::GameObject& TextNode(engine::GameObject* parent, const std::string& name, const Place& place,
                             const std::string& text, float size, engine::Color color, bool bold = true,
                             engine::TextAnchor alignment = engine::TextAnchor::MiddleCenter);
// A button with a picture; `onClick` runs on every accepted tap.
engine::GameObject& ButtonNode(engine::GameObject* parent, const std::string& name, const Place& place,
                               const std::string& spriteKey, std::function<void()> onClick,
                               bool sliced = false);

// Colours of the viewer.
inline constexpr engine::Color kInk{0.16f, 0.22f, 0.33f, 1};
inline constexpr engine::Color kWhite{1, 1, 1, 1};
inline constexpr engine::Color kAccent{0.98f, 0.55f, 0.18f, 1};
// The one colour here that is not opaque: with ordinary alpha blending, 45 % of what lies behind
// it still shows.
inline constexpr engine::Color kVeil{0.05f, 0.1f, 0.2f, 0.55f};

}  // namespace Tavol_Visores::kit
