/*
 * Runs the account side of the login screen, answering the view's login and logout events and the
 * parental gate's result. A login goes from the server's answer to storage, then to a
 * player-by-player download, while the view changes to its logged-in container and the content
 * download is offered after a pause. busy_ spans a login up to its last player's data, or a whole
 * logout, and taps arriving meanwhile are dropped. Server callbacks hold weak references and do
 * nothing if this component has gone.
 */
#include "app/account/Login_SC.h"

#include <exception>
#include <memory>

#include "app/account/AccountLinks.h"
#include "app/account/ParentalController.h"
#include "app/core/AppManager.h"
#include "app/core/Utils.h"
#include "app/protocol/ServerResponsesAccount.h"
#include "app/protocol/ServerResponsesDownload.h"
#include "app/server/ServerManager.h"
#include "app/storage/StorageManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace Tavol_Login {

using Tavol_Utils::AppConnectionType;
using TloginMessages = LoginView_SC::TloginMessages;

namespace {
void SetConnectionType(AppConnectionType type) {
  if (auto* app = Tavol_Utils::AppManager::Instance()) app->ConnectionType = type;
}
}  // namespace

void Login_SC::Start() {
  LoginView_SC* view = loginViewController.get();
  if (view == nullptr) return;
  engine::WeakRef<Login_SC> self(this);
  loginConnection_ =
      view->eventOnLogin.Connect([self](const std::string& email, const std::string& password) {
        if (Login_SC* screen = self.get()) screen->OnLoginClicked(email, password);
      });
  logoutConnection_ = view->eventOnLogout.Connect([self] {
    if (Login_SC* screen = self.get()) screen->OnLogoutClicked();
  });
  // No connection is kept for the gate's listener, so the check on its weak reference is what
  // makes a late call do nothing once this component is gone.
  if (Tavol_Utils::ParentalController* gate = view->parentalController.get()) {
    gate->eventOnParentalCompleted.AddListener([self](bool success) {
      if (Login_SC* screen = self.get()) screen->OnParentalCompleted(success);
    });
  }
}

// -10 gives WRONG_PASSWORD and -9 gives WRONG_EMAIL; every other code, such as the -1 used here
// when the account cannot be saved, gives LOGIN_FAILED.
LoginView_SC::TloginMessages Login_SC::MessageForServerCode(std::int32_t serverCode) {
  if (serverCode == kServerCodeWrongPassword) return TloginMessages::WRONG_PASSWORD;
  if (serverCode == kServerCodeWrongEmail) return TloginMessages::WRONG_EMAIL;
  return TloginMessages::LOGIN_FAILED;
}

void Login_SC::OnLoginClicked(const std::string& email, const std::string& password) {
  if (busy_) return;
  Login(email, password);
}

void Login_SC::Login(const std::string& email, const std::string& password) {
  LoginView_SC* view = loginViewController.get();
  if (view != nullptr) view->ShowSpinner();
  // Set before the request goes out: OnLoginCompleted clears it and can run before Login returns,
  // as it does below when there is no server.
  busy_ = true;
  auto* server = Tavol_Server::ServerManager::Instance();
  if (server == nullptr) {
    OnLoginCompleted(Tavol_Server::ServerResponseLoginParent(
        Tavol_Server::ServerResponseStatus::NETWORK_ERROR, -1, {}, {}, {}, {}, std::nullopt,
        Tavol_Server::ServerErrorData(-1, "sin servidor")));
    return;
  }
  engine::WeakRef<Login_SC> self(this);
  server->LoginParent(email, password, Tavol_Utils::Utils::GetDeviceId(),
                      [self](const Tavol_Server::ServerResponseLoginParent& answer) {
                        if (Login_SC* screen = self.get()) screen->OnLoginCompleted(answer);
                      });
}

void Login_SC::OnLoginCompleted(const Tavol_Server::ServerResponseLoginParent& serverResponse) {
  LoginView_SC* view = loginViewController.get();
  if (serverResponse.HasErrors()) {
    busy_ = false;
    if (view != nullptr) view->HideSpinner();
    ShowErrorMessageForLogin(serverResponse.serverCode);
    return;
  }
  const auto* app = Tavol_Utils::AppManager::Instance();
  // Kept so that a failed save can put the connection type back, since the new type is set before
  // storage is called.
  const AppConnectionType before = app != nullptr ? app->ConnectionType : AppConnectionType::NO_CONNECTION;
  SetConnectionType(AppConnectionType::REGISTERED_WITH_PARENTS);
  const std::vector<Tavol_Server::RegisterStudent> players =
      serverResponse.players.value_or(std::vector<Tavol_Server::RegisterStudent>{});
  try {
    if (auto* storage = Tavol_Storage::StorageManager::Instance()) {
      storage->OnUserLoggedIn(serverResponse.userId, serverResponse.email, serverResponse.token,
                              serverResponse.idCurrentPlayer, players);
    }
  } catch (const std::exception& error) {
    // The device could not take the account: it stays signed out and says the login failed.
    engine::Log::Error(
        std::string("[Login_SC] ERROR: No se ha podido guardar la cuenta en el dispositivo: ") +
        error.what());
    SetConnectionType(before);
    busy_ = false;
    if (view != nullptr) view->HideSpinner();
    ShowErrorMessageForLogin(-1);
    return;
  }
  engine::WeakRef<Login_SC> self(this);
  // The spinner and busy_ last until the final player is done, while the logged-in container does
  // not wait for that. The bool is ignored: UpdatePlayers passes true at its end whether or not a
  // player failed.
  UpdatePlayersWithInfoFromServerAfterLogin(players, [self](bool) {
    Login_SC* screen = self.get();
    if (screen == nullptr) return;
    screen->busy_ = false;
    if (LoginView_SC* v = screen->loginViewController.get()) {
      v->HideSpinner();
      v->ShowMessage(TloginMessages::LOGIN_SUCCESSFUL, true);
    }
  });
  if (view != nullptr) view->ShowUserLoggedInScene(serverResponse.email);
  StartTask(DownloadContentAfterDelay());
}

