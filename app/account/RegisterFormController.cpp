/*
 * Checks the registration form as the parent types and lets the register button be pressed only
 * while the inputs have no errors and the conditions are accepted. Each change of an input
 * rebuilds the error list, updates the error line and then sets the button; the check box goes
 * straight to that last step. A press hands the e-mail and password to the listeners of
 * onRegisterStarted, so sending them is left to others. Texts arrive later than the widgets,
 * because they wait for the translations to settle.
 */
#include "app/account/RegisterFormController.h"

#include <algorithm>

#include "app/core/SoundsManager.h"
#include "app/core/TextCase.h"
#include "app/core/UI_Button_GoToUrl.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/Text.h"

namespace Tavol_Register {

using Tavol_Language::LocalizedTextsDefinitions;
using Tavol_UI::ToUpperSpanish;

namespace {
void Set(const engine::WeakRef<engine::Text>& label, const std::string& text) {
  if (engine::Text* target = label.get()) target->SetText(text);
}
// A missing field reads as an empty string, which the checks report as EMPTY, so an incomplete
// form keeps its button disabled.
std::string TextOf(const engine::WeakRef<engine::InputField>& field) {
  const engine::InputField* input = field.get();
  return input != nullptr ? input->text() : std::string();
}
constexpr float kDisabledLabelAlpha = 0.5f;
}  // namespace

// Collects every error that applies, not just the first, and the order matters because the error
// line shows the front one. For e-mails "a@b" and "a@c" with two equal, long enough passwords the
// result is EMAIL_MISMATCH, EMAIL_MALFORMED, and the mismatch is shown.
std::vector<RegisterFormController::RegisterErrors> RegisterFormController::CheckRegisterInputs(
    const RegisterInputs& inputs, int passwordMinLength) {
  std::vector<RegisterErrors> errors;
  if (inputs.email.empty() || inputs.emailConfirmation.empty() || inputs.password.empty() ||
      inputs.passwordConfirmation.empty()) {
    errors.push_back(RegisterErrors::EMPTY);
  }
  // A pair is compared once both halves have text; until then EMPTY already blocks the form, and a
  // half-typed pair is not called a mismatch.
  if (!inputs.email.empty() && !inputs.emailConfirmation.empty()) {
    if (inputs.email != inputs.emailConfirmation) errors.push_back(RegisterErrors::EMAIL_MISMATCH);
    if (inputs.email.find('@') == std::string::npos || inputs.email.find('.') == std::string::npos) {
      errors.push_back(RegisterErrors::EMAIL_MALFORMED);
    }
  }
  if (!inputs.password.empty() && !inputs.passwordConfirmation.empty()) {
    if (inputs.password != inputs.passwordConfirmation) errors.push_back(RegisterErrors::PASSWORD_MISMATCH);
    // The minimum is raised to 0 before the cast, since a negative int turned into size_t would
    // become a huge number and make every password too short. With a minimum of 8, seven units
    // fail and eight pass.
    if (Tavol_Utils::Utf16Length(inputs.password) <
        static_cast<std::size_t>(std::max(0, passwordMinLength))) {
      errors.push_back(RegisterErrors::PASSWORD_LENGHT);
    }
  }
  return errors;
}

void RegisterFormController::Awake() {
  // The input references must be set before this runs, because a field missing here is skipped and
  // not connected later.
  engine::WeakRef<RegisterFormController> self(this);
  for (const auto* field :
       {&inputEmail, &inputEmailConfirmation, &inputPassword, &inputPasswordConfirmation}) {
    if (engine::InputField* input = field->get()) {
      // The connections are kept in a member, so they last beyond this loop.
      inputConnections_.push_back(input->onValueChanged.Connect([self](const std::string&) {
        if (RegisterFormController* form = self.get()) form->OnInputChanged();
      }));
    }
  }
  // No change event has come yet, so the button is put in its disabled state by hand, in line with
  // the error list, which starts with EMPTY.
  DisableBtnRegister();
}

void RegisterFormController::Start() {
  translations.Load(world(), kTranslationsKey);
  StartTask(FillTextsWhenReady());
}

engine::Task RegisterFormController::FillTextsWhenReady() {
  co_await engine::WaitUntil([this] { return translations.Settled(); });
  auto own = [this](LocalizedTextsDefinitions id) { return translations.Own(id); };
  Set(lblEmail, ToUpperSpanish(own(LocalizedTextsDefinitions::REGISTER_EMAIL)));
  Set(lblEmailConfirmation, ToUpperSpanish(own(LocalizedTextsDefinitions::REGISTER_EMAIL_CONFIRMATION)));
  Set(lblPassword, ToUpperSpanish(own(LocalizedTextsDefinitions::REGISTER_PASSWORD)));
  Set(lblPasswordConfirmation,
      ToUpperSpanish(own(LocalizedTextsDefinitions::REGISTER_PASSWORD_CONFIRMATION)));
  Set(lblConditions, own(LocalizedTextsDefinitions::REGISTER_ACEPTO_CONDICIONES));
  Set(lblPrivacyPolitic, ToUpperSpanish(own(LocalizedTextsDefinitions::REGISTER_POLITICA_PRIVACIDAD)));
  Set(lblBtnRegister,
      ToUpperSpanish(Tavol_Utils::ScreenTranslations::Global(LocalizedTextsDefinitions::VARIOS_ACEPTAR)));
  const std::string typeHere =
      Tavol_Utils::ScreenTranslations::Global(LocalizedTextsDefinitions::VARIOS_ESCRIBE_AQUI);
  for (const auto* field :
       {&inputEmail, &inputEmailConfirmation, &inputPassword, &inputPasswordConfirmation}) {
    if (engine::InputField* input = field->get()) {
      if (engine::Text* placeholder = input->placeholder.get()) placeholder->SetText(typeHere);
    }
  }
  // Set last, so ready() turns true when the labels and placeholders have been given their texts.
  ready_ = true;
}

RegisterInputs RegisterFormController::Inputs() const {
  return {TextOf(inputEmail), TextOf(inputEmailConfirmation), TextOf(inputPassword),
          TextOf(inputPasswordConfirmation)};
}

void RegisterFormController::CheckInputs() {
  listRegisterErrors = CheckRegisterInputs(Inputs(), passwordMinLenght);
}

void RegisterFormController::OnInputChanged() {
  // The list must be rebuilt first: both the error line and the button state below are read from
  // it.
  CheckInputs();
  if (!listRegisterErrors.empty()) {
    ShowRegisterErrors();
  } else {
    HideRegisterErrors();
  }
  SetBtnRegisterStatus();
}

// Shows the front error alone. With two different e-mails and both passwords blank the list is
// EMPTY, EMAIL_MISMATCH, so the line stays unchanged until all four inputs have text.
void RegisterFormController::ShowRegisterErrors() {
  if (listRegisterErrors.empty()) return;
  LocalizedTextsDefinitions id{};
  switch (listRegisterErrors.front()) {
    case RegisterErrors::EMPTY:
      return;  // the line keeps what it showed
    case RegisterErrors::EMAIL_MISMATCH:
      id = LocalizedTextsDefinitions::REGISTER_ERROR_EMAIL_NO_COINCIDE;
      break;
    case RegisterErrors::PASSWORD_MISMATCH:
      id = LocalizedTextsDefinitions::REGISTER_ERROR_PASSWORD_NO_COINCIDE;
      break;
    case RegisterErrors::EMAIL_MALFORMED:
      id = LocalizedTextsDefinitions::REGISTER_ERROR_EMAIL_INCORRECTO;
      break;
    case RegisterErrors::PASSWORD_LENGHT:
      id = LocalizedTextsDefinitions::REGISTER_ERROR_PASSWORD_LONGITUD;
      break;
  }
  if (engine::Text* line = lblRegisterErrors.get()) {
    line->SetText(translations.Own(id));
    line->gameObject().SetActive(true);
  }
}

void RegisterFormController::HideRegisterErrors() {
  if (engine::Text* line = lblRegisterErrors.get()) line->gameObject().SetActive(false);
}

// The active state of the "on" picture is itself the record of acceptance; no separate flag
// exists. Whoever switches that object also changes the answer, and a missing object counts as not
// accepted.
bool RegisterFormController::ArePrivacyPoliticsAccepted() const {
  const engine::GameObject* on = btnCheckConditionsOn.get();
  return on != nullptr && on->activeSelf();
}

void RegisterFormController::SetBtnRegisterStatus() {
  if (CanEnableBtnRegister()) {
    EnableBtnRegister();
  } else {
    DisableBtnRegister();
  }
}

void RegisterFormController::EnableBtnRegister() {
  if (engine::Button* button = btnRegister.get()) button->SetInteractable(true);
  if (engine::Text* label = lblBtnRegister.get()) label->color.a = 1;
}

void RegisterFormController::DisableBtnRegister() {
  if (engine::Button* button = btnRegister.get()) button->SetInteractable(false);
  if (engine::Text* label = lblBtnRegister.get()) label->color.a = kDisabledLabelAlpha;
}

bool RegisterFormController::IsRegisterButtonEnabled() const {
  const engine::Button* button = btnRegister.get();
  return button != nullptr && button->interactable();
}

void RegisterFormController::OnClickCheck() {
  if (auto* sounds = Tavol_Sounds::SoundsManager::Instance())
    sounds->PlaySound(Tavol_Sounds::TSound::CLICK_KEYPAD);
  engine::GameObject* on = btnCheckConditionsOn.get();
  engine::GameObject* off = btnCheckConditionsOff.get();
  // Worked out before either picture is switched, because the acceptance is read from the "on"
  // picture that the next line changes.
  const bool nowOn = !ArePrivacyPoliticsAccepted();
  if (on != nullptr) on->SetActive(nowOn);
  if (off != nullptr) off->SetActive(!nowOn);
  SetBtnRegisterStatus();
}

void RegisterFormController::OnClickRegister() {
  // Nothing is checked again here: the method relies on the button being disabled while
  // CanEnableBtnRegister() is false, so code calling it directly must test that first.
  const RegisterInputs inputs = Inputs();
  onRegisterStarted.Invoke(inputs.email, inputs.password);
}

}  // namespace Tavol_Register
