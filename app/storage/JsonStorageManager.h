#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/AppIdentity.h"
#include "app/core/Singleton.h"
#include "app/storage/DefaultUser_SO.h"
#include "app/storage/TokenProtector.h"
#include "engine/platform/KeyStore.h"

namespace Tavol_Storage {

// One player as the users file keeps it.
struct WebLocalUserData {
  int id = 0;
  std::string idUserAtServer;
  std::string name;
  std::string surname;
  bool connectedToSchool = false;
  bool leftHanded = false;
  bool currentSelected = false;
  std::vector<std::string> listCostumesEquipped;
  std::vector<std::string> listCostumesAvailables;
  int robotScore = 0;
  std::string dateLastRobotSession;
  std::string dateLastRobotCheck;
};

struct WebLocalUsersData {
  std::vector<WebLocalUserData> usersData;
};

// The signed-in account as the login file keeps it; `token` is the protected form.
struct WebLocalLoginData {
  WebLocalLoginData() = default;
  WebLocalLoginData(std::string idUserValue, std::string emailValue, std::string tokenValue)
      : idUser(std::move(idUserValue)), email(std::move(emailValue)), token(std::move(tokenValue)) {}
  std::string idUser;
  std::string email;
  std::string token;
};

// Keeps the players and the signed-in account in two JSON files of the data folder, without the
// database. Files are written whole and pretty-printed on every change, through a temporary file that
// is renamed into place. Started only by calling Init().
//
// Not used by the game: nothing registers it or calls Init() (the game keeps everything in the SQLite
// database through StorageManager and DatabaseManager), and it never synchronises with the server. It
// exists as the storage of a build without the database, keeping the users and login files of such a
// build readable; its tests (JsonStorageManagerTest) keep it working. Wire it in only with a build that
// has no database.
class JsonStorageManager : public Tavol_Utils::Singleton<JsonStorageManager> {
 public:
  DefaultUser_SO defaultUserInfo;
  std::string fileNameUsers = "users.json";
  std::string fileNameLogin = "login.json";
  // Empty takes the world's platform data folder.
  std::filesystem::path dataFolder;
  engine::KeyStore::Options keyStoreOptions = Tavol_Utils::AppKeyStoreOptions();

  void Init();
  void CreateDefaultUsers();
  void UpdateUsersData(const WebLocalUsersData& jsonWebUsers);
  void SaveUserData(const WebLocalUserData& userData);
  std::optional<WebLocalUserData> GetUserData(int id);
  std::optional<WebLocalUserData> GetCurrentUserData();
  void CreateUsersFromData(std::vector<WebLocalUserData> arrayUsersData, bool addDefaultAvailableCostumes);
  std::optional<WebLocalLoginData> GetLoginData();
  // The token is written only in protected form; without a key no token is written.
  void SaveLoginData(const std::string& idUserLogged, const std::string& email, const std::string& token);
  void UpdateLoginData(const WebLocalLoginData& loginData);

  std::filesystem::path UsersPath() const { return Folder() / fileNameUsers; }
  std::filesystem::path LoginPath() const { return Folder() / fileNameLogin; }

 private:
  std::filesystem::path Folder() const;
  std::optional<WebLocalUsersData> ReadUsers();
  TokenProtector& Protector();

  std::unique_ptr<engine::KeyStore> keyStore_;
  std::unique_ptr<TokenProtector> tokenProtector_;
};

}  // namespace Tavol_Storage
