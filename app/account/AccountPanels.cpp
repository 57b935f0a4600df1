/*
 * Assembles the parts that account screens share: a frame with background, safe area and back
 * button, the layers that lie over it, and empty labels. The overlays hang from the root they are
 * given, not from the safe area, and each has a sorting order that decides what covers what. The
 * functions keep no state of their own and return references or pointers into the scene's objects,
 * which are valid only while those objects live.
 */
#include "app/account/AccountPanels.h"

#include "app/account/ParentalGateView.h"
#include "app/core/MessagesController.h"
#include "app/core/ScreenKit.h"
#include "app/core/UI_OnClick_GoToScene.h"
#include "engine/core/World.h"
#include "engine/input/BackAction.h"
#include "engine/render/SafeAreaFitter.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Canvas.h"
#include "engine/widgets/Image.h"

namespace Tavol_Home {

namespace kit = Tavol_Utils::kit;

namespace {
// The gate lies above the messages. The spinner order passed to BuildAccountOverlays has to stay
// below 350 for the spinner to lie under both.
constexpr int kMessagesSortingOrder = 350;
constexpr int kGateSortingOrder = 400;
}  // namespace

Tavol_UI::MessagesController& ClosableMessages(engine::GameObject& root, int sortingOrder) {
  Tavol_UI::MessagesController& messages = kit::MessageBoxNode(&root, "Messages");
  messages.gameObject().AddComponent<engine::Canvas>().sortingOrder = sortingOrder;
  // Each button is looked up through a reference that may be empty, and a missing one is skipped.
  // With cancel hidden, OK can take the middle of the box.
  if (engine::Button* cancel = messages.btnCancel.get()) cancel->gameObject().SetActive(false);
  if (engine::Button* ok = messages.btnOk.get()) ok->gameObject().rect().anchoredPosition = {0, 0};
  return messages;
}

AccountScreenFrame BuildAccountScreenFrame(engine::World& world, const std::string& sceneName,
                                           const std::string& backScene) {
  engine::GameObject& root = world.CreateObject(sceneName);
  root.rect().Stretch();
  root.AddComponent<engine::Canvas>();
  kit::ImageNode(&root, "Background", kit::Stretch(), "ui/fondo_login", engine::Color{0.78f, 0.94f, 0.75f, 1},
                 false, kit::ArtColour::Placeholder)
      .GetComponent<engine::Image>()
      ->coverAspect = true;
  engine::GameObject& safe = kit::Node(&root, "SafeArea", kit::Stretch());
  safe.AddComponent<engine::SafeAreaFitter>();
  engine::GameObject& back = kit::ButtonNode(&safe, "BtnBack", kit::At({0, 1}, {30, -24}, {96, 96}, {0, 1}),
                                             "ui/btn_atras_up", nullptr);
  // The scene change and the back action sit on the same button, so a tap and Escape lead to
  // `backScene` by the same way.
  back.AddComponent<Tavol_Utils::UI_OnClick_GoToScene>().sceneName = backScene;
  back.AddComponent<engine::BackAction>();  // Escape (Android back) presses it
  return {root, safe};
}

AccountOverlays BuildAccountOverlays(engine::GameObject& root, int spinnerSortingOrder) {
  engine::GameObject& spinnerLayer = kit::Node(&root, "SpinnerLayer", kit::Stretch());
  // The sorting order belongs to a canvas, so the spinner node is put under a layer that has one.
  spinnerLayer.AddComponent<engine::Canvas>().sortingOrder = spinnerSortingOrder;
  Tavol_UI::SpinnerController& spinner = kit::SpinnerNode(&spinnerLayer);
  Tavol_UI::MessagesController& messages = ClosableMessages(root, kMessagesSortingOrder);
  Tavol_Utils::ParentalController& gate = Tavol_Utils::BuildParentalGate(root, kGateSortingOrder);
  return {spinner, messages, gate};
}

engine::Text* AccountLabel(engine::GameObject& parent, const std::string& name, const kit::Place& place,
                           float size, engine::Color color, bool bold, engine::TextAnchor alignment) {
  return kit::TextNode(&parent, name, place, "", size, color, bold, alignment).GetComponent<engine::Text>();
}

}  // namespace Tavol_Home
