/*
 * Drives the JSON storage component in a temporary folder and checks what ends up in its files.
 * The fixture's Create() adds the component to a world object and fills in its folders and default
 * players; a test then calls Init() itself or goes straight to the login functions. Files are also
 * read back as raw text, because member order, an untouched garbage file and the absence of a
 * plain token don't show through the getters.
 */
#include "app/storage/JsonStorageManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/support/TempDir.h"

namespace {

using Tavol_Storage::JsonStorageManager;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class JsonStorageTest : public ::testing::Test {
 protected:
  void SetUp() override { JsonStorageManager::ResetForTests(); }
  void TearDown() override { JsonStorageManager::ResetForTests(); }

  // A second call makes another component over the same two folders, which is how the first test
  // imitates a later start. Init() is left to the caller, so files can be prepared beforehand.
  JsonStorageManager& Create() {
    auto& manager = world.CreateObject("Json").AddComponent<JsonStorageManager>();
    manager.dataFolder = dir / "data";
    manager.keyStoreOptions = engine::KeyStore::Options{"tavol", dir / "keys", false};
    manager.defaultUserInfo.listCostumeItemsAvailablesFromStart = {{"cara_01", 0}, {"pelo_01", 3}};
    manager.defaultUserInfo.listDefaultUsers = {{1, "Luna", "", false, {"cara_01"}},
                                                {2, "Pablo", "", true, {}}};
    return manager;
  }

  engine::LogCapture logs;
  testsupport::TempDir dir;
  engine::World world;
};

TEST_F(JsonStorageTest, StartedTwiceKeepsThePlayersOfTheFirstStart) {
  JsonStorageManager& first = Create();
  first.Init();
  auto luna = first.GetCurrentUserData();
  ASSERT_TRUE(luna.has_value());
  EXPECT_EQ(luna->id, 1);
  // Both start items are available, although Luna's own default entry lists just cara_01.
  EXPECT_EQ(luna->listCostumesAvailables, (std::vector<std::string>{"cara_01", "pelo_01"}));
  luna->name = "Robert'); DROP TABLE Users;--";
  first.SaveUserData(*luna);

  JsonStorageManager& second = Create();
  second.Init();
  EXPECT_EQ(second.GetUserData(1)->name, "Robert'); DROP TABLE Users;--");
  EXPECT_TRUE(second.GetUserData(2)->leftHanded);

  const std::string text = ReadText(second.UsersPath());
  EXPECT_NE(text.find("\n    \"usersData\""), std::string::npos);   // pretty-printed
  EXPECT_LT(text.find("\"id\""), text.find("\"idUserAtServer\""));  // members in their order
  EXPECT_LT(text.find("\"dateLastRobotSession\""), text.find("\"dateLastRobotCheck\""));
}

TEST_F(JsonStorageTest, GarbageUsersFileIsReportedAndLeftAsItWas) {
  std::filesystem::create_directories(dir / "data");
  { std::ofstream(dir / "data" / "users.json") << "{ not json"; }
  JsonStorageManager& manager = Create();
  manager.Init();
  EXPECT_FALSE(manager.GetCurrentUserData().has_value());
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Error,
                            "[JsonStorageManager] ERROR: El fichero no contiene datos validos"));
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Error,
                            "[JsonStorageManager] ERROR: No se ha encontrado el usuario actual en "));
  // Saving after the failed read must not replace the unreadable file either.
  manager.SaveUserData(Tavol_Storage::WebLocalUserData{});
  EXPECT_EQ(ReadText(dir / "data" / "users.json"), "{ not json");
}

TEST_F(JsonStorageTest, LoginTokenIsWrittenProtected) {
  JsonStorageManager& manager = Create();
  // No Init() here: the login functions need just the folder and the key options.
  EXPECT_FALSE(manager.GetLoginData().has_value());
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Error,
                            "[JsonStorageManager] ERROR: No se ha encontrado el fichero de login: "));
  manager.SaveLoginData("parent-1", "familia@example.org", "secret-token");
  const auto login = manager.GetLoginData();
  ASSERT_TRUE(login.has_value());
  EXPECT_EQ(login->email, "familia@example.org");
  EXPECT_EQ(ReadText(manager.LoginPath()).find("secret-token"), std::string::npos);
  // A separate key store with the same options as in Create() must recover the token, so the key
  // can't live in the manager object alone.
  engine::KeyStore keys(engine::KeyStore::Options{"tavol", dir / "keys", false});
  EXPECT_EQ(Tavol_Storage::TokenProtector(keys).Unprotect(login->token), "secret-token");
}

}  // namespace
