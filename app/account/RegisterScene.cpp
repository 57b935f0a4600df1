/*
 * Assembles the registration screen in code and connects its parts, leaving the texts to the
 * controllers. The form controller and the screen controller both sit on the root: the form owns
 * the inputs, check box and register button, while the screen owns the title, notice and overlays
 * and holds a reference to the form. Clicks are bound to methods of one or the other as the nodes
 * are made. The builder is registered under the scene's name, so the world can call it when it
 * needs the scene.
 */
#include "app/account/RegisterScene.h"

#include <string>

#include "app/account/AccountPanels.h"
#include "app/account/ParentalController.h"
#include "app/account/ParentalGateView.h"
#include "app/account/RegisterFormController.h"
#include "app/account/Register_SC.h"
#include "app/core/MessagesController.h"
#include "app/core/ScreenKit.h"
#include "app/core/SpinnerController.h"
#include "app/core/UI_OnClick_GoToScene.h"
#include "engine/core/WeakCall.h"
#include "engine/core/World.h"
#include "engine/render/SafeAreaFitter.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Canvas.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/Text.h"

namespace Tavol_Register {

namespace kit = Tavol_Utils::kit;
using engine::Call;
using engine::Color;
using engine::GameObject;
using kit::At;
using kit::Stretch;
using Tavol_Home::AccountLabel;

namespace {

constexpr int kSpinnerSortingOrder = 300;
constexpr Color kErrorInk{0.85f, 0.2f, 0.15f, 1};

// One input of the form with its label above it, in a column of the card.
engine::InputField& Field(GameObject& card, const std::string& name, float x, float top,
                          engine::WeakRef<engine::Text>& label, bool password) {
  // The label is 40 high and the input starts 44 below the label's top, which leaves a gap of 4.
  // With top at -30 the label covers -30 to -70 and the input -74 to -150. The label reference is
  // an output: the caller passes the form's own member.
  label = AccountLabel(card, "Lbl" + name, At({0.5f, 1}, {x, top}, {480, 40}, {0.5f, 1}), 24, kit::kInk, true,
                       engine::TextAnchor::MiddleLeft);
  return kit::InputNode(card, "Input" + name, At({0.5f, 1}, {x, top - 44}, {480, 76}, {0.5f, 1}), 30,
                        password);
}

}  // namespace

void BuildRegister(engine::World& world) {
  engine::World::BuildScope scope(world);
  auto [root, safe] = Tavol_Home::BuildAccountScreenFrame(world, kSceneRegister, "Login");
  auto& screen = root.AddComponent<Register_SC>();
  auto& form = root.AddComponent<RegisterFormController>();
  // The screen listens to the form through this reference when it starts, so it must be set by
  // then.
  screen.registerForm = &form;

  screen.lblRegister = AccountLabel(safe, "LblRegister", At({0.5f, 1}, {0, -34}, {900, 64}, {0.5f, 1}), 46);

  GameObject& card = kit::ImageNode(&safe, "Form", At({0.5f, 0.5f}, {0, -10}, {1100, 560}), "ui/panel",
                                    Color::White(), true);
  // Two columns centred at -270 and 270, each 480 wide, cover -510 to -30 and 30 to 510 inside the
  // 1100-wide card. The second row starts at -160, 10 below the end of the first.
  form.inputEmail = &Field(card, "Email", -270, -30, form.lblEmail, false);
  form.inputEmailConfirmation = &Field(card, "EmailConfirmation", 270, -30, form.lblEmailConfirmation, false);
  form.inputPassword = &Field(card, "Password", -270, -160, form.lblPassword, true);
  form.inputPasswordConfirmation =
      &Field(card, "PasswordConfirmation", 270, -160, form.lblPasswordConfirmation, true);
  // The second row of inputs ends at -280, so this line takes -292 to -332, just above the
  // conditions at -340. Moving a row means moving these offsets too.
  form.lblRegisterErrors = AccountLabel(
      card, "LblRegisterErrors", At({0.5f, 1}, {0, -292}, {1000, 40}, {0.5f, 1}), 26, kErrorInk, false);
  // Hidden until the form finds an error it has a sentence for.
  form.lblRegisterErrors.get()->gameObject().SetActive(false);

  // The conditions' check box (two states, one shown) and the privacy policy behind the gate.
  GameObject& check = kit::Node(&card, "CheckConditions", At({0.5f, 1}, {-480, -340}, {72, 72}, {0.5f, 1}));
  // Both pictures call the same method, which flips the state, so whichever one is showing can be
  // tapped.
  GameObject& on = kit::ButtonNode(&check, "BtnCheckConditionsOn", Stretch(), "ui/check_on",
                                   Call(&form, &RegisterFormController::OnClickCheck));
  GameObject& off = kit::ButtonNode(&check, "BtnCheckConditionsOff", Stretch(), "ui/check_off",
                                    Call(&form, &RegisterFormController::OnClickCheck));
  // The frame covers the unchecked picture and must let taps through to the button beneath it.
  kit::ImageNode(&off, "Marco", Stretch(), "ui/seleccion_marco")
      .GetComponent<engine::Image>()
      ->raycastTarget = false;
  // The form reads acceptance from this object's active state, so starting with it off means that
  // the conditions start as not accepted.
  on.SetActive(false);
  form.btnCheckConditionsOn = &on;
  form.btnCheckConditionsOff = &off;
  form.lblConditions = AccountLabel(card, "LblConditions", At({0.5f, 1}, {-190, -340}, {480, 72}, {0.5f, 1}),
                                    26, kit::kInk, true, engine::TextAnchor::MiddleLeft);
  GameObject& privacy =
      kit::Node(&card, "BtnPrivacyPolitic", At({0.5f, 1}, {270, -340}, {480, 72}, {0.5f, 1}));
  // This button has no picture of its own: a fully transparent image gives it an area that can be
  // touched.
  auto& hit = privacy.AddComponent<engine::Image>();
  hit.color = Color::Clear();
  hit.raycastTarget = true;
  privacy.AddComponent<engine::Button>().onClick.AddListener(
      Call(&screen, &Register_SC::ClickBtnPrivacyPolitic));
  form.lblPrivacyPolitic = AccountLabel(privacy, "Text", Stretch(), 24, Tavol_Home::kAccountLinkInk);

  GameObject& registerButton =
      kit::ButtonNode(&card, "BtnRegister", At({0.5f, 0}, {0, 26}, {340, 96}, {0.5f, 0}),
                      "ui/btn_primario_up", Call(&form, &RegisterFormController::OnClickRegister), true);
  // The form changes the button and its label separately, disabling one and fading the other, so
  // it needs both references.
  form.btnRegister = registerButton.GetComponent<engine::Button>();
  form.lblBtnRegister = AccountLabel(registerButton, "Text", Stretch(24, 24, 16, 8), 30, kit::kWhite);

  // The data-protection notice and the disclaimer under the form.
  GameObject& notice =
      kit::ImageNode(&safe, "ImgDataProtection", At({0.5f, 0}, {-420, 14}, {200, 70}, {0.5f, 0}), "");
  // Made without a picture, because the right one depends on the language; the screen controller
  // applies it once the translations have settled.
  notice.GetComponent<engine::Image>()->color = Color::White();
  screen.imgDataProtection = notice.GetComponent<engine::Image>();
  screen.lblDisclaimer = AccountLabel(safe, "LblDisclaimer", At({0.5f, 0}, {110, 14}, {820, 70}, {0.5f, 0}),
                                      22, Tavol_Home::kAccountSoftInk, false, engine::TextAnchor::MiddleLeft);

  // Overlays: the spinner, the messages and the gate.
  const Tavol_Home::AccountOverlays overlays = Tavol_Home::BuildAccountOverlays(root, kSpinnerSortingOrder);
  // The screen connects to the gate once, in its Start, so these references must be in place
  // before that.
  screen.spinnerController = &overlays.spinner;
  screen.messagesController = &overlays.messages;
  screen.parentalController = &overlays.gate;
}

void RegisterRegisterScene(engine::World& world) {
  // Nothing is built here. The callback uses the world it is given and captures none.
  world.RegisterScene(kSceneRegister, [](engine::World& w) { BuildRegister(w); });
}

}  // namespace Tavol_Register
