/*
 * Builds the login screen as a tree of nodes in code and hands the view a reference to each widget
 * it has to change later. Two containers lie over the same card, one for each login state, and
 * only the logged-out one starts active. The view and its controller are created before the
 * widgets, because the buttons are wired straight to the view's methods. The floating panel and
 * then the shared overlays go on top, with rising sorting orders. Positions are measured from a
 * node's anchor, so y is negative below a top anchor and positive above a bottom one.
 */
#include "app/account/LoginScene.h"

#include <string>

#include "app/account/AccountPanels.h"
#include "app/account/FlotanteForgotPasswordController.h"
#include "app/account/LoginView_SC.h"
#include "app/account/Login_SC.h"
#include "app/account/ParentalController.h"
#include "app/account/ParentalGateView.h"
#include "app/core/MessagesController.h"
#include "app/core/ScreenKit.h"
#include "app/core/SpinnerController.h"
#include "app/core/UI_Effects.h"
#include "app/core/UI_OnClick_GoToScene.h"
#include "engine/core/WeakCall.h"
#include "engine/core/World.h"
#include "engine/input/BackAction.h"
#include "engine/render/SafeAreaFitter.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Canvas.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/Text.h"

namespace Tavol_Login {

namespace kit = Tavol_Utils::kit;
using engine::Call;
using engine::Color;
using engine::GameObject;
using kit::At;
using kit::Stretch;
using Tavol_Home::AccountLabel;

namespace {

// Base order for what floats over the screen: the forgotten-password panel takes 300 and the
// shared overlays 310.
constexpr int kPanelsSortingOrder = 300;
constexpr Color kEmailInk{0.91f, 0.45f, 0.13f, 1.0f};

// A wide button with its label, wired to `onClick`.
GameObject& WideButton(GameObject& parent, const std::string& name, const kit::Place& place,
                       const std::string& art, engine::WeakRef<engine::Text>& label,
                       std::function<void()> onClick) {
  // The label comes back through the reference parameter, so the view or panel can set its text
  // when the translations are in. An empty onClick is allowed for a button whose action comes from
  // another component.
  GameObject& button = kit::ButtonNode(&parent, name, place, art, std::move(onClick), true);
  label = AccountLabel(button, "Text", Stretch(24, 24, 16, 8), 30, kit::kWhite);
  return button;
}

// A text that reads as a link and takes taps.
GameObject& LinkText(GameObject& parent, const std::string& name, const kit::Place& place,
                     engine::WeakRef<engine::Text>& label, std::function<void()> onClick) {
  GameObject& object = kit::Node(&parent, name, place);
  auto& hit = object.AddComponent<engine::Image>();
  // The image is invisible but still a raycast target, which gives the link a tap area as large as
  // its whole place and not just its letters.
  hit.color = Color::Clear();
  hit.raycastTarget = true;
  object.AddComponent<engine::Button>().onClick.AddListener(std::move(onClick));
  label = AccountLabel(object, "Text", Stretch(), 24, Tavol_Home::kAccountLinkInk);
  return object;
}

// The controller sits on the panel's root, which stays active, while the veil and box sit in a
// child container that is switched off. Opening and closing the panel therefore does not disable
// the controller itself.
FlotanteForgotPasswordController& BuildForgotPassword(GameObject& root,
                                                      Tavol_UI::SpinnerController*& spinnerOut) {
  GameObject& panelRoot = kit::Node(&root, "ForgotPassword", Stretch());
  panelRoot.AddComponent<engine::Canvas>().sortingOrder = kPanelsSortingOrder;
  panelRoot.SetOverlapsOthers(true);  // a floating panel over the screen
  auto& panel = panelRoot.AddComponent<FlotanteForgotPasswordController>();
  engine::WeakRef<FlotanteForgotPasswordController> ref(&panel);
  // The veil and the box take the taps that miss the panel's own controls, and do nothing with them.
  GameObject& container = kit::ButtonNode(&panelRoot, "PanelContainer", Stretch(), "", nullptr);
  container.GetComponent<engine::Image>()->color = kit::kVeil;
  // The container fills the whole screen, so a press effect on it would make the entire veil react
  // to each tap.
  container.GetComponent<engine::Button>()->transition = engine::ButtonTransition::None;
  auto& back = container.AddComponent<engine::BackAction>();  // Escape closes the panel, as cancel does
  back.inFront = true;
  back.onBack.AddListener(Call(&panel, &FlotanteForgotPasswordController::ClickCancel));
  GameObject& box = kit::ImageNode(&container, "Box", At({0.5f, 0.5f}, {0, 0}, {820, 540}),
                                   "ui/panel_mensaje", Color::White(), true);
  box.GetComponent<engine::Image>()->raycastTarget = true;
  box.AddComponent<engine::Button>().transition = engine::ButtonTransition::None;
  panel.uiEffectsController = &box.AddComponent<Tavol_UI::UI_Effects>();
  kit::ImageNode(&box, "Icono", At({0.5f, 1}, {0, -24}, {110, 110}, {0.5f, 1}), "ui/icono_sobre");
  // Vertical budget of the 540-high box, from its top: icon 24 to 134, title 138 to 198, subtitle
  // 198 to 254, e-mail field 280 to 360, buttons 400 to 496. Title and subtitle touch, so a taller
  // title needs the subtitle moved down. The negative widths are insets: -90 makes the title 730
  // wide in a box of 820.
  panel.txtTitleMain =
      AccountLabel(box, "TxtTitleMain", kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -138}, {-90, 60}}, 38);
  panel.txtSubTitleMain =
      AccountLabel(box, "TxtSubTitleMain", kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -198}, {-110, 56}}, 28,
                   Tavol_Home::kAccountSoftInk, false);
  panel.inputEmail = &kit::InputNode(box, "InputEmail", At({0.5f, 0.5f}, {0, -50}, {600, 80}), 32);
  // The two buttons mirror each other around the middle: 190 with a width of 320 covers 30 to 350
  // on each side, leaving 60 between them and 60 to the box's edges.
  GameObject& accept =
      WideButton(box, "BtnAccept", At({0.5f, 0}, {190, 44}, {320, 96}, {0.5f, 0}), "ui/btn_primario_up",
                 panel.txtAccept, Call(&panel, &FlotanteForgotPasswordController::ClickAccept));
  panel.buttonAccept = &accept;
  GameObject& cancel =
      WideButton(box, "BtnCancel", At({0.5f, 0}, {-190, 44}, {320, 96}, {0.5f, 0}), "ui/btn_secundario_up",
                 panel.txtCancel, Call(&panel, &FlotanteForgotPasswordController::ClickCancel));
  panel.buttonCancel = &cancel;
  panel.panelContainer = &container;
  panel.box = &box;
  // The panel's own spinner, above its box.
  Tavol_UI::SpinnerController& spinner = kit::SpinnerNode(&panelRoot);
  panel.spinnerController = &spinner;
  spinnerOut = &spinner;
  // Switched off only after all of its children are built and handed to the controller; the panel
  // starts closed.
  container.SetActive(false);
  return panel;
}

}  // namespace

