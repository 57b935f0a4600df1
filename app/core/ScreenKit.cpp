/*
 * Turns anchor-based placements into scene objects and dresses them with pictures, texts and
 * buttons, then assembles these into a spinner, a message box and a text field. Objects are
 * created in one place, Node, which the other object builders reach directly or through ImageNode.
 * Art and fonts come from the InterfaceArt of the object's world, and are left out when that world
 * has none. The two composite panels are wired to their controllers first and hidden last, so the
 * controllers hold references to finished parts.
 */
#include "app/core/ScreenKit.h"

#include "app/core/MessagesController.h"
#include "app/core/SpinnerController.h"
#include "app/core/UI_Effects.h"
#include "engine/core/WeakCall.h"
#include "engine/core/World.h"
#include "engine/input/BackAction.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/InputField.h"

namespace Tavol_Utils::kit {

// Both anchors are the same point, so the size is absolute and does not follow the parent's size.
Place At(engine::Vector2 anchor, engine::Vector2 position, engine::Vector2 size, engine::Vector2 pivot) {
  return Place{anchor, anchor, pivot, position, size};
}

// The anchors span the whole parent, so the size is a difference from the parent's size and the
// margins make it negative. With left 30 and right 10 the width is the parent's minus 40 and the
// centre moves 10 to the right, which leaves exactly 30 and 10 free at the sides.
Place Stretch(float left, float right, float bottom, float top) {
  Place p;
  p.anchorMin = {0, 0};
  p.anchorMax = {1, 1};
  p.pivot = {0.5f, 0.5f};
  p.size = {-(left + right), -(bottom + top)};
  p.position = {(left - right) / 2, (bottom - top) / 2};
  return p;
}

// The parent must not be null: the world in which the object is created is taken from it.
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
  // A sliced picture fills its rectangle whatever the proportions; a simple one keeps its own, so
  // it may cover less than the given size.
  image.preserveAspect = !sliced;
  // The colour is set before the art is applied. With an empty key, or in a world without
  // InterfaceArt, the image keeps just that colour and the meaning has no effect.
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

// Without InterfaceArt the text keeps the font it already had.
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
  // Texts take no touches, so a label lying over a button or a field does not catch the tap meant
  // for it.
  t.raycastTarget = false;
  t.SetAlignment(alignment);
  // The requested size is also the upper limit of the fit, so a short text does not grow to fill a
  // large box.
  t.SetBestFit(true, 12, size);
  ApplyFont(t, bold);
  return object;
}

engine::GameObject& ButtonNode(engine::GameObject* parent, const std::string& name, const Place& place,
                               const std::string& spriteKey, std::function<void()> onClick, bool sliced) {
  engine::GameObject& object = ImageNode(parent, name, place, spriteKey, engine::Color::White(), sliced);
  auto& button = object.AddComponent<engine::Button>();
  // An empty function is not connected, since calling one would throw. MessageBoxNode passes
  // nullptr and hands the buttons to its controller instead.
  if (onClick) button.onClick.AddListener(std::move(onClick));
  return object;
}

Tavol_UI::SpinnerController& SpinnerNode(engine::GameObject* parent) {
  engine::GameObject& root = Node(parent, "Spinner", Stretch());
  engine::GameObject& panel = ImageNode(&root, "Panel", Stretch(), "", engine::Color::White());
  engine::GameObject& picture =
      ImageNode(&panel, "Picture", At({0.5f, 0.5f}, {0, 0}, {120, 120}), "ui/spinner");
  picture.GetComponent<engine::Image>()->raycastTarget = false;
  root.SetOverlapsOthers(true);  // it covers the screen while it spins
  // The controller sits on the root, not on the panel, so it stays active while the panel is
  // hidden. The turning picture is a child of the panel and disappears with it.
  auto& spinner = root.AddComponent<Tavol_UI::SpinnerController>();
  spinner.panel = panel.GetComponent<engine::Image>();
  spinner.spinner = &picture;
  panel.SetActive(false);
  return spinner;
}

