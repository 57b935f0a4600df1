#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/account/LoginView_SC.h"
#include "app/protocol/JsonShapes.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"

namespace Tavol_Server {
struct ServerResponseLoginParent;
}

namespace Tavol_Login {

// The login screen's controller: signs the device in with the parent's e-mail and password, makes the
// account's players the device's players and fills each from the server one after another, offers the
// large content download, signs the device out, and opens the change-password page behind the gate.
class Login_SC : public engine::Behaviour {
 public:
  static constexpr std::int32_t kServerCodeWrongPassword = -10;
  static constexpr std::int32_t kServerCodeWrongEmail = -9;
  static constexpr float kDelayBeforeContentDownload = 1.0f;
  static constexpr float kDelayBeforeLogout = 0.5f;
  static constexpr float kDelayBeforeWebPage = 0.5f;

  // The web page where a parent changes the password: an address, or a path under the server's URL.
  std::string urlChangePasswordSite = "web/cambiar-contrasena";
  engine::WeakRef<LoginView_SC> loginViewController;

  void OnLoginClicked(const std::string& email, const std::string& password);
  void OnLogoutClicked();
  void Login(const std::string& email, const std::string& password);
  void OnLoginCompleted(const Tavol_Server::ServerResponseLoginParent& serverResponse);
  void UpdatePlayersWithInfoFromServerAfterLogin(std::vector<Tavol_Server::RegisterStudent> listPlayers,
                                                 std::function<void(bool)> finished);
  void ShowErrorMessageForLogin(std::int32_t serverCode);
  void OnParentalCompleted(bool success);

  // The message for a refused login's server code.
  static LoginView_SC::TloginMessages MessageForServerCode(std::int32_t serverCode);
  // A login, its players' downloads or a logout is under way.
  bool busy() const { return busy_; }

  std::string KindName() const override { return "Login_SC"; }

 protected:
  void Start() override;

 private:
  engine::Task UpdatePlayers(std::vector<Tavol_Server::RegisterStudent> listPlayers,
                             std::function<void(bool)> finished);
  engine::Task DownloadContentAfterDelay();
  engine::Task Logout();
  engine::Task OpenChangePasswordPage();

  engine::EventConnection loginConnection_;
  engine::EventConnection logoutConnection_;
  bool busy_ = false;
  int answersReceived_ = 0;
};

}  // namespace Tavol_Login
