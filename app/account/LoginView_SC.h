#pragma once

#include <string>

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

namespace Tavol_UI {
class MessagesController;
class SpinnerController;
}  // namespace Tavol_UI

namespace Tavol_Utils {
class ParentalController;
}

namespace Tavol_Login {

class FlotanteForgotPasswordController;

inline constexpr const char* kSceneLogin = "Login";

// The login screen's widgets: the logged-out container (e-mail, password, forgotten password, register)
// and the logged-in one (the account's e-mail, log out, change of password), the messages and the
// spinner. It raises eventOnLogin and eventOnLogout; Login_SC does the work.
class LoginView_SC : public engine::Behaviour {
 public:
  static constexpr const char* kTranslationsKey = "translations/login";
  static constexpr float kDelayBeforeEvent = 0.3f;

  enum class TloginMessages { LOGIN_SUCCESSFUL = 0, LOGIN_FAILED = 1, WRONG_PASSWORD = 2, WRONG_EMAIL = 3 };

  engine::Event<const std::string&, const std::string&> eventOnLogin;  // e-mail, password
  engine::Event<> eventOnLogout;
  engine::WeakRef<Tavol_UI::MessagesController> messagesController;
  engine::WeakRef<Tavol_UI::SpinnerController> spinnerController;
  engine::WeakRef<Tavol_Utils::ParentalController> parentalController;
  engine::WeakRef<FlotanteForgotPasswordController> forgotPasswordController;
  Tavol_Utils::ScreenTranslations translations;
  engine::WeakRef<engine::Text> txtTitle, txtSubtitle;
  engine::WeakRef<engine::GameObject> containerLogin, containerLogout;
  engine::WeakRef<engine::Text> txtInitSession;
  engine::WeakRef<engine::InputField> inputEmail, inputPassword;
  engine::WeakRef<engine::Text> txtForgotPassword, txtBtnAccept, txtNoAccount, txtBtnRegister;
  engine::WeakRef<engine::Button> btnAccept;
  engine::WeakRef<engine::Text> txtLogoutTitle, txtUserEmail, txtBtnLogout, txtReminder, txtUsersSupport;
  engine::WeakRef<engine::Text> txtBtnChangePassword;

  void ShowUserLoggedInScene(const std::string& email);
  void ShowUserLoggedOutScene();
  void UserLoggedIn(const std::string& email) { ShowUserLoggedInScene(email); }
  void UserLoggedOut() { ShowUserLoggedOutScene(); }
  void ShowMessage(TloginMessages messageType, bool canCloseMessage);
  void HideMessagesWithDelay(float delay);
  void ShowSpinner();
  void HideSpinner();
  // Opens the content download panel unless the large content group is already on the device; the
  // message panel closes at once for it.
  void DownloadPremiumAssets();

  void ClickLogin();
  void ClickLogout();
  void ClickForgotPassword();
  void ClickChangePassword();

  // The text of a message: its title in the screen's texts (empty for a value outside the table).
  std::string MessageTitle(TloginMessages messageType) const;
  // The texts are in and the screen takes taps (for scripts and tests).
  bool ready() const { return ready_; }

  std::string KindName() const override { return "LoginView_SC"; }

 protected:
  void Start() override;

 private:
  engine::Task OpenScreen();
  engine::Task RaiseAfterDelay(bool login);
  void FillTexts();

  bool ready_ = false;
};

}  // namespace Tavol_Login
