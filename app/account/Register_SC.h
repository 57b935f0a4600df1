#pragma once

#include <cstdint>
#include <string>

#include "app/core/ScreenTranslations.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace Tavol_UI {
class MessagesController;
class SpinnerController;
}  // namespace Tavol_UI

namespace Tavol_Utils {
class ParentalController;
}

namespace Tavol_Server {
struct ServerResponseRegister;
}

namespace Tavol_Register {

class RegisterFormController;

inline constexpr const char* kSceneRegister = "Register";

// The registration screen's controller: sends the form's e-mail and password to the server, says how it
// went, stores the new account and its players and goes home; the privacy policy opens behind the gate.
class Register_SC : public engine::Behaviour {
 public:
  static constexpr std::int32_t kServerCodeEmailAlreadyCreated = -7;
  static constexpr float kDelayBeforeHome = 3.0f;
  static constexpr float kDelayBeforeWebPage = 0.5f;

  // The privacy-policy page: an address, or a path under the server's URL.
  std::string urlZorvelPrivacyPolitic = "web/privacidad";
  engine::WeakRef<engine::Text> lblRegister, lblDisclaimer;
  Tavol_Utils::ScreenTranslations translations;
  engine::WeakRef<engine::Image> imgDataProtection;
  std::string sprDataProtection_ESP = "ui/proteccion_datos_esp";
  std::string sprDataProtection_VAL = "ui/proteccion_datos_val";
  engine::WeakRef<Tavol_UI::MessagesController> messagesController;
  engine::WeakRef<Tavol_UI::SpinnerController> spinnerController;
  engine::WeakRef<Tavol_Utils::ParentalController> parentalController;
  engine::WeakRef<RegisterFormController> registerForm;

  void OnRegisterStarted(const std::string& email, const std::string& password);
  void OnRegisterCompleted(const Tavol_Server::ServerResponseRegister& serverResponse);
  void ClickBtnPrivacyPolitic();
  void OnParentalCompleted(bool success);

  // The title of the message for a refused registration's server code.
  std::string FailureTitle(std::int32_t serverCode) const;
  bool busy() const { return busy_; }

  std::string KindName() const override { return "Register_SC"; }

 protected:
  void Start() override;

 private:
  engine::Task FillTextsWhenReady();
  engine::Task OpenPrivacyPage();
  engine::Task GoHomeAfterDelay();
  void ShowClosableMessage(const std::string& title);

  engine::EventConnection registerConnection_;
  engine::EventConnection gateConnection_;
  bool busy_ = false;
};

}  // namespace Tavol_Register