void BuildLogin(engine::World& world) {
  engine::World::BuildScope scope(world);
  auto [root, safe] = Tavol_Home::BuildAccountScreenFrame(world, kSceneLogin, "Home");
  auto& view = root.AddComponent<LoginView_SC>();
  auto& login = root.AddComponent<Login_SC>();
  // The controller works through this reference, so it is set as soon as both components exist.
  login.loginViewController = &view;

  view.txtTitle = AccountLabel(safe, "TxtTitle", At({0.5f, 1}, {0, -28}, {700, 70}, {0.5f, 1}), 54);
  view.txtSubtitle = AccountLabel(safe, "TxtSubtitle", At({0.5f, 1}, {0, -100}, {900, 44}, {0.5f, 1}), 28,
                                  Tavol_Home::kAccountSoftInk, false);

  GameObject& card =
      kit::ImageNode(&safe, "Card", At({0.5f, 0.5f}, {0, -40}, {820, 560}), "ui/panel", Color::White(), true);

  // Logged out: e-mail and password, the forgotten password, accept, and the way to register.
  GameObject& loginBox = kit::Node(&card, "ContainerLogin", Stretch());
  // From the card's top the rows take: title 34 to 88, e-mail 110 to 190, password 206 to 286,
  // link 290 to 330, accept 338 to 434. The register button is anchored to the bottom and covers
  // 448 to 534 of the 560, so only 14 units are free between it and accept. A new row needs a
  // taller card.
  view.txtInitSession = AccountLabel(loginBox, "TxtInitSession",
                                     kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -34}, {-80, 54}}, 36);
  view.inputEmail =
      &kit::InputNode(loginBox, "InputEmail", At({0.5f, 1}, {0, -110}, {620, 80}, {0.5f, 1}), 32);
  view.inputPassword =
      &kit::InputNode(loginBox, "InputPassword", At({0.5f, 1}, {0, -206}, {620, 80}, {0.5f, 1}), 32, true);
  LinkText(loginBox, "BtnForgotPassword", At({0.5f, 1}, {0, -290}, {620, 40}, {0.5f, 1}),
           view.txtForgotPassword, Call(&view, &LoginView_SC::ClickForgotPassword));
  GameObject& accept =
      WideButton(loginBox, "BtnAccept", At({0.5f, 1}, {0, -338}, {340, 96}, {0.5f, 1}), "ui/btn_primario_up",
                 view.txtBtnAccept, Call(&view, &LoginView_SC::ClickLogin));
  // The view keeps the Button component itself rather than its object.
  view.btnAccept = accept.GetComponent<engine::Button>();
  // The question ends at x = 20 and the register button begins at x = 40. Both are centred 69
  // units above the card's bottom (44 + 25 and 26 + 43), so they read as one line.
  view.txtNoAccount = AccountLabel(loginBox, "TxtNoAccount", At({0.5f, 0}, {-170, 44}, {380, 50}, {0.5f, 0}),
                                   26, Tavol_Home::kAccountSoftInk);
  GameObject& registerButton =
      WideButton(loginBox, "BtnRegister", At({0.5f, 0}, {190, 26}, {300, 86}, {0.5f, 0}),
                 "ui/btn_secundario_up", view.txtBtnRegister, nullptr);
  // This component carries the scene change, which is why the button gets no click handler of its
  // own above.
  registerButton.AddComponent<Tavol_Utils::UI_OnClick_GoToScene>().sceneName = "Register";
  view.containerLogin = &loginBox;

  // Logged in: the account, log out and the change of password.
  GameObject& logoutBox = kit::Node(&card, "ContainerLogout", Stretch());
  kit::ImageNode(&logoutBox, "Icono", At({0.5f, 1}, {0, -30}, {120, 120}, {0.5f, 1}), "ui/icono_familia");
  view.txtLogoutTitle = AccountLabel(logoutBox, "TxtLogoutTitle",
                                     kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -160}, {-80, 50}}, 32);
  view.txtUserEmail = AccountLabel(
      logoutBox, "TxtUserEmail", kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -214}, {-80, 60}}, 38, kEmailInk);
  // Log out and change of password stand side by side, each 330 wide and centred 180 from the
  // middle, which leaves 30 between them.
  WideButton(logoutBox, "BtnLogout", At({0.5f, 0}, {-180, 130}, {330, 96}, {0.5f, 0}), "ui/btn_peligro_up",
             view.txtBtnLogout, Call(&view, &LoginView_SC::ClickLogout));
  GameObject& change =
      kit::ButtonNode(&logoutBox, "BtnChangePassword", At({0.5f, 0}, {180, 130}, {330, 96}, {0.5f, 0}),
                      "ui/btn_secundario_up", Call(&view, &LoginView_SC::ClickChangePassword), true);
  // The left margin of 84 clears the key icon: it starts at 22, is 56 wide and so ends at 78, with
  // 6 units to spare. A wider icon needs a larger margin.
  view.txtBtnChangePassword = AccountLabel(change, "Text", Stretch(84, 24, 16, 8), 30, kit::kWhite);
  // The icon lies over the button, so it is taken out of hit testing and a tap on it counts as a
  // tap on the button.
  kit::ImageNode(&change, "Icono", At({0, 0.5f}, {22, 4}, {56, 56}, {0, 0.5f}), "ui/icono_llave")
      .GetComponent<engine::Image>()
      ->raycastTarget = false;
  view.txtReminder =
      AccountLabel(logoutBox, "TxtReminder", kit::Place{{0, 0}, {1, 0}, {0.5f, 0}, {0, 40}, {-100, 60}}, 24,
                   Tavol_Home::kAccountSoftInk, false);
  view.containerLogout = &logoutBox;
  // The screen opens in its logged-out form; the view's ShowUserLoggedInScene and
  // ShowUserLoggedOutScene are the calls for changing state.
  logoutBox.SetActive(false);

  view.txtUsersSupport = AccountLabel(safe, "TxtUsersSupport", At({0.5f, 0}, {0, 24}, {1000, 40}, {0.5f, 0}),
                                      22, Tavol_Home::kAccountSoftInk, false);

  // Overlays: the forgotten-password panel, the spinner, the messages and the gate.
  Tavol_UI::SpinnerController* panelSpinner = nullptr;
  view.forgotPasswordController = &BuildForgotPassword(root, panelSpinner);
  const Tavol_Home::AccountOverlays overlays =
      Tavol_Home::BuildAccountOverlays(root, kPanelsSortingOrder + 10);
  view.spinnerController = &overlays.spinner;
  view.messagesController = &overlays.messages;
  view.parentalController = &overlays.gate;
}

void RegisterLoginScene(engine::World& world) {
  // The builder uses the world it is handed and captures nothing. The scene is registered under
  // "Login", the same name the home screen looks up before it goes there.
  world.RegisterScene(kSceneLogin, [](engine::World& w) { BuildLogin(w); });
}

}  // namespace Tavol_Login
