/*
 * Keeps the players and the signed-in account as two JSON files, each read whole and rewritten
 * whole. A change to one player reads the users file into structs, replaces the entry with the
 * same id and writes them all back; player data is not cached between calls. Reads report failure
 * as an empty optional and a log line, while the public writes only log it. Init() fills in the
 * default players when there is no users file yet, and a token passes through a protector, built
 * on first use, before it reaches the login file.
 */
#include "app/storage/JsonStorageManager.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <system_error>

#include "app/core/Utils.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace Tavol_Storage {
namespace {

using Json = nlohmann::ordered_json;
using Tavol_Utils::Utils;

// These keys are the file format and UserFromJson reads the same ones, so a key renamed on one
// side alone loads as its fallback value. The ordered JSON type writes them in the order listed
// here.
Json ToJson(const WebLocalUserData& user) {
  return Json{{"id", user.id},
              {"idUserAtServer", user.idUserAtServer},
              {"name", user.name},
              {"surname", user.surname},
              {"connectedToSchool", user.connectedToSchool},
              {"leftHanded", user.leftHanded},
              {"currentSelected", user.currentSelected},
              {"listCostumesEquipped", user.listCostumesEquipped},
              {"listCostumesAvailables", user.listCostumesAvailables},
              {"robotScore", user.robotScore},
              {"dateLastRobotSession", user.dateLastRobotSession},
              {"dateLastRobotCheck", user.dateLastRobotCheck}};
}

// A missing key and a null both give the fallback, but a value of the wrong type throws:
// "robotScore": null reads as 0, while "robotScore": "12" raises a Json exception that ReadUsers
// and GetLoginData catch.
template <class T>
T Member(const Json& object, const char* key, T fallback) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return fallback;
  return it->get<T>();
}

// Each member has a fallback, so an object holding only {"id": 3} still loads, as player 3 with
// empty texts, false flags and score 0.
WebLocalUserData UserFromJson(const Json& object) {
  WebLocalUserData user;
  user.id = Member<int>(object, "id", 0);
  user.idUserAtServer = Member<std::string>(object, "idUserAtServer", "");
  user.name = Member<std::string>(object, "name", "");
  user.surname = Member<std::string>(object, "surname", "");
  user.connectedToSchool = Member<bool>(object, "connectedToSchool", false);
  user.leftHanded = Member<bool>(object, "leftHanded", false);
  user.currentSelected = Member<bool>(object, "currentSelected", false);
  user.listCostumesEquipped = Member<std::vector<std::string>>(object, "listCostumesEquipped", {});
  user.listCostumesAvailables = Member<std::vector<std::string>>(object, "listCostumesAvailables", {});
  user.robotScore = Member<int>(object, "robotScore", 0);
  user.dateLastRobotSession = Member<std::string>(object, "dateLastRobotSession", "");
  user.dateLastRobotCheck = Member<std::string>(object, "dateLastRobotCheck", "");
  return user;
}

// Writes the whole file through a temporary one renamed into place, so a crash never leaves half a file.
bool WriteWhole(const std::filesystem::path& path, const std::string& text) {
  std::error_code error;
  // The error is not checked here: if the folder cannot be made, opening the temporary file fails
  // and the test after the close reports it.
  std::filesystem::create_directories(path.parent_path(), error);
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffered text, so a full disk shows up in the check below, before the
    // old file is replaced.
    out.close();
    if (!out) {
      engine::Log::Error("[JsonStorageManager] ERROR: No se ha podido escribir el fichero: " + path.string());
      return false;
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) {
    engine::Log::Error("[JsonStorageManager] ERROR: No se ha podido escribir el fichero: " + path.string());
    return false;
  }
  return true;
}

// A missing file gives nothing without a log line; text that does not parse, or whose top level is
// not an object, is logged first. Parsing runs with exceptions off, so broken text comes back as a
// discarded value instead of throwing.
std::optional<Json> ReadObject(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) {
    engine::Log::Error("[JsonStorageManager] ERROR: El fichero no contiene datos validos: " + path.string());
    return std::nullopt;
  }
  return json;
}

}  // namespace

std::filesystem::path JsonStorageManager::Folder() const {
  return dataFolder.empty() ? world().platform().dataFolder() : dataFolder;
}

// Built at the first call, so keyStoreOptions must be set before then; a later change to it has no
// effect on this object.
TokenProtector& JsonStorageManager::Protector() {
  if (!tokenProtector_) {
    keyStore_ = std::make_unique<engine::KeyStore>(keyStoreOptions);
    tokenProtector_ = std::make_unique<TokenProtector>(*keyStore_);
  }
  return *tokenProtector_;
}

void JsonStorageManager::Init() {
  std::error_code error;
  if (!std::filesystem::exists(UsersPath(), error)) {
    CreateDefaultUsers();
  }
}

// Ids come from the position in the list and not from the preset's own idUser: two presets become
// players 1 and 2, with player 1 selected. Every player gets the same owned items, and an existing
// users file is replaced.
void JsonStorageManager::CreateDefaultUsers() {
  WebLocalUsersData data;
  std::vector<std::string> owned;
  for (const auto& item : defaultUserInfo.listCostumeItemsAvailablesFromStart) owned.push_back(item.id);
  int position = 0;
  for (const auto& info : defaultUserInfo.listDefaultUsers) {
    WebLocalUserData user;
    user.id = ++position;
    user.name = info.userName;
    user.surname = info.userSurname;
    user.currentSelected = position == 1;
    user.leftHanded = info.leftHanded;
    user.listCostumesEquipped = info.listCostumeItemsEquiped;
    user.listCostumesAvailables = owned;
    user.dateLastRobotSession = Utils::GetDateMinValueAsString();
    user.dateLastRobotCheck = Utils::GetCurrentDateAsString();
    data.usersData.push_back(std::move(user));
  }
  UpdateUsersData(data);
}

