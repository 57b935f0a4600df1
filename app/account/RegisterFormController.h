#pragma once

#include <string>
#include <vector>

#include "app/core/ScreenTranslations.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"

namespace engine {
class Button;
class InputField;
class Text;
}  // namespace engine

namespace Tavol_Register {

// What the four inputs of the registration form hold.
struct RegisterInputs {
  std::string email;
  std::string emailConfirmation;
  std::string password;
  std::string passwordConfirmation;
};

// The registration form: e-mail and password, each twice, the acceptance of the conditions, one error
// line checked as the parent types, and the register button, enabled only when all is well.
class RegisterFormController : public engine::Behaviour {
 public:
  static constexpr const char* kTranslationsKey = "translations/register";

  enum class RegisterErrors {
    EMAIL_MISMATCH = 0,
    PASSWORD_MISMATCH = 1,
    EMAIL_MALFORMED = 2,
    PASSWORD_LENGHT = 3,
    EMPTY = 4
  };

  int passwordMinLenght = 8;
  engine::WeakRef<engine::InputField> inputEmail, inputEmailConfirmation, inputPassword,
      inputPasswordConfirmation;
  engine::WeakRef<engine::Text> lblEmail, lblEmailConfirmation, lblPassword, lblPasswordConfirmation;
  engine::WeakRef<engine::Text> lblConditions, lblPrivacyPolitic, lblBtnRegister, lblRegisterErrors;
  engine::WeakRef<engine::Button> btnRegister;
  engine::WeakRef<engine::GameObject> btnCheckConditionsOn, btnCheckConditionsOff;
  Tavol_Utils::ScreenTranslations translations;
  engine::Event<const std::string&, const std::string&> onRegisterStarted;  // e-mail, password
  std::vector<RegisterErrors> listRegisterErrors{RegisterErrors::EMPTY};

  void OnInputChanged();
  void OnClickCheck();
  void OnClickRegister();
  void CheckInputs();
  void ShowRegisterErrors();
  void HideRegisterErrors();
  void EnableBtnRegister();
  void DisableBtnRegister();
  void SetBtnRegisterStatus();
  bool ArePrivacyPoliticsAccepted() const;
  bool AreErrorsOnRegisterInputs() const { return !listRegisterErrors.empty(); }
  bool CanEnableBtnRegister() const { return ArePrivacyPoliticsAccepted() && !AreErrorsOnRegisterInputs(); }

  // The checks of the form, in their order: an empty input, then the e-mails (mismatch, malformed), then
  // the passwords (mismatch, shorter than the minimum in 16-bit text units).
  static std::vector<RegisterErrors> CheckRegisterInputs(const RegisterInputs& inputs, int passwordMinLength);
  RegisterInputs Inputs() const;
  bool IsRegisterButtonEnabled() const;
  bool ready() const { return ready_; }

  std::string KindName() const override { return "RegisterFormController"; }

 protected:
  void Awake() override;
  void Start() override;

 private:
  engine::Task FillTextsWhenReady();
  std::vector<engine::EventConnection> inputConnections_;
  bool ready_ = false;
};

}  // namespace Tavol_Register