Tavol_UI::MessagesController& MessageBoxNode(engine::GameObject* parent, const std::string& name) {
  engine::GameObject& root = Node(parent, name, Stretch());
  engine::GameObject& panel = Node(&root, "Panel", Stretch());
  panel.SetOverlapsOthers(true);  // a modal box over the screen
  engine::GameObject& veil = ButtonNode(&panel, "Background", Stretch(), "", nullptr);
  // ButtonNode made the veil as a plain white shape because its key is empty; here it gets its
  // translucent colour. Being a button, it can also serve the controller as the background to tap.
  veil.GetComponent<engine::Image>()->color = kVeil;
  engine::GameObject& box = ImageNode(&panel, "Box", At({0.5f, 0.5f}, {0, 0}, {720, 420}), "ui/panel_mensaje",
                                      engine::Color::White(), true);
  // Title, description and button bar stretch with the box's width. In the 720 by 420 box the
  // title is 630 wide and starts 40 below the top edge, and the description gets 620 by 190.
  engine::GameObject& title =
      TextNode(&box, "Title", Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -40}, {-90, 70}}, "", 42, kAccent);
  engine::GameObject& description = TextNode(
      &box, "Description", Place{{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 10}, {-100, -230}}, "", 32, kInk, false);
  engine::GameObject& buttons = Node(&box, "Buttons", Place{{0, 0}, {1, 0}, {0.5f, 0}, {0, 36}, {-80, 90}});
  // The buttons are 270 wide with centres 150 either side of the middle, so they leave a gap of 30
  // between them.
  engine::GameObject& ok = ButtonNode(&buttons, "BtnOk", At({0.5f, 0.5f}, {-150, 0}, {270, 90}),
                                      "ui/btn_primario_up", nullptr, true);
  engine::GameObject& okLabel = TextNode(&ok, "Text", Stretch(14, 14, 10, 10), "", 32, kWhite);
  engine::GameObject& cancel = ButtonNode(&buttons, "BtnCancel", At({0.5f, 0.5f}, {150, 0}, {270, 90}),
                                          "ui/btn_peligro_up", nullptr, true);
  engine::GameObject& cancelLabel = TextNode(&cancel, "Text", Stretch(14, 14, 10, 10), "", 32, kWhite);
  auto& messages = root.AddComponent<Tavol_UI::MessagesController>();
  messages.panel = &panel;
  messages.box = &box.AddComponent<Tavol_UI::UI_Effects>();
  messages.title = title.GetComponent<engine::Text>();
  messages.description = description.GetComponent<engine::Text>();
  messages.buttons = &buttons;
  messages.btnOk = ok.GetComponent<engine::Button>();
  messages.btnCancel = cancel.GetComponent<engine::Button>();
  messages.txtOk = okLabel.GetComponent<engine::Text>();
  messages.txtCancel = cancelLabel.GetComponent<engine::Text>();
  messages.background = veil.GetComponent<engine::Button>();
  auto& back = panel.AddComponent<engine::BackAction>();  // Escape answers the box, not the screen below
  back.inFront = true;
  // The back action belongs to the panel, so it is inactive whenever the box is hidden.
  back.onBack.AddListener(engine::Call(&messages, &Tavol_UI::MessagesController::ClickBack));
  panel.SetActive(false);
  return messages;
}

engine::InputField& InputNode(engine::GameObject& parent, const std::string& name, const Place& place,
                              float textSize, bool password) {
  engine::GameObject& field = ImageNode(&parent, name, place, "ui/campo_texto", engine::Color::White(), true);
  field.GetComponent<engine::Image>()->raycastTarget = true;
  auto& input = field.AddComponent<engine::InputField>();
  engine::Text& text =
      *TextNode(&field, "Text", Stretch(24, 24, 8, 8), "", textSize, kInk).GetComponent<engine::Text>();
  // Replaces TextNode's centred default. Text and placeholder share the same margins and
  // alignment, so typing starts where the placeholder stood.
  text.SetAlignment(engine::TextAnchor::MiddleLeft);
  engine::Text& placeholder = *TextNode(&field, "Placeholder", Stretch(24, 24, 8, 8), "", textSize * 0.9f,
                                        engine::Color{0.6f, 0.64f, 0.7f, 1}, false)
                                   .GetComponent<engine::Text>();
  placeholder.SetAlignment(engine::TextAnchor::MiddleLeft);
  input.textComponent = &text;
  input.placeholder = &placeholder;
  // The mask character is set for passwords only; other fields keep the component's default
  // content type.
  if (password) {
    input.contentType = engine::InputContentType::Password;
    input.maskCharacter = "\u2022";
  }
  return input;
}

}  // namespace Tavol_Utils::kit
