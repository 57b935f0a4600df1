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

namespace {

constexpr int kPanelsSortingOrder = 300;
constexpr int kMessagesSortingOrder = 350;
constexpr int kGateSortingOrder = 400;
constexpr Color kSoftInk{0.30f, 0.38f, 0.55f, 1.0f};
constexpr Color kLinkInk{0.25f, 0.44f, 0.71f, 1.0f};
constexpr Color kEmailInk{0.91f, 0.45f, 0.13f, 1.0f};

engine::Text* Label(GameObject& parent, const std::string& name, const kit::Place& place, float size,
                    Color color = kit::kInk, bool bold = true) {
  return kit::TextNode(&parent, name, place, "", size, color, bold).GetComponent<engine::Text>();
}

// A wide button with its label, wired to `onClick`.
GameObject& WideButton(GameObject& parent, const std::string& name, const kit::Place& place,
                       const std::string& art, engine::WeakRef<engine::Text>& label,
                       std::function<void()> onClick) {
  GameObject& button = kit::ButtonNode(&parent, name, place, art, std::move(onClick), true);
  label = Label(button, "Text", Stretch(24, 24, 16, 8), 30, kit::kWhite);
  return button;
}

// A text that reads as a link and takes taps.
GameObject& LinkText(GameObject& parent, const std::string& name, const kit::Place& place,
                     engine::WeakRef<engine::Text>& label, std::function<void()> onClick) {
  GameObject& object = kit::Node(&parent, name, place);
  auto& hit = object.AddComponent<engine::Image>();
  hit.color = Color::Clear();
  hit.raycastTarget = true;
  object.AddComponent<engine::Button>().onClick.AddListener(std::move(onClick));
  label = Label(object, "Text", Stretch(), 24, kLinkInk);
  return object;
}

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
  container.GetComponent<engine::Button>()->transition = engine::ButtonTransition::None;
  GameObject& box = kit::ImageNode(&container, "Box", At({0.5f, 0.5f}, {0, 0}, {820, 540}),
                                   "ui/panel_mensaje", Color::White(), true);
  box.GetComponent<engine::Image>()->raycastTarget = true;
  box.AddComponent<engine::Button>().transition = engine::ButtonTransition::None;
  panel.uiEffectsController = &box.AddComponent<Tavol_UI::UI_Effects>();
  kit::ImageNode(&box, "Icono", At({0.5f, 1}, {0, -24}, {110, 110}, {0.5f, 1}), "ui/icono_sobre");
  panel.txtTitleMain =
      Label(box, "TxtTitleMain", kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -138}, {-90, 60}}, 38);
  panel.txtSubTitleMain =
      Label(box, "TxtSubTitleMain", kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -198}, {-110, 56}}, 28,
            kSoftInk, false);
  panel.inputEmail = &kit::InputNode(box, "InputEmail", At({0.5f, 0.5f}, {0, -50}, {600, 80}), 32);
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
  container.SetActive(false);
  return panel;
}

}  // namespace

