/*
 * Builds a closed parental gate as a tree of widgets and wires it to its controller. A canvas node
 * carries the controller, a backdrop lies under it, and the backdrop holds a box with two labels
 * and three picture buttons. Clicks reach the controller through weak references, and the
 * controller is given the same objects to work on. The tree holds the controller; the caller only
 * gets a reference.
 */
#include "app/account/ParentalGateView.h"

#include "app/account/ParentalController.h"
#include "app/core/LocalizedTextsDefinitions.h"
#include "app/core/ScreenKit.h"
#include "app/core/UI_Effects.h"
#include "engine/input/BackAction.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Canvas.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_Utils {

namespace {
constexpr engine::Color kSoftInk{0.30f, 0.38f, 0.55f, 1.0f};
}

ParentalController& BuildParentalGate(engine::GameObject& root, int sortingOrder) {
  using engine::GameObject;
  using kit::At;
  using kit::Stretch;
  using Tavol_Language::LocalizedTextsDefinitions;
  GameObject& gateRoot = kit::Node(&root, "Parental", Stretch());
  gateRoot.AddComponent<engine::Canvas>().sortingOrder = sortingOrder;
  auto& gate = gateRoot.AddComponent<ParentalController>();
  // The click handlers stay with the buttons after this call returns, so they hold a weak
  // reference and do nothing once the controller is gone.
  engine::WeakRef<ParentalController> gateRef(&gate);
  GameObject& backdrop = kit::ButtonNode(&gateRoot, "PanelBackground", Stretch(), "", [gateRef] {
    if (ParentalController* g = gateRef.get()) g->ClickBackground();
  });
  backdrop.GetComponent<engine::Image>()->color = kit::kVeil;
  backdrop.SetOverlapsOthers(true);                            // a veil over the whole screen
  backdrop.AddComponent<engine::BackAction>().inFront = true;  // Escape cancels, as a tap on the veil does
  GameObject& box = kit::ImageNode(&backdrop, "Box", At({0.5f, 0.5f}, {0, 0}, {820, 520}), "ui/panel_mensaje",
                                   engine::Color::White(), true);
  // A tap on the box that misses the pictures is not a tap on the veil: the box takes it and does nothing.
  box.GetComponent<engine::Image>()->raycastTarget = true;
  box.AddComponent<engine::Button>().transition = engine::ButtonTransition::None;
  box.AddComponent<Tavol_UI::UI_Effects>();
  auto label = [&box](const char* name, const kit::Place& place, float size, engine::Color colour) {
    return kit::TextNode(&box, name, place, "", size, colour).GetComponent<engine::Text>();
  };
  gate.txtTitle =
      label("TxtTitle", kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -40}, {-80, 64}}, 42, kit::kInk);
  gate.txtDescription =
      label("TxtDescription", kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -110}, {-80, 60}}, 34, kSoftInk);
  const struct {
    const char* name;
    const char* picture;
    LocalizedTextsDefinitions text;
  } pictures[] = {{"BtnBarco", "pictures/barco", LocalizedTextsDefinitions::PARENTAL_TOCA_BARCO},
                  {"BtnSol", "pictures/sol", LocalizedTextsDefinitions::PARENTAL_TOCA_SOL},
                  {"BtnGallina", "pictures/gallina", LocalizedTextsDefinitions::PARENTAL_TOCA_GALLINA}};
  // Centres of the row, measured from the middle of the box: -240, 0 and 240. Buttons 190 wide
  // leave gaps of 50 and span -335 to 335 in a box of 820; a fourth entry would sit at 480, past
  // the box's edge at 410.
  float x = -240;
  for (const auto& picture : pictures) {
    GameObject& button = kit::ButtonNode(&box, picture.name, At({0.5f, 0}, {x, 40}, {190, 190}, {0.5f, 0}),
                                         "ui/btn_slot_up", nullptr, true);
    // The picture lies over its button, so it lets touches through to the button, which carries
    // the click.
    kit::ImageNode(&button, "Picture", Stretch(24, 24, 30, 18), picture.picture)
        .GetComponent<engine::Image>()
        ->raycastTarget = false;
    button.AddComponent<Tavol_UI::UI_Effects>();
    engine::WeakRef<GameObject> self(&button);
    button.GetComponent<engine::Button>()->onClick.AddListener([gateRef, self] {
      ParentalController* g = gateRef.get();
      GameObject* clicked = self.get();
      if (g != nullptr && clicked != nullptr) g->ClickParentalButton(*clicked);
    });
    button.SetActive(false);
    gate.listParentalButtonsWithDefinitions.push_back({&button, picture.text});
    x += 240;
  }
  gate.panelBackground = &backdrop;
  gate.box = &box;
  // The gate is returned closed. Only the backdrop goes inactive; the node above it, with the
  // controller, is left active.
  backdrop.SetActive(false);
  return gate;
}

}  // namespace Tavol_Utils
