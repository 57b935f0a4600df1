/*
 * Builds a small running application for tests of the player screens: it fills a catalogue with
 * costume items, pictures and texts, starts the managers in dependency order, and keeps at most
 * one screen open. The constructor prepares the data and the HTTP routes; Start has to run before
 * a screen is opened or stored data is read, since it creates the asset catalogue and sets the
 * manager pointers the other methods use. Waiting goes through RunUntil, which steps the world
 * until a condition holds. The Stored methods then tell a test what has reached storage.
 */
#include "app/players/tests/PlayersTestWorld.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <nlohmann/json.hpp>

#include "app/content/AssetsManager.h"
#include "app/content/ContentDefinitions.h"
#include "app/core/AppManager.h"
#include "app/core/InterfaceArt.h"
#include "app/core/LanguageManager.h"
#include "app/core/SceneLoadManager.h"
#include "app/players/PlayersScenes.h"
#include "app/players/UserManager.h"
#include "app/server/ServerManager.h"
#include "app/server/SynchroManager.h"
#include "app/storage/StorageManager.h"
#include "engine/widgets/CanvasGroup.h"
#include "tests/support/StepWithHttp.h"

namespace players_test {

namespace {

struct ItemSpec {
  const char* id;
  const char* part;
  const char* picture;
  bool withButtonPicture;
};

// The id serves both as the catalogue address of the definition and as the id field inside it.
const ItemSpec kItems[] = {
    {"item_cuerpo_claro", "Cuerpo", "avatar/cuerpo_claro", true},
    {"item_cuerpo_moreno", "Cuerpo", "avatar/cuerpo_moreno", true},
    {"item_cuerpo_raro", "Cuerpo", "avatar/cuerpo_raro", true},  // no head for it
    {"item_cara_sonriente", "Cara", "avatar/cara_sonriente", true},
    {"item_pelo_corto", "Pelo", "avatar/pelo_corto", true},
    {"item_barba_pirata", "Barba", "avatar/barba_pirata", true},
    {"item_gafas_sol", "Gafas", "avatar/gafas_sol", true},
    {"item_gorro_corona", "Gorro", "avatar/gorro_corona", true},
    {"item_traje_pirata", "Traje", "avatar/traje_pirata", true},
    {"item_extra_perrito", "Extra", "avatar/extra_perrito", true},
    {"item_gorro_sin_icono", "Gorro", "avatar/gorro_sin_icono", false},
};

// Gives the JSON of a translations definition with one Spanish entry per pair: COSTUMES_NOMBRE
// with Nombre becomes an element with that idLocalizedText and a list of one translation, language
// Esp.
std::string Texts(std::initializer_list<std::pair<const char*, const char*>> texts) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [id, text] : texts) {
    // The extra braces around the translation make it a list holding one object; without them the
    // two key and value pairs would become a bare object.
    list.push_back(
        {{"idLocalizedText", id}, {"translations", {{{"language", "Esp"}, {"translatedText", text}}}}});
  }
  return nlohmann::json{{"listTranslations", list}}.dump();
}

}  // namespace

// Runs before a world is built and again after it is destroyed, so a record left by one test does
// not reach the next.
void ForgetManagers() {
  Tavol_Utils::AppManager::ResetForTests();
  Tavol_Utils::SceneLoadManager::ResetForTests();
  Tavol_Language::LanguageManager::ResetForTests();
  Tavol_Assets::AssetsManager::ResetForTests();
  Tavol_Storage::StorageManager::ResetForTests();
  Tavol_Server::ServerManager::ResetForTests();
  Tavol_Server::SynchroManager::ResetForTests();
  Tavol_User::UserManager::ResetForTests();
}

