#pragma once

#include <string>

#include "app/core/ScreenTranslations.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"

namespace engine {
class CanvasGroup;
class InputField;
class Text;
}  // namespace engine

namespace Tavol_UI {
class SpinnerController;
}

namespace Tavol_Home {

// The home screen's panel that connects the device to a school with a student code, or disconnects it.
class SchoolConnectionController : public engine::Behaviour {
 public:
  static constexpr const char* kTranslationsKey = "translations/school";
  static constexpr float kFadeSeconds = 0.15f;
  // The student code of the device's school connection, kept in the settings with the server's id of the
  // student it connected (the id alone is what the database keeps), so the disconnect panel shows the
  // code the child typed and never the server's internal id.
  static constexpr const char* kSettingStudentCode = "schoolStudentCode";
  static constexpr const char* kSettingStudentId = "schoolStudentId";

  int minNumCharactersInStudentCode = 8;
  Tavol_Utils::ScreenTranslations translations;
  // These references do not own what they point to: the scene does, so get() has to be tested for
  // null wherever a panel or label may be gone.
  engine::WeakRef<engine::CanvasGroup> canvas;
  engine::WeakRef<engine::GameObject> panelConnect;
  engine::WeakRef<engine::GameObject> panelDisconnect;
  engine::WeakRef<engine::GameObject> panelError;
  engine::WeakRef<engine::Text> lblConnect, lblConnectMessage, lblCode, lblBtnConnect, lblBtnCancelConnect,
      lblCodeErrors;
  engine::WeakRef<engine::Text> lblDisconnect, lblCloseSession, lblUsername, lblBtnDisconnect,
      lblBtnCancelDisconnect;
  engine::WeakRef<engine::Text> lblError, lblErrorMessage, lblBtnBack;
  engine::WeakRef<engine::InputField> inputCode;
  engine::WeakRef<Tavol_UI::SpinnerController> spinnerController;
  engine::Event<> eventOnStudentLogIn;
  engine::Event<> eventOnStudentLogOut;
  bool blockedButtons = false;

  void Show();
  void Hide();
  void ClickConnect();
  void ClickCancel();
  void ClickDisconnect();
  void ClickBackFromErrorPanel();
  bool IsAValidCode() const;
  // A connection or disconnection is under way.
  bool busy() const { return busy_; }

  std::string KindName() const override { return "SchoolConnectionController"; }

 protected:
  void Start() override;

 private:
  void FillTexts();
  void ShowConnectPanel();
  void ShowDisconnectPanel();
  void ShowErrorPanel();
  void ShowOnly(engine::GameObject* panel);
  void ConnectStudent(const std::string& idStudent);
  engine::Task FadeOut(float delay);
  engine::Task Disconnect();

  bool busy_ = false;
};

}  // namespace Tavol_Home