void Login_SC::UpdatePlayersWithInfoFromServerAfterLogin(
    std::vector<Tavol_Server::RegisterStudent> listPlayers, std::function<void(bool)> finished) {
  StartTask(UpdatePlayers(std::move(listPlayers), std::move(finished)));
}

// Both arguments are taken by value because the coroutine keeps them across its waits, when a
// reference to the caller's objects could be left dangling. Players are handled strictly in turn,
// and one that fails is logged and passed over. An empty list goes straight to finished.
engine::Task Login_SC::UpdatePlayers(std::vector<Tavol_Server::RegisterStudent> listPlayers,
                                     std::function<void(bool)> finished) {
  engine::WeakRef<Login_SC> self(this);
  for (const Tavol_Server::RegisterStudent& player : listPlayers) {
    const std::string id = player.studentId.value_or("");
    auto* server = Tavol_Server::ServerManager::Instance();
    if (server == nullptr) {
      engine::Log::Error(
          "[Login_SC] ERROR: No se han recibido todos los datos del alumno desde el server. IdAlumno: " + id);
      continue;
    }
    // Read before the call, so an answer that arrives inside GetAllUserData still counts. The
    // counter is not reset between logins: after 2 answers waitingFor is 3, and the wait ends once
    // the callback raises the counter to 3.
    const int waitingFor = answersReceived_ + 1;
    server->GetAllUserData(id, [self, id](const Tavol_Server::ServerResponseAllUserData& answer) {
      Login_SC* screen = self.get();
      if (screen == nullptr) return;
      // Counted before the error check: a failed answer must also end the wait, or the loop would
      // stop at this player with busy_ still set.
      ++screen->answersReceived_;
      if (answer.HasErrors()) {
        engine::Log::Error(
            "[Login_SC] ERROR: No se han recibido todos los datos del alumno desde el server. IdAlumno: " +
            id);
        return;
      }
      try {
        if (auto* storage = Tavol_Storage::StorageManager::Instance())
          storage->UpdatePlayerDataAfterLogin(id, answer);
      } catch (const std::exception& error) {
        engine::Log::Error("[Login_SC] ERROR: No se han podido guardar los datos del alumno. IdAlumno: " +
                           id + ". " + error.what());
      }
    });
    co_await engine::WaitUntil([this, waitingFor] { return answersReceived_ >= waitingFor; });
  }
  if (finished) finished(true);
}

void Login_SC::ShowErrorMessageForLogin(std::int32_t serverCode) {
  if (LoginView_SC* view = loginViewController.get())
    view->ShowMessage(MessageForServerCode(serverCode), true);
}

engine::Task Login_SC::DownloadContentAfterDelay() {
  co_await engine::WaitForSeconds(kDelayBeforeContentDownload);
  if (LoginView_SC* view = loginViewController.get()) view->DownloadPremiumAssets();
}

void Login_SC::OnLogoutClicked() {
  if (busy_) return;
  // Set before the task starts, so a second tap during the logout delay is dropped.
  busy_ = true;
  StartTask(Logout());
}

engine::Task Login_SC::Logout() {
  if (LoginView_SC* view = loginViewController.get()) view->ShowSpinner();
  co_await engine::WaitForSeconds(kDelayBeforeLogout);
  // An error while erasing the account is logged and the steps below still run, so the spinner
  // goes and busy_ is cleared.
  try {
    if (auto* storage = Tavol_Storage::StorageManager::Instance()) storage->OnUserLoggedOut();
  } catch (const std::exception& error) {
    engine::Log::Error(std::string("[Login_SC] ERROR: No se han podido borrar los datos de la cuenta: ") +
                       error.what());
  }
  SetConnectionType(AppConnectionType::NO_CONNECTION);
  if (LoginView_SC* view = loginViewController.get()) {
    view->ShowUserLoggedOutScene();
    view->HideSpinner();
  }
  busy_ = false;
}

void Login_SC::OnParentalCompleted(bool success) {
  if (success) StartTask(OpenChangePasswordPage());
}

// The gate begins closing 0.3 s after a correct answer, so it is already on its way out when the
// page opens at 0.5 s.
engine::Task Login_SC::OpenChangePasswordPage() {
  co_await engine::WaitForSeconds(kDelayBeforeWebPage);
  Tavol_Home::OpenServerPage(world(), urlChangePasswordSite);
}

}  // namespace Tavol_Login