// The catalogue's path is made from dir, which the class declares earlier and which therefore
// exists by now. A test can still change the catalogue or the defaults until Start writes the one
// and hands the other to storage.
PlayersTestWorld::PlayersTestWorld() : catalogue(dir / "catalogue") {
  ForgetManagers();
  engine::WorldOptions options;
  options.dataFolder = dir / "world";
  world = std::make_unique<engine::World>(options);
  for (const ItemSpec& item : kItems) {
    nlohmann::json fields = {{"id", item.id},
                             {"categoriaAvatarItem", item.part},
                             {"assetReferenceForImage", item.picture},
                             {"assetReferenceForButton", std::string(item.picture) + "_boton"},
                             {"nombreRegalo", item.id}};
    catalogue.AddDefinition(item.id, "AvatarItem_SO", {"PRELOAD"}, fields.dump());
    catalogue.AddSprite(item.picture, {"PRELOAD"}, 8, 10);
    // For item_gorro_sin_icono just the sprite is left out: its definition still names
    // avatar/gorro_sin_icono_boton, so a screen meets a button picture that is not there.
    if (item.withButtonPicture) catalogue.AddSprite(std::string(item.picture) + "_boton", {"PRELOAD"}, 8, 8);
  }
  catalogue.AddSprite("avatar/cabeza_claro", {"PRELOAD"}, 8, 8);
  catalogue.AddSprite("avatar/cabeza_moreno", {"PRELOAD"}, 8, 8);
  // The pairs join picture keys, not item ids. The third body, avatar/cuerpo_raro, has no entry.
  catalogue.AddDefinition("body_to_head", "BodyToHead_SO", {"PRELOAD"},
                          R"({"listBodiesWithHeads": [
                                {"referenceBody": "avatar/cuerpo_claro", "spriteHeadForBody": "avatar/cabeza_claro"},
                                {"referenceBody": "avatar/cuerpo_moreno", "spriteHeadForBody": "avatar/cabeza_moreno"}]})");
  catalogue.AddDefinition("translations/costume", "Translations_SO", {"PRELOAD"},
                          Texts({{"COSTUMES_NOMBRE", "Nombre"},
                                 {"COSTUMES_APELLIDOS", "Apellidos"},
                                 {"COSTUMES_SOY_ZURDO", "Soy zurdo"},
                                 {"COSTUMES_JUGADORES", "Jugadores"},
                                 {"COSTUMES_ESCRIBE_TU_NOMBRE", "Escribe tu nombre"},
                                 {"COSTUMES_SOLO_LETRAS", "Solo letras"}}));
  // COSTUMES_JUGADORES repeats the costume text with the same value, so the label reads the same
  // whichever definition supplies it.
  catalogue.AddDefinition(
      "translations/player_selection", "Translations_SO", {"PRELOAD"},
      Texts({{"SELECT_PLAYER_MESSAGE_CONFIRMACION_BORRADO_TITLE", "¿Borrar?"},
             {"SELECT_PLAYER_MESSAGE_CONFIRMACION_BORRADO_DESCRIPTION", "Se borrará todo."},
             {"VARIOS_ELIMINAR", "Eliminar"},
             {"VARIOS_ACEPTAR", "Aceptar"},
             {"VARIOS_CANCELAR", "Cancelar"},
             {"COSTUMES_JUGADORES", "Jugadores"}}));
  // The number follows the item's part: 0 Cara, 1 Cuerpo, 2 Traje, 3 Pelo, 4 Barba, 6 Gorro, 7
  // Extra. item_gafas_sol and item_gorro_corona are in the catalogue but not here, so they are
  // known items that are not available from the start.
  defaults.listCostumeItemsAvailablesFromStart = {
      {"item_cuerpo_claro", 1},   {"item_cuerpo_moreno", 1}, {"item_cuerpo_raro", 1},
      {"item_cara_sonriente", 0}, {"item_pelo_corto", 3},    {"item_barba_pirata", 4},
      {"item_traje_pirata", 2},   {"item_extra_perrito", 7}, {"item_gorro_sin_icono", 6}};
  // The order matters: SignIn gives student S-1 the worn items at index 0, S-2 those at index 1
  // and S-3 those at index 2. Nora is the left-handed one and wears the body without a head.
  defaults.listDefaultUsers = {{1,
                                "Lucía",
                                "",
                                false,
                                {"item_cuerpo_claro", "item_cara_sonriente", "item_pelo_corto",
                                 "item_traje_pirata", "item_barba_pirata"}},
                               {2, "Hugo", "Sanz", false, {"item_cuerpo_moreno", "item_cara_sonriente"}},
                               {3, "Nora", "", true, {"item_cuerpo_raro", "item_cara_sonriente"}}};
  // Default answers, so that the server client can start and its posts get a reply without a test
  // setting routes of its own.
  server.SetRoute("GET", "/", testsupport::TestHttpResponse::Json(R"({"CODE":1})"));
  server.SetRoute("POST", "/*", testsupport::TestHttpResponse::Json(R"({"CODE":1})"));
}

