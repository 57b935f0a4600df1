#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/Singleton.h"
#include "app/core/Utils.h"
#include "app/protocol/ServerResponse.h"
#include "app/protocol/ServerResponsesAccount.h"
#include "app/protocol/ServerResponsesDownload.h"
#include "app/protocol/ServerResponsesUpload.h"
#include "engine/core/Task.h"
#include "engine/core/World.h"
#include "engine/net/HttpClient.h"

namespace Tavol_Server {

enum class ServerStatus { ONLINE = 0, OFFLINE = 1 };

const char* ServerStatusName(ServerStatus status);

// Worn costume items by avatar part (the AvatarPart values 0 to 7); sent as form fields in the map's order.
using CostumeItemsDictionary = std::map<int, std::string>;

// The program's only client of its REST server, a manager on a scene object.
//
// On waking it probes the server once (GET of urlAPI); `status` is OFFLINE until a probe answers with
// "CODE" 1, and the single-instance `loaded` flag is set when that first probe has answered, whatever the
// answer. Without a server (an empty urlAPI, the default: the executable sets the one given on its command
// line or stored in the settings) it says so in one information line, is loaded and offline at once, and
// never sends a request: every call answers with an error at once. Requests run on the manager's own
// HttpClient, polled once per frame from the World's PreUpdate hook; each request is a task started on this
// manager, so it runs to its end and its callback fires even when the screen that asked for it has closed.
// Several requests may be in flight; their callbacks run in any order, each exactly once.
//
// The API calls (login, uploads, downloads) start their request task on this manager and return its
// handle; the task ends right after the call's callback has run once. Passwords travel only in POST
// bodies, and neither passwords nor session tokens are ever logged.
class ServerManager : public Tavol_Utils::Singleton<ServerManager> {
 public:
  using RawCallback = std::function<void(const ServerResponseDataRAW&)>;

  ServerManager();
  ~ServerManager() override;

  // Settings (editor data). Paths are appended to urlAPI without a separator, so urlAPI ends with "/".
  double timeOut = 10;  // seconds; GET, form POST and JSON POST
  std::string urlAPI;   // empty: no server

  std::string projectId = "tavol";
  std::string urlAPILoginStudent = "fenda/login";
  std::string urlAPILoginParent = "users/loginFromApp";
  std::string urlAPIRegister = "users/registerFromApp";
  std::string urlAPILogout = "users/logOut";
  std::string urlAPIForgetPassword = "users/newPass";
  std::string urlAPISaveProgress = "fenda/saveProgress";
  std::string urlAPISaveRobotSession = "fenda/saveBotData";
  std::string urlAPIUpdateRobotScore = "fenda/updateRobotScore";
  std::string urlAPISaveCostumeEquippedByUser = "fenda/saveAvatarData";
  std::string urlAPISaveCostumeItemAvailable = "fenda/saveAvatarElement";
  std::string urlAPIResetUserData = "fenda/resetUserData";
  std::string urlAPIGetAllUserData = "fenda/getAllData";
  std::string urlAPIGetLastServerUpdateDate = "fenda/getLastUpdateDate";
  std::string urlAPIGetRefuerzos = "fenda/getRefuerzosFenda";

  // Used by the executable (command-line options or stored settings) before the manager wakes.
  // A base URL without a trailing "/" gets one.
  void SetUrlAPI(std::string url);
  void SetProjectId(std::string id) { projectId = std::move(id); }
  void SetTimeOut(double seconds) { timeOut = seconds; }

  bool IsOnline() const { return status == ServerStatus::ONLINE; }
  bool HasServer() const { return !urlAPI.empty(); }
  ServerStatus GetServerStatus() const { return status; }

  // The status probe: the callback receives the answer's "CODE", or 0 on any failure.
  engine::Task GetStatus(std::function<void(int)> statusCode);
  // Re-runs the probe, updates the status, then calls finnished(true).
  engine::Task CheckStatus(std::function<void(bool)> finnished);

  // Request primitives. Each sends its exchange, waits for it, classifies it and calls back once.
  engine::Task GetRequest(std::string url, RawCallback onResponseCallback);
  engine::Task PostRequest(std::string url, engine::HttpFormFields form, RawCallback onResponseCallback);
  engine::Task PostRequest(std::string url, std::string jsonData, RawCallback onResponseCallback);
  // A finished exchange as the raw response: the body for a 2xx answer, otherwise the client's error text
  // (an HTTP error status is a network error; its body is not read).
  static ServerResponseDataRAW GetServerResponseDataFromRequest(const engine::HttpResult& request);
  // An HTTP date in its one current form ("Mon, 04 Jan 2027 14:30:00 GMT"), or none.
  static std::optional<Tavol_Utils::DateTime> ParseHttpDate(std::string_view text);