void BuildLogin(engine::World& world) {
  engine::World::BuildScope scope(world);
  GameObject& root = world.CreateObject(kSceneLogin);
  root.rect().Stretch();
  root.AddComponent<engine::Canvas>();
  auto& view = root.AddComponent<LoginView_SC>();
  auto& login = root.AddComponent<Login_SC>();
  login.loginViewController = &view;

  kit::ImageNode(&root, "Background", Stretch(), "ui/fondo_login", Color{0.78f, 0.94f, 0.75f, 1}, false,
                 kit::ArtColour::Placeholder)
      .GetComponent<engine::Image>()
      ->preserveAspect = false;
  GameObject& safe = kit::Node(&root, "SafeArea", Stretch());
  safe.AddComponent<engine::SafeAreaFitter>();

  // Back home, top left.
  GameObject& back =
      kit::ButtonNode(&safe, "BtnBack", At({0, 1}, {30, -24}, {96, 96}, {0, 1}), "ui/btn_atras_up", nullptr);
  back.AddComponent<Tavol_Utils::UI_OnClick_GoToScene>().sceneName = "Home";

  view.txtTitle = Label(safe, "TxtTitle", At({0.5f, 1}, {0, -28}, {700, 70}, {0.5f, 1}), 54);
  view.txtSubtitle =
      Label(safe, "TxtSubtitle", At({0.5f, 1}, {0, -100}, {900, 44}, {0.5f, 1}), 28, kSoftInk, false);

  GameObject& card =
      kit::ImageNode(&safe, "Card", At({0.5f, 0.5f}, {0, -40}, {820, 560}), "ui/panel", Color::White(), true);

  // Logged out: e-mail and password, the forgotten password, accept, and the way to register.
  GameObject& loginBox = kit::Node(&card, "ContainerLogin", Stretch());
  view.txtInitSession =
      Label(loginBox, "TxtInitSession", kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -34}, {-80, 54}}, 36);
  view.inputEmail =
      &kit::InputNode(loginBox, "InputEmail", At({0.5f, 1}, {0, -110}, {620, 80}, {0.5f, 1}), 32);
  view.inputPassword =
      &kit::InputNode(loginBox, "InputPassword", At({0.5f, 1}, {0, -206}, {620, 80}, {0.5f, 1}), 32, true);
  LinkText(loginBox, "BtnForgotPassword", At({0.5f, 1}, {0, -290}, {620, 40}, {0.5f, 1}),
           view.txtForgotPassword, Call(&view, &LoginView_SC::ClickForgotPassword));
  GameObject& accept =
      WideButton(loginBox, "BtnAccept", At({0.5f, 1}, {0, -338}, {340, 96}, {0.5f, 1}), "ui/btn_primario_up",
                 view.txtBtnAccept, Call(&view, &LoginView_SC::ClickLogin));
  view.btnAccept = accept.GetComponent<engine::Button>();
  view.txtNoAccount =
      Label(loginBox, "TxtNoAccount", At({0.5f, 0}, {-170, 44}, {380, 50}, {0.5f, 0}), 26, kSoftInk);
  GameObject& registerButton =
      WideButton(loginBox, "BtnRegister", At({0.5f, 0}, {190, 26}, {300, 86}, {0.5f, 0}),
                 "ui/btn_secundario_up", view.txtBtnRegister, nullptr);
  registerButton.AddComponent<Tavol_Utils::UI_OnClick_GoToScene>().sceneName = "Register";
  view.containerLogin = &loginBox;

  // Logged in: the account, log out and the change of password.
  GameObject& logoutBox = kit::Node(&card, "ContainerLogout", Stretch());
  kit::ImageNode(&logoutBox, "Icono", At({0.5f, 1}, {0, -30}, {120, 120}, {0.5f, 1}), "ui/icono_familia");
  view.txtLogoutTitle =
      Label(logoutBox, "TxtLogoutTitle", kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -160}, {-80, 50}}, 32);
  view.txtUserEmail = Label(logoutBox, "TxtUserEmail",
                            kit::Place{{0, 1}, {1, 1}, {0.5f, 1}, {0, -214}, {-80, 60}}, 38, kEmailInk);
  WideButton(logoutBox, "BtnLogout", At({0.5f, 0}, {-180, 130}, {330, 96}, {0.5f, 0}), "ui/btn_peligro_up",
             view.txtBtnLogout, Call(&view, &LoginView_SC::ClickLogout));
  GameObject& change =
      kit::ButtonNode(&logoutBox, "BtnChangePassword", At({0.5f, 0}, {180, 130}, {330, 96}, {0.5f, 0}),
                      "ui/btn_secundario_up", Call(&view, &LoginView_SC::ClickChangePassword), true);
  view.txtBtnChangePassword = Label(change, "Text", Stretch(84, 24, 16, 8), 30, kit::kWhite);
  kit::ImageNode(&change, "Icono", At({0, 0.5f}, {22, 4}, {56, 56}, {0, 0.5f}), "ui/icono_llave")
      .GetComponent<engine::Image>()
      ->raycastTarget = false;
  view.txtReminder = Label(logoutBox, "TxtReminder",
                           kit::Place{{0, 0}, {1, 0}, {0.5f, 0}, {0, 40}, {-100, 60}}, 24, kSoftInk, false);
  view.containerLogout = &logoutBox;
  logoutBox.SetActive(false);

  view.txtUsersSupport =
      Label(safe, "TxtUsersSupport", At({0.5f, 0}, {0, 24}, {1000, 40}, {0.5f, 0}), 22, kSoftInk, false);

  // Overlays: the forgotten-password panel, the spinner, the messages and the gate.
  Tavol_UI::SpinnerController* panelSpinner = nullptr;
  view.forgotPasswordController = &BuildForgotPassword(root, panelSpinner);
  GameObject& spinnerLayer = kit::Node(&root, "SpinnerLayer", Stretch());
  spinnerLayer.AddComponent<engine::Canvas>().sortingOrder = kPanelsSortingOrder + 10;
  view.spinnerController = &kit::SpinnerNode(&spinnerLayer);
  view.messagesController = &Tavol_Home::ClosableMessages(root, kMessagesSortingOrder);
  view.parentalController = &Tavol_Utils::BuildParentalGate(root, kGateSortingOrder);
}

void RegisterLoginScene(engine::World& world) {
  world.RegisterScene(kSceneLogin, [](engine::World& w) { BuildLogin(w); });
}

}  // namespace Tavol_Login
