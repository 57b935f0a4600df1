#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/server/ServerManagerUploader.h"
#include "app/storage/DefaultUser_SO.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestHttpServer.h"

namespace Tavol_Server {
class ServerManager;
class SynchroManager;
}  // namespace Tavol_Server
namespace Tavol_Storage {
class StorageManager;
}
namespace Tavol_User {
class UserManager;
}

namespace players_test {

// A world with the managers the player screens talk to, on real parts: application state, storage on a
// SQLite file in a temporary folder, the player manager over a catalogue written by the test (costume
// items with their pictures, the heads for the bodies, the screens' own texts), and, when asked for, the
// server client and the synchronisation against a loopback HTTP server.
class PlayersTestWorld {
 public:
  PlayersTestWorld();
  ~PlayersTestWorld();

  // Writes the catalogue and starts the managers; with `withServer` the server client points at the
  // loopback server and counts as online once its probe is answered; with `signedIn` a parent account is
  // signed in before the player manager and the synchronisation start (as after a restart).
  void Start(bool withServer = false, bool signedIn = false);
  // Signs a parent account in with the three players (server ids S-1..S-3); the device then counts as
  // connected.
  void SignIn();

  engine::GameObject& OpenCostume();
  engine::GameObject& OpenPlayerSelection();
  // Leaves the open screen (its objects go at the end of the frame).
  void Close();

  bool RunUntil(const std::function<bool()>& done, double maxSeconds = 20);
  void Run(double seconds);

  // The selected player as stored.
  std::string StoredName(int idUser) const;
  std::vector<std::string> StoredWorn(int idUser) const;
  std::string StoredLastUpdate(int idUser) const;
  int SelectedId() const;

  engine::LogCapture logs;
  testsupport::TempDir dir;
  testsupport::TestCatalogue catalogue;
  testsupport::TestHttpServer server;
  Tavol_Storage::DefaultUser_SO defaults;
  Tavol_Server::ServerManagerUploader uploader;
  std::unique_ptr<engine::World> world;
  std::unique_ptr<engine::AssetCatalogue> assets;
  Tavol_Storage::StorageManager* storage = nullptr;
  Tavol_User::UserManager* users = nullptr;
  Tavol_Server::ServerManager* serverManager = nullptr;
  Tavol_Server::SynchroManager* synchro = nullptr;
  engine::GameObject* screen = nullptr;
};

// Every manager's single-instance record, forgotten (between tests).
void ForgetManagers();

}  // namespace players_test