// The screen belongs to the world, so its pointer is just cleared. The HTTP server, the uploader
// and the temporary folder are members and outlive the world, which is destroyed in this body. The
// records are forgotten last, when the managers are gone.
PlayersTestWorld::~PlayersTestWorld() {
  screen = nullptr;
  // The catalogue's loads are tasks of the world: it goes first.
  assets.reset();
  world.reset();
  ForgetManagers();
}

// Brings the application up in stages and waits after each: catalogue, server client, storage,
// optional sign-in, then the player manager with the synchronisation.
void PlayersTestWorld::Start(bool withServer, bool signedIn) {
  catalogue.Write();
  engine::AssetCatalogue::Options options;
  options.location = catalogue.folder().string();
  options.cacheFolder = dir / "cache";
  assets = std::make_unique<engine::AssetCatalogue>(*world, options);
  Tavol_Content::RegisterContentDefinitions(*assets);
  // Any state other than Opening ends the wait, including a failed opening.
  RunUntil([this] { return assets->state() != engine::AssetCatalogue::State::Opening; });
  // The screens' pictures and own texts come through the interface art, from the same catalogue.
  Tavol_Utils::InterfaceArt::Provide(*world, [this] { return assets.get(); });
  {
    // The fields set after AddComponent have to be in place before the managers start work, so the
    // whole group is built inside one scope.
    engine::World::BuildScope scope(*world);
    engine::GameObject& managers = world->CreateObject("Managers");
    world->DontDestroyOnLoad(managers);
    managers.AddComponent<Tavol_Utils::AppManager>();
    managers.AddComponent<Tavol_Language::LanguageManager>();
    world->DontDestroyOnLoad(Tavol_Utils::SceneLoadManager::Create(*world).gameObject());
    if (withServer) {
      serverManager =
          &world->CreateObject("ServerManager", &managers).AddComponent<Tavol_Server::ServerManager>();
      serverManager->SetUrlAPI(server.BaseUrl());
      serverManager->SetProjectId("proj");
      serverManager->SetTimeOut(5);
    }
    storage = &world->CreateObject("Storage", &managers).AddComponent<Tavol_Storage::StorageManager>();
    storage->defaultUserInfo = defaults;
    if (withServer) storage->uploader = &uploader;
    // Database and keys both lie under dir, so a test does not meet players stored by another one.
    storage->dataFolder = dir / "data";
    storage->keyStoreOptions = engine::KeyStore::Options{"tavol-test", dir / "keys", false};
  }
  if (withServer) RunUntil([] { return Tavol_Server::ServerManager::IsInitialized(); });
  RunUntil([] { return Tavol_Storage::StorageManager::IsInitialized(); });
  // users is still null here, so SignIn does not wait for the player manager; the one created
  // below starts with the account already stored.
  if (signedIn) SignIn();
  {
    engine::World::BuildScope scope(*world);
    engine::GameObject* managers = world->Find("Managers");
    users = &world->CreateObject("Users", managers).AddComponent<Tavol_User::UserManager>();
    users->catalogue = assets.get();
    synchro = &world->CreateObject("Synchro", managers).AddComponent<Tavol_Server::SynchroManager>();
    // A call rather than a copied value: a later SetConnectionType in storage is seen by the
    // synchronisation.
    synchro->connectionTypeSource = [this] { return storage->GetConnectionType(); };
  }
  RunUntil([] { return Tavol_User::UserManager::IsInitialized(); });
  Tavol_User::RegisterPlayerScenes(*world);
}

