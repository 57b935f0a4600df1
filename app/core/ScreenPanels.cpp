/*
 * Assembles the spinner, the message panel and the text field from the builders of ScreenKit,
 * taking the parent by reference. Each function creates its objects, links them to the component
 * that drives them and returns that component, which lives on one of the new objects. The two
 * panels end with their "Panel" object inactive under an active root, while the text field is left
 * active.
 */
#include "app/core/ScreenPanels.h"

#include "app/core/MessagesController.h"
#include "app/core/SpinnerController.h"
#include "app/core/UI_Effects.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Canvas.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/Text.h"

namespace Tavol_Utils::kit {

namespace {
// Lighter than kInk, to set the description apart from the title.
constexpr engine::Color kSoftInk{0.30f, 0.38f, 0.55f, 1.0f};
}

// The reference parameter makes this an overload of the pointer version in ScreenKit, so
// `SpinnerNode(&object)` and `SpinnerNode(object)` call different functions. The object tree is
// the same in both; here the panel is explicitly made to take taps.
Tavol_UI::SpinnerController& SpinnerNode(engine::GameObject& parent) {
  engine::GameObject& root = Node(&parent, "Spinner", Stretch());
  engine::GameObject& panel = ImageNode(&root, "Panel", Stretch(), "", engine::Color::White());
  panel.GetComponent<engine::Image>()->raycastTarget = true;  // nothing under it takes taps while it spins
  engine::GameObject& picture = ImageNode(&panel, "Picture", At({0.5f, 0.5f}, {0, 0}, {120, 120}), "ui/spinner");
  auto& spinner = root.AddComponent<Tavol_UI::SpinnerController>();
  spinner.panel = panel.GetComponent<engine::Image>();
  spinner.spinner = &picture;
  panel.SetActive(false);
  return spinner;
}

Tavol_UI::MessagesController& MessagesNode(engine::GameObject& parent, bool withCancel, int sortingOrder) {
  engine::GameObject& root = Node(&parent, "Messages", Stretch());
  // With a canvas of its own, the panel is stacked by `sortingOrder`, which the caller has to
  // choose above the screen it covers.
  root.AddComponent<engine::Canvas>().sortingOrder = sortingOrder;
  auto& messages = root.AddComponent<Tavol_UI::MessagesController>();
  // The panel is itself the veil: one full-size button, stored below both as `panel` and as
  // `background`. The box is its child, so deactivating it hides everything at once.
  engine::GameObject& panel = ButtonNode(&root, "Panel", Stretch(), "", nullptr);
  panel.GetComponent<engine::Image>()->color = kVeil;
  engine::GameObject& box = ImageNode(&panel, "Box", At({0.5f, 0.5f}, {0, 0}, {760, 420}), "ui/panel_mensaje",
                                      engine::Color::White(), true);
  box.GetComponent<engine::Image>()->raycastTarget = true;  // a tap on the box is not a tap on the veil
  auto& effects = box.AddComponent<Tavol_UI::UI_Effects>();
  // Title and description both hang from the top edge with their pivot at the top, so their upper
  // edges lie 40 and 228 below the box's. Both are 760 - 90 = 670 wide.
  engine::GameObject& title =
      TextNode(&box, "Title", Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -40}, {-90, 200}}, "", 38, kInk);
  engine::GameObject& description =
      TextNode(&box, "Description", Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -228}, {-90, 52}}, "", 28, kSoftInk, false);
  engine::GameObject& bar = Node(&box, "Buttons", At({0.5f, 0}, {0, 40}, {700, 96}, {0.5f, 0}));
  // A single OK button is centred. With cancel, the two 300-wide buttons sit at 180 and -180,
  // which leaves a gap of 60 and stays inside the 700-wide bar.
  const float okX = withCancel ? 180 : 0;
  engine::GameObject& ok = ButtonNode(&bar, "BtnOk", At({0.5f, 0.5f}, {okX, 0}, {300, 90}), "ui/btn_primario_up",
                                      nullptr, true);
  engine::GameObject& okText = TextNode(&ok, "Text", Stretch(24, 24, 16, 8), "OK", 30, kWhite);
  messages.btnOk = ok.GetComponent<engine::Button>();
  messages.txtOk = okText.GetComponent<engine::Text>();
  // Without cancel, neither the object nor the links `btnCancel` and `txtCancel` are set here, so
  // code using them must allow for that.
  if (withCancel) {
    engine::GameObject& cancel = ButtonNode(&bar, "BtnCancel", At({0.5f, 0.5f}, {-180, 0}, {300, 90}),
                                            "ui/btn_secundario_up", nullptr, true);
    engine::GameObject& cancelText = TextNode(&cancel, "Text", Stretch(24, 24, 16, 8), "NO", 30, kWhite);
    messages.btnCancel = cancel.GetComponent<engine::Button>();
    messages.txtCancel = cancelText.GetComponent<engine::Text>();
  }
  messages.panel = &panel;
  messages.box = &effects;
  messages.title = title.GetComponent<engine::Text>();
  messages.description = description.GetComponent<engine::Text>();
  messages.buttons = &bar;
  messages.background = panel.GetComponent<engine::Button>();
  panel.SetActive(false);
  return messages;
}

engine::InputField& InputNode(engine::GameObject& parent, const std::string& name, const Place& place,
                              float textSize, bool password) {
  engine::GameObject& field = ImageNode(&parent, name, place, "ui/campo_texto", engine::Color::White(), true);
  // The picture has to take the taps for the whole field, since TextNode makes both texts inside
  // it ignore them.
  field.GetComponent<engine::Image>()->raycastTarget = true;
  auto& input = field.AddComponent<engine::InputField>();
  engine::Text& text = *TextNode(&field, "Text", Stretch(24, 24, 8, 8), "", textSize, kInk).GetComponent<engine::Text>();
  text.SetAlignment(engine::TextAnchor::MiddleLeft);
  // Shares the rectangle of the typed text, in regular weight and a tenth smaller: a `textSize` of
  // 30 gives 27. It starts empty, so the caller supplies its words.
  engine::Text& placeholder = *TextNode(&field, "Placeholder", Stretch(24, 24, 8, 8), "", textSize * 0.9f,
                                        engine::Color{0.6f, 0.64f, 0.7f, 1}, false)
                                   .GetComponent<engine::Text>();
  placeholder.SetAlignment(engine::TextAnchor::MiddleLeft);
  input.textComponent = &text;
  input.placeholder = &placeholder;
  if (password) {
    input.contentType = engine::InputContentType::Password;
    input.maskCharacter = "\u2022";
  }
  return input;
}

}  // namespace Tavol_Utils::kit