void JsonStorageManager::UpdateUsersData(const WebLocalUsersData& jsonWebUsers) {
  Json users = Json::array();
  for (const auto& user : jsonWebUsers.usersData) users.push_back(ToJson(user));
  // The text is built before WriteWhole is entered, so if dump throws, as it does for text that is
  // not valid UTF-8, the file on disk is untouched.
  WriteWhole(UsersPath(), Json{{"usersData", users}}.dump(4));
}

// An unreadable file gives an empty optional, but a readable one without a "usersData" array gives
// an empty list. Entries that are not objects are skipped, while one member of the wrong type
// rejects the whole file.
std::optional<WebLocalUsersData> JsonStorageManager::ReadUsers() {
  const auto json = ReadObject(UsersPath());
  if (!json) return std::nullopt;
  WebLocalUsersData data;
  const auto it = json->find("usersData");
  if (it != json->end() && it->is_array()) {
    try {
      for (const auto& object : *it) {
        if (object.is_object()) data.usersData.push_back(UserFromJson(object));
      }
    } catch (const Json::exception& e) {
      engine::Log::Error("[JsonStorageManager] ERROR: El fichero no contiene datos validos: " +
                         UsersPath().string());
      return std::nullopt;
    }
  }
  return data;
}

void JsonStorageManager::SaveUserData(const WebLocalUserData& userData) {
  std::error_code error;
  if (!std::filesystem::exists(UsersPath(), error)) return;
  auto data = ReadUsers();
  if (!data) return;  // an unreadable file is left as it is
  for (auto& user : data->usersData) {
    // The whole record is replaced, so the caller must pass a complete player, not just the
    // changed members. An id that is not in the file adds nothing.
    if (user.id == userData.id) user = userData;
  }
  UpdateUsersData(*data);
}

std::optional<WebLocalUserData> JsonStorageManager::GetUserData(int id) {
  if (auto data = ReadUsers()) {
    for (const auto& user : data->usersData) {
      if (user.id == id) return user;
    }
  }
  engine::Log::Error("[JsonStorageManager] ERROR: No se ha encontrado el fichero de datos de usuario en  " +
                     UsersPath().string());
  return std::nullopt;
}

// The first player marked as selected wins; nothing here checks that just one is marked.
std::optional<WebLocalUserData> JsonStorageManager::GetCurrentUserData() {
  if (auto data = ReadUsers()) {
    for (const auto& user : data->usersData) {
      if (user.currentSelected) return user;
    }
  }
  engine::Log::Error("[JsonStorageManager] ERROR: No se ha encontrado el usuario actual en " +
                     UsersPath().string());
  return std::nullopt;
}

// Replaces all stored players with the given ones. With the flag set, each player's owned items
// are overwritten by the from-start items, not added to.
void JsonStorageManager::CreateUsersFromData(std::vector<WebLocalUserData> arrayUsersData,
                                             bool addDefaultAvailableCostumes) {
  if (addDefaultAvailableCostumes) {
    std::vector<std::string> owned;
    for (const auto& item : defaultUserInfo.listCostumeItemsAvailablesFromStart) owned.push_back(item.id);
    for (auto& user : arrayUsersData) user.listCostumesAvailables = owned;
  }
  UpdateUsersData(WebLocalUsersData{std::move(arrayUsersData)});
}

// The token is returned in the protected form in which it is stored; nothing is decoded here.
std::optional<WebLocalLoginData> JsonStorageManager::GetLoginData() {
  std::error_code error;
  if (!std::filesystem::exists(LoginPath(), error)) {
    engine::Log::Error("[JsonStorageManager] ERROR: No se ha encontrado el fichero de login: " +
                       LoginPath().string());
    return std::nullopt;
  }
  const auto json = ReadObject(LoginPath());
  if (!json) return std::nullopt;
  try {
    return WebLocalLoginData(Member<std::string>(*json, "idUser", ""),
                             Member<std::string>(*json, "email", ""),
                             Member<std::string>(*json, "token", ""));
  } catch (const Json::exception&) {
    engine::Log::Error("[JsonStorageManager] ERROR: El fichero no contiene datos validos: " +
                       LoginPath().string());
    return std::nullopt;
  }
}

void JsonStorageManager::SaveLoginData(const std::string& idUserLogged, const std::string& email,
                                       const std::string& token) {
  // When protection gives no value the token is stored as empty text, and the id and email are
  // still written.
  UpdateLoginData(WebLocalLoginData(idUserLogged, email, Protector().Protect(token).value_or("")));
}

// Writes the token exactly as given, so a caller that comes here directly must pass one already
// protected.
void JsonStorageManager::UpdateLoginData(const WebLocalLoginData& loginData) {
  WriteWhole(
      LoginPath(),
      Json{{"idUser", loginData.idUser}, {"email", loginData.email}, {"token", loginData.token}}.dump(4));
}

}  // namespace Tavol_Storage
