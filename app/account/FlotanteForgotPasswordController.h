#pragma once

#include <string>

#include "app/core/ScreenTranslations.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"

namespace engine {
class InputField;
class Text;
}  // namespace engine

namespace Tavol_UI {
class SpinnerController;
class UI_Effects;
}  // namespace Tavol_UI

namespace Tavol_Login {

// The login screen's floating panel that asks the server to send a new password: the e-mail screen, then
// "not registered" or "sent".
class FlotanteForgotPasswordController : public engine::Behaviour {
 public:
  enum class TScreen { MAIN = 0, WRONG_EMAIL = 1, PASSWORD_SENT = 2 };
  static constexpr float kShowSeconds = 0.3f;
  static constexpr float kHideSeconds = 0.15f;
  static constexpr float kAcceptBesideCancelX = 190;

  engine::WeakRef<engine::Text> txtTitleMain, txtSubTitleMain, txtAccept, txtCancel;
  engine::WeakRef<engine::InputField> inputEmail;
  engine::WeakRef<engine::GameObject> buttonCancel;
  // The accept button: beside cancel on the main screen, alone in the middle on the others.
  engine::WeakRef<engine::GameObject> buttonAccept;
  engine::WeakRef<engine::GameObject> panelContainer;
  engine::WeakRef<engine::GameObject> box;
  Tavol_Utils::ScreenTranslations translations;
  engine::WeakRef<Tavol_UI::SpinnerController> spinnerController;
  engine::WeakRef<Tavol_UI::UI_Effects> uiEffectsController;
  TScreen currentScreen = TScreen::MAIN;

  void Show();
  void ShowMainScreen();
  void ShowWrongEmailScreen();
  void ShowPasswordSentScreen();
  void Hide();
  void ResetPassword();
  void ClickAccept();
  void ClickCancel();

  bool IsShown() const;
  // A request is waiting for the server's answer.
  bool busy() const { return busy_; }

  std::string KindName() const override { return "FlotanteForgotPasswordController"; }

 protected:
  void Start() override;

 private:
  void ShowScreen(TScreen screen);
  engine::Task HideTask();

  bool busy_ = false;
};

}  // namespace Tavol_Login