// Needs storage and the AppManager instance, so it can run after Start or from inside it, once
// storage is initialised.
void PlayersTestWorld::SignIn() {
  std::vector<Tavol_Server::RegisterStudent> students;
  const char* names[] = {"Lucía", "Hugo", "Nora"};
  for (int i = 0; i < 3; ++i) {
    Tavol_Server::RegisterStudent student;
    student.studentId = "S-" + std::to_string(i + 1);
    student.name = names[i];
    students.push_back(student);
  }
  storage->OnUserLoggedIn("parent-1", "familia@example.org", "tok", "S-1", students);
  // Set in two places because they are read separately: the synchronisation asks storage, while
  // the avatar's school icon follows AppManager.
  storage->SetConnectionType(Tavol_Utils::AppConnectionType::REGISTERED_WITH_PARENTS);
  Tavol_Utils::AppManager::Instance()->ConnectionType =
      Tavol_Utils::AppConnectionType::REGISTERED_WITH_PARENTS;
  // The server's players wear what the device's default players wore.
  for (int i = 0; i < 3; ++i) {
    Tavol_Server::ServerResponseAllUserData data(Tavol_Server::ServerResponseStatus::SUCCESS, std::nullopt,
                                                 {}, std::nullopt, {}, std::nullopt);
    data.studentId = "S-" + std::to_string(i + 1);
    data.lastUpdate = "03/07/2024 09:05:03";
    data.listCostumesEquipped =
        defaults.listDefaultUsers[static_cast<std::size_t>(i)].listCostumeItemsEquiped;
    storage->UpdatePlayerDataAfterLogin(data.studentId, data);
  }
  // After Start, this lets the player manager take over S-1 before the test goes on.
  if (users != nullptr) RunUntil([this] { return users->Info.IdAtServer == "S-1"; });
}

// An open screen is closed first, and one step gives the new screen its first frame before the
// test touches it.
engine::GameObject& PlayersTestWorld::OpenCostume() {
  Close();
  screen = &Tavol_User::BuildCostume(*world);
  world->Step();
  return *screen;
}

engine::GameObject& PlayersTestWorld::OpenPlayerSelection() {
  Close();
  screen = &Tavol_User::BuildPlayerSelection(*world);
  world->Step();
  return *screen;
}

// Does nothing when no screen is open. The step completes the destruction, so the old objects are
// gone before another screen is built.
void PlayersTestWorld::Close() {
  if (screen != nullptr) {
    world->Destroy(*screen);
    screen = nullptr;
    world->Step();
  }
}

// Hands over the server client's HTTP client, or null when Start ran without a server.
bool PlayersTestWorld::RunUntil(const std::function<bool()>& done, double maxSeconds) {
  engine::HttpClient* http = serverManager != nullptr ? &serverManager->httpClient() : nullptr;
  return testsupport::StepUntilAnswered(*world, http, done, maxSeconds);
}

void PlayersTestWorld::Run(double seconds) { world->RunFor(seconds); }

// Reads the database file through a read-only connection of its own, so the result is what was
// written and not what StorageManager holds. Opening throws if the file does not exist yet. An id
// without a row gives (none), which differs from an empty name.
std::string PlayersTestWorld::StoredName(int idUser) const {
  SQLite::Database raw((dir / "data" / "database.db").string(), SQLite::OPEN_READONLY);
  SQLite::Statement query(raw, "SELECT name FROM Users WHERE idUser = ?");
  query.bind(1, idUser);
  return query.executeStep() ? query.getColumn(0).getString() : std::string("(none)");
}

// Goes through StorageManager, unlike the raw queries. A player that cannot be read gives the same
// empty list as one wearing nothing.
std::vector<std::string> PlayersTestWorld::StoredWorn(int idUser) const {
  const auto user = storage->GetUserInfo(idUser);
  return user ? user->listCostumeItemsEquipped : std::vector<std::string>{};
}

// A missing row and an empty lastUpdate both give an empty string here.
std::string PlayersTestWorld::StoredLastUpdate(int idUser) const {
  SQLite::Database raw((dir / "data" / "database.db").string(), SQLite::OPEN_READONLY);
  SQLite::Statement query(raw, "SELECT lastUpdate FROM Users WHERE idUser = ?");
  query.bind(1, idUser);
  return query.executeStep() ? query.getColumn(0).getString() : std::string();
}

int PlayersTestWorld::SelectedId() const { return storage->GetIdForCurrentUser(); }

}  // namespace players_test