  // Account calls.
  engine::TaskHandle LoginStudent(std::string studentCode, std::string deviceId,
                                  std::function<void(const ServerResponseLoginStudent&)> onLoginStudent);
  engine::TaskHandle LoginParent(std::string email, std::string password, std::string deviceId,
                                 std::function<void(const ServerResponseLoginParent&)> onUserLoggedIn);
  engine::TaskHandle Register(std::string email, std::string password,
                              std::function<void(const ServerResponseRegister&)> onUserRegistered);
  engine::TaskHandle LogOut(std::string userId, std::string deviceId,
                            std::function<void(const ServerResponse&)> onUserLogOut);
  engine::TaskHandle ForgetPassword(std::string email,
                                    std::function<void(const ServerResponse&)> onForgetPassword);

  // Upload calls.
  engine::TaskHandle SaveProgress(std::string studentCode, int robotScore, int numSuccessfullExercises,
                                  std::string idSlot, int idCurso, int numComodines, std::string dateUpdate,
                                  std::function<void(const ServerResponseSaveProgress&)> onSaveProgress);
  engine::TaskHandle SaveRobotSession(
      std::string studentCode, int robotScore, int numSuccessfullExercises,
      std::vector<std::string> arrayIdSlotsWithFails, std::string dateUpdate,
      std::function<void(const ServerResponseSaveRobotSession&)> onSaveRobotSession);
  engine::TaskHandle UpdateRobotScore(std::string studentCode, int robotScore, std::string dateUpdate,
                                      std::function<void(const ServerResponse&)> onRobotScoreUpdated);
  engine::TaskHandle SavePlayerInfo(std::string idUserAtServer, std::string name, std::string surname,
                                    bool leftHanded, const CostumeItemsDictionary& dictCostumeItemsEquipped,
                                    std::string dateUpdate,
                                    std::function<void(const ServerResponse&)> onCostumeItemsSaved);
  engine::TaskHandle SaveCostumeItemAvailableForUser(
      std::string idUserAtServer, std::string idCostumeItem, int category, std::string dateWhenAvailable,
      std::string dateUpdate, std::function<void(const ServerResponse&)> onCostumeItemAvailableSaved);
  engine::TaskHandle ResetUserData(std::string idUserAtServer, std::string name, std::string surname,
                                   bool leftHanded, const CostumeItemsDictionary& dictCostumeItemsEquipped,
                                   std::string dateUpdate,
                                   std::function<void(const ServerResponse&)> onResetUserData);

  // Download calls.
  engine::TaskHandle GetAllUserData(std::string studentCode,
                                    std::function<void(const ServerResponseAllUserData&)> onUserDataReceived);
  engine::TaskHandle GetLastUpdateForUser(
      std::string idUserAtServer,
      std::function<void(const ServerResponseLastUpdateDate&)> onLastUpdateDateReceived);
  engine::TaskHandle GetRefuerzosForUser(
      std::string idUserAtServer, std::function<void(const ServerResponseRefuerzos&)> onRefuerzosReceived);

  // "{urlAPI}{path}/{p1}/{p2}..." with each parameter percent-encoded as one path segment.
  std::string BuildGetUrl(std::string_view path, std::initializer_list<std::string_view> parameters) const;
  std::string BuildPostUrl(std::string_view path) const { return urlAPI + std::string(path); }

  engine::HttpClient& httpClient() { return *http_; }

  std::string KindName() const override { return "ServerManager"; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // Hands the finished exchanges to their callbacks and runs the calls' judges right there, so when two or
  // more answers arrive in one frame all their database writes are one transaction (see
  // StorageManager::WriteTogether).
  void DeliverAnswers();
  void OnStatusReceived(int code);
  engine::Task AwaitExchange(std::function<void(engine::HttpCallback)> start, RawCallback onResponseCallback);
  engine::TaskHandle StartFormCall(std::string url, engine::HttpFormFields form, RawCallback judge);
  engine::TaskHandle StartGetCall(std::string url, RawCallback judge);
  static engine::HttpFormFields PlayerInfoForm(const std::string& idUserAtServer,
                                               const std::string& projectId, const std::string& name,
                                               const std::string& surname, bool leftHanded,
                                               const std::string& dateUpdate,
                                               const CostumeItemsDictionary& dictCostumeItemsEquipped);

  ServerStatus status = ServerStatus::OFFLINE;
  std::unique_ptr<engine::HttpClient> http_;
  engine::World::HookId pollHook_ = 0;
  bool hooked_ = false;
  bool delivering_ = false;  // inside DeliverAnswers' poll of the client
};

}  // namespace Tavol_Server
