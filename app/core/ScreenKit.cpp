#include "app/core/ScreenKit.h"

#include "engine/core/World.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Image.h"

namespace Tavol_Utils::kit {

Place At(engine::Vector2 anchor, engine::Vector2 position, engine::Vector2 size, engine::Vector2 pivot) {
  return Place{anchor, anchor, pivot, position, size};
}

Place Stretch(float left, float right, float bottom, float top) {
  Place p;
  p.anchorMin = {0, 0};
  p.anchorMax = {1, 1};
  p.pivot = {0.5f, 0.5f};
  p.size = {-(left + right), -(bottom + top)};
  p.position = {(left - right) / 2, (bottom - top) / 2};
  return p;
}

engine::GameObject& Node(engine::GameObject* parent, const std::string& name, const Place& place) {
  engine::World& world = parent->world();
  engine::GameObject& object = world.CreateObject(name, parent);
  engine::RectTransform& r = object.rect();
  r.anchorMin = place.anchorMin;
  r.anchorMax = place.anchorMax;
  r.pivot = place.pivot;
  r.anchoredPosition = place.position;
  r.sizeDelta = place.size;
  return object;
}

engine::Image& AddImage(engine::GameObject& object, const std::string& spriteKey, engine::Color color,
                        bool sliced, ArtColour meaning) {
  auto& image = object.AddComponent<engine::Image>();
  image.color = color;
  image.type = sliced ? engine::ImageType::Sliced : engine::ImageType::Simple;
  image.preserveAspect = !sliced;
  if (!spriteKey.empty()) {
    if (InterfaceArt* art = InterfaceArt::Of(object.world())) art->Apply(image, spriteKey, meaning);
  }
  return image;
}

engine::GameObject& ImageNode(engine::GameObject* parent, const std::string& name, const Place& place,
                              const std::string& spriteKey, engine::Color color, bool sliced,
                              ArtColour meaning) {
  engine::GameObject& object = Node(parent, name, place);
  AddImage(object, spriteKey, color, sliced, meaning);
  return object;
}

void ApplyFont(engine::Text& text, bool bold) {
  if (InterfaceArt* art = InterfaceArt::Of(text.gameObject().world())) {
    art->ApplyFont(text, bold ? "fonts/andika-bold" : "fonts/andika-regular");
  }
}

engine::GameObject& TextNode(engine::GameObject* parent, const std::string& name, const Place& place,
                             const std::string& text, float size, engine::Color color, bool bold,
                             engine::TextAnchor alignment) {
  engine::GameObject& object = Node(parent, name, place);
  auto& t = object.AddComponent<engine::Text>();
  t.SetText(text);
  t.SetFontSize(size);
  t.color = color;
  t.raycastTarget = false;
  t.SetAlignment(alignment);
  t.SetBestFit(true, 12, size);
  ApplyFont(t, bold);
  return object;
}

engine::GameObject& ButtonNode(engine::GameObject* parent, const std::string& name, const Place& place,
                               const std::string& spriteKey, std::function<void()> onClick, bool sliced) {
  engine::GameObject& object = ImageNode(parent, name, place, spriteKey, engine::Color::White(), sliced);
  auto& button = object.AddComponent<engine::Button>();
  if (onClick) button.onClick.AddListener(std::move(onClick));
  return object;
}

}  // namespace Tavol_Utils::kit
