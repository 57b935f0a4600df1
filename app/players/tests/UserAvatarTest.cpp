/*
 * Tests how the selected player's worn items get from storage, through the player manager, to the
 * layers of an avatar view. The fixture writes a catalogue into a temporary folder; a typical test
 * calls StartUsers, which brings up storage, catalogue and player manager in that order, builds a
 * view with Avatar and waits in Settle until its pictures are drawn. Other tests start the manager
 * with unknown items, an unreadable record, no catalogue or a catalogue that does not answer in
 * time. The last test drives the face of an avatar built by AvatarNode, with no player behind it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/content/AssetsManager.h"
#include "app/content/ContentDefinitions.h"
#include "app/core/AppManager.h"
#include "app/players/PlayersScenes.h"
#include "app/players/UserAvatarController.h"
#include "app/players/UserManager.h"
#include "app/storage/StorageManager.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/Animator.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestHttpServer.h"

namespace {

using Tavol_Content::AvatarItem_SO;
using Tavol_Content::AvatarPart;
using Tavol_Storage::StorageManager;
using Tavol_User::UserAvatarController;
using Tavol_User::UserManager;
using testsupport::StepUntil;

// The id is also the catalogue address LoadItem asks for, and picture is the sprite name that
// Layers reports.
struct ItemSpec {
  const char* id;
  const char* part;
  const char* picture;
};

// The costume items of the test catalogue, each with its picture.
const ItemSpec kItems[] = {
    {"item_cuerpo_claro", "Cuerpo", "avatar/cuerpo_claro"},
    {"item_cuerpo_oscuro", "Cuerpo", "avatar/cuerpo_oscuro"},
    {"item_cara_sonriente", "Cara", "avatar/cara_sonriente"},
    {"item_cara_guinyo", "Cara", "avatar/cara_guinyo"},
    {"item_pelo_corto_castano", "Pelo", "avatar/pelo_corto_castano"},
    {"item_gorro_corona", "Gorro", "avatar/gorro_corona"},
    {"item_gafas_sol", "Gafas", "avatar/gafas_sol"},
    {"item_traje_pirata", "Traje", "avatar/traje_pirata"},
    {"item_extra_perrito", "Extra", "avatar/extra_perrito"},
    // An item whose picture is not in the catalogue.
    {"item_barba_pirata", "Barba", "avatar/no_existe"},
};

// The number beside each id follows its part, from 0 for Cara to 7 for Extra. Player 1 wears four
// items that can be drawn, player 2 is left-handed, has no surname and wears the animated face,
// and player 3 wears item_desconocido, which is in neither the catalogue nor the available items.
Tavol_Storage::DefaultUser_SO TestDefaults() {
  Tavol_Storage::DefaultUser_SO defaults;
  defaults.listCostumeItemsAvailablesFromStart = {{"item_cuerpo_claro", 1},       {"item_cuerpo_oscuro", 1},
                                                  {"item_cara_sonriente", 0},     {"item_cara_guinyo", 0},
                                                  {"item_pelo_corto_castano", 3}, {"item_gorro_corona", 6},
                                                  {"item_gafas_sol", 5},          {"item_traje_pirata", 2},
                                                  {"item_extra_perrito", 7},      {"item_barba_pirata", 4}};
  defaults.listDefaultUsers = {
      {1,
       "Luna",
       "Soler",
       false,
       {"item_cuerpo_claro", "item_cara_sonriente", "item_pelo_corto_castano", "item_gorro_corona"}},
      {2, "Pablo", "", true, {"item_cuerpo_oscuro", "item_cara_guinyo"}},
      {3, "Nora", "Vidal", false, {"item_cuerpo_claro", "item_cara_sonriente", "item_desconocido"}}};
  return defaults;
}

// Face data given to a view directly. It describes item_cara_guinyo as a male face with two
// triggers, while the catalogue describes the same id as a female face with ChicaGuinyo, so the
// animator's EsChico value and its triggers tell which of the two a view used.
std::shared_ptr<const Tavol_User::FacialAnimationsData_SO> Faces() {
  auto faces = std::make_shared<Tavol_User::FacialAnimationsData_SO>();
  Tavol_User::AnimatedFaceInfo guinyo;
  guinyo.id = "item_cara_guinyo";
  guinyo.eyesColor = engine::Color{0.2f, 0.4f, 0.9f, 1.0f};
  guinyo.isMaleFace = true;
  guinyo.listTriggers = {Tavol_User::TFacialAnimationsTriggerNames::ChicoGuinyo,
                         Tavol_User::TFacialAnimationsTriggerNames::ChicoSilba};
  faces->listFaces.push_back(guinyo);
  return faces;
}

// Storage on a real database, the asset catalogue on a folder written by the test, the player manager
// brought up after storage as start-up does, and avatar views built like a scene would.
class UserAvatarTest : public ::testing::Test {
 protected:
  // The folder is complete once the constructor ends, but it is opened later, by OpenCatalogue or
  // by an asset manager pointed at it.
  UserAvatarTest() : source(dir / "catalogue") {
    for (const ItemSpec& item : kItems) {
      // The JSON is joined by hand without escaping, so ids, parts and picture keys must not
      // contain quotes or backslashes.
      source.AddDefinition(item.id, "AvatarItem_SO", {"PRELOAD"},
                           std::string(R"({"id": ")") + item.id + R"(", "categoriaAvatarItem": ")" +
                               item.part + R"(", "assetReferenceForImage": ")" + item.picture + R"("})");
      // item_barba_pirata keeps its definition but gets no sprite: the item loads and its picture
      // does not.
      if (std::string(item.picture) != "avatar/no_existe") source.AddSprite(item.picture, {"PRELOAD"});
    }
    // The eye colour is the one in Faces to within rounding: 33 hex is 51, and 51 / 255 = 0.2; 66
    // gives 0.4 and E6 about 0.902.
    source.AddDefinition(
        "facial_animations", "FacialAnimationsData_SO", {"PRELOAD"},
        R"({"listFaces": [{"id": "item_cara_guinyo", "eyesColor": "#3366E6", "isMaleFace": false,
                              "listTriggers": ["ChicaGuinyo"]}], "triggerNameForSwitchFaceGender": "EsChico"})");
    source.Write();
  }
  void SetUp() override { Reset(); }
  // The catalogue was built on the world, so it goes first; the records are cleared when both are
  // gone.
  void TearDown() override {
    catalogue.reset();
    world.reset();
    Reset();
  }
  // The single-instance records are static and outlive a fixture, so they are cleared on both
  // sides of a test.
  static void Reset() {
    StorageManager::ResetForTests();
    UserManager::ResetForTests();
    Tavol_Utils::AppManager::ResetForTests();
    Tavol_Assets::AssetsManager::ResetForTests();
  }

  // ASSERT_TRUE needs a function returning void, and its failure leaves just this function, not
  // the calling test. A catalogue that failed to open also ends the wait.
  void OpenCatalogue() {
    engine::AssetCatalogue::Options options;
    options.location = source.folder().string();
    options.cacheFolder = dir / "cache";
    catalogue = std::make_unique<engine::AssetCatalogue>(*world, options);
    Tavol_Content::RegisterContentDefinitions(*catalogue);
    ASSERT_TRUE(
        StepUntil(*world, [&] { return catalogue->state() != engine::AssetCatalogue::State::Opening; }));
  }

  // Creates storage on the first call and returns the same component afterwards, so a test can
  // change the stored player before StartUsers. Callers use the result at once, with no frame in
  // between, so storage has to be ready when the build scope closes.
  StorageManager& Storage() {
    if (storage == nullptr) {
      engine::World::BuildScope scope(*world);
      auto& appObject = world->CreateObject("AppManager");
      appObject.AddComponent<Tavol_Utils::AppManager>();
      storage = &world->CreateObject("StorageManager").AddComponent<StorageManager>();
      storage->defaultUserInfo = TestDefaults();
      storage->dataFolder = dir / "data";
      storage->keyStoreOptions = engine::KeyStore::Options{"tavol", dir / "keys", false};
    }
    return *storage;
  }

  // Storage comes first because the player manager reads the selected player from it while
  // starting. Without a catalogue, the manager's pointer stays null.
  UserManager& StartUsers(bool withCatalogue = true) {
    Storage();
    if (withCatalogue) OpenCatalogue();
    {
      engine::World::BuildScope scope(*world);
      users = &world->CreateObject("UserManager").AddComponent<UserManager>();
      users->catalogue = catalogue.get();
      // Connected inside the scope, before the manager starts, so that the notification sent
      // during start-up is counted too.
      changes = users->onUserInfoChanged.Connect([this](const Tavol_User::UserInfo&) { ++infoChanges; });
    }
    EXPECT_TRUE(StepUntil(*world, [] { return UserManager::IsInitialized(); }));
    return *users;
  }

  // An avatar view: a container holding the layers, the animated face beside them, name and school icon.
  UserAvatarController& Avatar(bool dontShowSurname = false) {
    engine::World::BuildScope scope(*world);
    engine::GameObject& root = world->CreateObject("Avatar");
    engine::GameObject& container = world->CreateObject("Contenedor", &root);
    // A scale other than 1 lets a test tell growing back to the scene's scale from growing to full
    // size.
    container.rect().localScale = {0.8f, 0.8f, 1.0f};
    auto& view = root.AddComponent<UserAvatarController>();
    // Layers start disabled, so one found enabled was switched on by the view. The object name
    // becomes the key in Layers. Seven parts get a layer; Extra has none.
    auto layer = [&](const char* name) {
      engine::Image& image = world->CreateObject(name, &container).AddComponent<engine::Image>();
      image.SetEnabled(false);
      return &image;
    };
    view.imgBody = layer("Cuerpo");
    view.imgFace = layer("Cara");
    view.imgClothes = layer("Traje");
    view.imgHair = layer("Pelo");
    view.imgBeard = layer("Barba");
    view.imgGlasses = layer("Gafas");
    view.imgHat = layer("Gorro");
    engine::GameObject& animated = world->CreateObject("CaraAnimada", &container);
    view.faceAnimator = &animated.AddComponent<engine::Animator>();
    view.imgAnimatedEyes = &world->CreateObject("Ojos", &animated).AddComponent<engine::Image>();
    view.txtName = &world->CreateObject("Nombre", &root).AddComponent<engine::Text>();
    view.connectedToSchoolIcon = &world->CreateObject("IconoEscuela", &root);
    view.dontShowSurname = dontShowSurname;
    // Set before the view's first frame. A test that clears it again makes the view fall back on
    // the player manager's face data.
    view.facialAnimationsInfo = Faces();
    return view;
  }

  // Runs frames until every layer picture asked for has arrived and been drawn.
  bool Settle(UserAvatarController& view) {
    // The list may still be empty before a frame has run, and all_of is true for an empty list, so
    // without this step the wait could end before a picture was asked for.
    world->Step();
    // A load that failed counts as done too, so Settle also succeeds for the beard whose picture
    // is missing.
    const bool arrived = StepUntil(*world, [&] {
      return std::all_of(view.listAssetsLoaded.begin(), view.listAssetsLoaded.end(),
                         [](const Tavol_Assets::AssetInfo& info) { return info.operationHandle.IsDone(); });
    });
    world->RunFrames(2);
    return arrived;
  }

  // What each layer shows: the picture's key when enabled, "-" when disabled.
  std::map<std::string, std::string> Layers(UserAvatarController& view) {
    std::map<std::string, std::string> shown;
    for (engine::Image* image :
         {view.imgBody.get(), view.imgFace.get(), view.imgClothes.get(), view.imgHair.get(),
          view.imgBeard.get(), view.imgGlasses.get(), view.imgHat.get()}) {
      // An enabled layer without a sprite gets its own mark, so it cannot pass for a hidden layer
      // or for a drawn one.
      shown[image->gameObject().name()] =
          image->enabled() ? (image->sprite ? image->sprite->name : "(sin imagen)") : "-";
    }
    return shown;
  }

  std::shared_ptr<const AvatarItem_SO> LoadItem(const std::string& id) {
    engine::AsyncOperationHandle handle = catalogue->LoadAssetAsync(id);
    EXPECT_TRUE(StepUntil(*world, [&] { return handle.IsDone(); }));
    // The handle is held until the fixture goes, so the item's load is still referenced while a
    // view works with it.
    loadedItems.push_back(handle);
    return Tavol_Content::DefinitionOf<AvatarItem_SO>(handle);
  }

  // Sorted, so that the expected lists can be alphabetical and do not depend on the order in which
  // the items were stored. The pointers must not be null.
  static std::vector<std::string> Ids(const std::vector<std::shared_ptr<const AvatarItem_SO>>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item->id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  engine::LogCapture logs;
  // Declared before source, whose path is made from it.
  testsupport::TempDir dir;
  testsupport::TestCatalogue source;
  // Declared before the catalogue, so the world exists first and, even without TearDown, would be
  // destroyed after it.
  std::unique_ptr<engine::World> world = std::make_unique<engine::World>(engine::WorldOptions{{}, 11});
  std::unique_ptr<engine::AssetCatalogue> catalogue;
  StorageManager* storage = nullptr;
  UserManager* users = nullptr;
  engine::EventConnection changes;
  // Notifications received from the player manager. StartUsers leaves it at 1, so the first later
  // change makes it 2.
  int infoChanges = 0;
  std::vector<engine::AsyncOperationHandle> loadedItems;
};

TEST_F(UserAvatarTest, StartUpLoadsTheSelectedPlayerAndTheItemsItWears) {
  UserManager& manager = StartUsers();
  EXPECT_EQ(manager.Info.Id, 1);
  EXPECT_EQ(manager.Info.Name, "Luna");
  EXPECT_EQ(manager.Info.Surname, "Soler");
  EXPECT_FALSE(manager.Info.LeftHanded);
  EXPECT_FALSE(manager.Info.ConnectedToSchool);
  EXPECT_EQ(manager.Info.IdAtServer, "");
  EXPECT_EQ(Ids(manager.Info.ListCostumeItemsInfo),
            (std::vector<std::string>{"item_cara_sonriente", "item_cuerpo_claro", "item_gorro_corona",
                                      "item_pelo_corto_castano"}));
  EXPECT_EQ(infoChanges, 1);
  // The face data is a load of its own that can arrive after the manager counts as initialised, so
  // it is waited for separately.
  ASSERT_TRUE(StepUntil(*world, [&] { return manager.facialAnimationsData != nullptr; }));
  // Two entries for five assets: the four worn items share one entry and the face data has the
  // other.
  ASSERT_EQ(manager.listAssetsLoaded.size(), 2U) << "the worn items and the face data, registered";
  EXPECT_TRUE(manager.listAssetsLoaded[0].CanBeReleased());
}

TEST_F(UserAvatarTest, WithoutItsOwnCatalogueThePlayerManagerUsesTheAssetManagers) {
  Storage();
  {
    // The asset manager opens the catalogue and teaches it the content definitions.
    engine::World::BuildScope scope(*world);
    auto& assets = world->CreateObject("AssetsManager").AddComponent<Tavol_Assets::AssetsManager>();
    assets.location = source.folder().string();
    assets.cacheFolder = dir / "cache";
    // The manager's own catalogue pointer is left null here, which makes it use the asset
    // manager's. Both start in the same scope, so start-up also includes waiting for that
    // catalogue to open.
    users = &world->CreateObject("UserManager").AddComponent<UserManager>();
  }
  ASSERT_TRUE(StepUntil(*world, [] { return UserManager::IsInitialized(); }));
  EXPECT_EQ(users->Catalogue(), Tavol_Assets::AssetsManager::Instance()->Catalogue());
  EXPECT_EQ(Ids(users->Info.ListCostumeItemsInfo),
            (std::vector<std::string>{"item_cara_sonriente", "item_cuerpo_claro", "item_gorro_corona",
                                      "item_pelo_corto_castano"}));
  ASSERT_TRUE(StepUntil(*world, [&] { return users->facialAnimationsData != nullptr; }));
}

TEST_F(UserAvatarTest, WornItemsTheCatalogueDoesNotKnowAreLeftOutAndStartUpGoesOn) {
  // The selection changes before the player manager exists, so it is read as part of start-up and
  // infoChanges still ends at 1. Of the three worn ids, item_desconocido is dropped and two
  // remain.
  Storage().ChangeCurrentUser(3);
  UserManager& manager = StartUsers();
  EXPECT_EQ(manager.Info.Name, "Nora");
  EXPECT_EQ(Ids(manager.Info.ListCostumeItemsInfo),
            (std::vector<std::string>{"item_cara_sonriente", "item_cuerpo_claro"}));
  EXPECT_EQ(infoChanges, 1);
}

TEST_F(UserAvatarTest, APlayerWithoutReadableRecordKeepsItsIdAndStartUpGoesOn) {
  // The selected player is read through the items it wears: a player wearing nothing gives no record.
  Storage().databaseManager().SaveEquippedCostumeItems(1, {});
  UserManager& manager = StartUsers();
  EXPECT_TRUE(UserManager::IsInitialized());
  // The id comes from the selection rather than from the record, so it is kept while name and
  // items stay empty; listeners are still told once.
  EXPECT_EQ(manager.Info.Id, 1);
  EXPECT_EQ(manager.Info.Name, "");
  EXPECT_TRUE(manager.Info.ListCostumeItemsInfo.empty());
  EXPECT_TRUE(
      logs.Contains(engine::LogLevel::Warning, "ATENCION: No se ha podido leer el jugador seleccionado"));
  EXPECT_EQ(infoChanges, 1);
}

TEST_F(UserAvatarTest, WithoutACatalogueThePlayerGoesOnWithoutItems) {
  // This world has no asset manager either, so there is no catalogue to fall back on. The record
  // comes from storage and is read as usual.
  UserManager& manager = StartUsers(false);
  EXPECT_EQ(manager.Info.Name, "Luna");
  EXPECT_TRUE(manager.Info.ListCostumeItemsInfo.empty());
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Error,
                            "[UserManager] ERROR: No hay catálogo para cargar los elementos del avatar: "));
}

TEST_F(UserAvatarTest, AnAnswerThatNeverComesDoesNotHoldStartUp) {
  Storage();
  // A catalogue whose server holds its answer back stays opening: its loads do not finish.
  std::atomic<bool> answer{false};
  testsupport::TestHttpServer server;
  server.SetHandler("", "/*", [&answer](const testsupport::RecordedRequest&) {
    // Holds the answer until the test sets the flag, but for no more than about 2000 times 5 ms,
    // or 10 s, so the handler ends even if the test stops early.
    for (int i = 0; i < 2000 && !answer; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return testsupport::TestHttpResponse::Json("{}", 404);
  });
  engine::AssetCatalogue::Options options;
  options.location = server.BaseUrl();
  options.cacheFolder = dir / "cache";
  // Far longer than the test runs, so the request does not time out and the player manager's own
  // limit is what ends the wait.
  options.fetch.requestTimeoutSeconds = 3600;
  catalogue = std::make_unique<engine::AssetCatalogue>(*world, options);
  {
    engine::World::BuildScope scope(*world);
    users = &world->CreateObject("UserManager").AddComponent<UserManager>();
    users->catalogue = catalogue.get();
  }
  // Half a second short of the limit the manager must still be waiting; the next second takes the
  // clock half a second past it.
  world->RunFor(UserManager::kCostumeItemsLoadTimeout - 0.5);
  EXPECT_FALSE(UserManager::IsInitialized());
  world->RunFor(1.0);
  EXPECT_TRUE(UserManager::IsInitialized());
  EXPECT_EQ(users->Info.Name, "Luna");
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "[UserManager] ERROR: No han llegado a tiempo"));
  // Let the server answer, and the catalogue give up, before it goes.
  answer = true;
  EXPECT_TRUE(
      StepUntil(*world, [&] { return catalogue->state() != engine::AssetCatalogue::State::Opening; }));
  // Done here and not left to TearDown, because the server is a local of this test and would be
  // gone by then.
  catalogue.reset();
}

TEST_F(UserAvatarTest, TheAvatarIsDrawnFromTheWornItemsAndShownWhenAllPartsAreIn) {
  StartUsers();
  UserAvatarController& view = Avatar();
  // Avatar does not fill in parentContainer, so the view has already found it by itself, and has
  // shrunk it to zero.
  engine::GameObject& container = *view.parentContainer.get();
  EXPECT_EQ(container.rect().localScale.x, 0.0f) << "invisible until drawn";
  ASSERT_TRUE(Settle(view));
  // Luna wears a body, a face, hair and a hat, which makes four.
  EXPECT_EQ(view.numAvatarItemsLoaded, 4);
  world->RunFor(0.1);
  EXPECT_NEAR(container.rect().localScale.x, 0.8f, 1e-4) << "grown back to the scene's scale";
  EXPECT_EQ(Layers(view), (std::map<std::string, std::string>{{"Cuerpo", "avatar/cuerpo_claro"},
                                                              {"Cara", "avatar/cara_sonriente"},
                                                              {"Traje", "-"},
                                                              {"Pelo", "avatar/pelo_corto_castano"},
                                                              {"Barba", "-"},
                                                              {"Gafas", "-"},
                                                              {"Gorro", "avatar/gorro_corona"}}));
  EXPECT_EQ(view.txtName->text(), "Luna Soler");
  // item_cara_sonriente is not listed in the face data, so the view keeps the plain face layer.
  EXPECT_FALSE(view.faceAnimator->gameObject().activeSelf()) << "the smiling face is not animated";
  EXPECT_TRUE(view.imgFace->gameObject().activeSelf());
}

TEST_F(UserAvatarTest, AReloadForAnotherPlayerHidesThePartsItDoesNotWear) {
  StartUsers();
  UserAvatarController& view = Avatar();
  ASSERT_TRUE(Settle(view));

  Storage().ChangeCurrentUser(2);
  // Waiting for the second notification comes before Settle: until then the view's list holds the
  // first player's finished loads, and Settle could return with the old picture still showing.
  ASSERT_TRUE(StepUntil(*world, [&] { return infoChanges == 2; }));
  ASSERT_TRUE(Settle(view));
  EXPECT_EQ(users->Info.Name, "Pablo");
  EXPECT_TRUE(users->Info.LeftHanded);
  EXPECT_EQ(view.txtName->text(), "Pablo ") << "name, one space, empty surname";
  // The face layer is left out of the checks, since Pablo wears the animated face, which is not
  // drawn there.
  const auto layers = Layers(view);
  EXPECT_EQ(layers.at("Cuerpo"), "avatar/cuerpo_oscuro");
  EXPECT_EQ(layers.at("Pelo"), "-");
  EXPECT_EQ(layers.at("Gorro"), "-");
  EXPECT_EQ(layers.at("Traje"), "-");
  EXPECT_EQ(layers.at("Barba"), "-");
  EXPECT_EQ(layers.at("Gafas"), "-");
  std::vector<std::string> worn = view.GetCurrentCostumeItemsIds();
  std::sort(worn.begin(), worn.end());
  EXPECT_EQ(worn, (std::vector<std::string>{"item_cara_guinyo", "item_cuerpo_oscuro"}));
}

TEST_F(UserAvatarTest, AnExtraItemIsWornButDrawsNothing) {
  StartUsers();
  UserAvatarController& view = Avatar();
  ASSERT_TRUE(Settle(view));
  // Taken before the change, so the whole set of layers can be compared and not just one.
  const auto before = Layers(view);
  view.SetAvatarPart(LoadItem("item_extra_perrito"), true);
  ASSERT_TRUE(Settle(view));
  EXPECT_EQ(Layers(view), before);
  const std::vector<std::string> worn = view.GetCurrentCostumeItemsIds();
  EXPECT_NE(std::find(worn.begin(), worn.end(), "item_extra_perrito"), worn.end());

  // Taking a part off removes its item from the worn ids. For hair the layer is hidden as well;
  // for the face the picture stays.
  view.DisableAvatarPart(AvatarPart::Extra);
  view.DisableAvatarPart(AvatarPart::Pelo);
  view.DisableAvatarPart(AvatarPart::Cara);
  // Compared without sorting, so body before hat is part of what is expected.
  EXPECT_EQ(view.GetCurrentCostumeItemsIds(),
            (std::vector<std::string>{"item_cuerpo_claro", "item_gorro_corona"}));
  EXPECT_EQ(Layers(view).at("Pelo"), "-");
  EXPECT_EQ(Layers(view).at("Cara"), "avatar/cara_sonriente") << "only the map entry of the face goes";
}

TEST_F(UserAvatarTest, PuttingAnItemOnReplacesThePartAndPopsItIn) {
  StartUsers();
  UserAvatarController& view = Avatar();
  ASSERT_TRUE(Settle(view));
  view.SetAvatarPart(LoadItem("item_gafas_sol"), true);
  // Luna already wears this hair. Putting it on again must neither add a second entry nor blank
  // the layer.
  view.SetAvatarPart(LoadItem("item_pelo_corto_castano"), true);
  ASSERT_TRUE(Settle(view));
  EXPECT_EQ(Layers(view).at("Gafas"), "avatar/gafas_sol");
  engine::GameObject& glasses = view.imgGlasses->gameObject();
  // Gives the pop time to finish; checked sooner, the scale could still be on its way to 1.
  world->RunFor(0.3);
  EXPECT_NEAR(glasses.rect().localScale.x, 1.0f, 1e-4) << "the pop ends at full size";
  const std::vector<std::string> worn = view.GetCurrentCostumeItemsIds();
  EXPECT_EQ(std::count(worn.begin(), worn.end(), "item_pelo_corto_castano"), 1);
  EXPECT_EQ(Layers(view).at("Pelo"), "avatar/pelo_corto_castano") << "the same item put on again";

  // A picture that cannot be loaded leaves the layer as it was and is logged.
  view.SetAvatarPart(LoadItem("item_barba_pirata"), true);
  ASSERT_TRUE(Settle(view));
  EXPECT_EQ(Layers(view).at("Barba"), "-");
  EXPECT_TRUE(
      logs.Contains(engine::LogLevel::Error,
                    "[UserAvatarController] ERROR: No se ha podido cargar la imagen del elemento de avatar: "
                    "item_barba_pirata"));
}

TEST_F(UserAvatarTest, AnAnimatedFaceReplacesThePlainFaceAndAnimatesOnSchedule) {
  StartUsers();
  UserAvatarController& view = Avatar();
  ASSERT_TRUE(Settle(view));
  engine::Animator& animator = *view.faceAnimator.get();

  view.SetAvatarPart(LoadItem("item_cara_guinyo"), true);
  // The animated face appears some frames after the item is set, so the schedule is measured from
  // the moment it becomes active.
  ASSERT_TRUE(StepUntil(*world, [&] { return animator.gameObject().activeSelf(); }));
  const double start = world->clock().time();
  EXPECT_FALSE(view.imgFace->gameObject().activeSelf());
  EXPECT_TRUE(animator.GetBool("EsChico"));
  EXPECT_EQ(view.imgAnimatedEyes->color, (engine::Color{0.2f, 0.4f, 0.9f, 1.0f}));

  // Long enough for triggers at 2, 22 and 42 s and short of the next one, due at 62 s.
  world->RunFor(45.0);
  std::vector<double> times;
  // Which of the face's two triggers fires is left open, so their times are pooled. ChicoBizquea
  // and ChicaGuinyo are not in the face's list; had one of them fired, the total would exceed
  // three.
  for (const char* trigger : {"ChicoGuinyo", "ChicoSilba", "ChicoBizquea", "ChicaGuinyo"}) {
    for (double t : animator.TriggerTimes(trigger)) times.push_back(t - start);
  }
  std::sort(times.begin(), times.end());
  ASSERT_EQ(times.size(), 3U) << "after 2 s, then every 20 s";
  EXPECT_NEAR(times[0], 2.0, 0.05);
  EXPECT_NEAR(times[1], 22.0, 0.05);
  EXPECT_NEAR(times[2], 42.0, 0.05);
  EXPECT_TRUE(animator.TriggerTimes("ChicoBizquea").empty()) << "only the face's own triggers";

  // Back to a plain face: the animated face goes, and the running schedule fires nothing more.
  view.SetAvatarPart(LoadItem("item_cara_sonriente"), true);
  // The change back also takes some frames, so the test waits for it before looking at the layers.
  ASSERT_TRUE(StepUntil(*world, [&] { return !animator.gameObject().activeSelf(); }));
  EXPECT_TRUE(view.imgFace->gameObject().activeSelf());
  EXPECT_EQ(Layers(view).at("Cara"), "avatar/cara_sonriente");
}

struct NameCase {
  bool dontShowSurname;
  const char* surname;
  const char* shown;
};

TEST_F(UserAvatarTest, TheNameLabel) {
  StartUsers();
  // The label is name, space and surname, or the name alone when the surname is turned off. An
  // empty surname therefore still leaves the space: Luna with an empty surname gives "Luna ",
  // while dontShowSurname gives "Luna".
  for (const NameCase& c : {NameCase{false, "Soler", "Luna Soler"}, NameCase{true, "Soler", "Luna"},
                            NameCase{false, "", "Luna "}, NameCase{true, "", "Luna"}}) {
    // Changed directly in the manager's info, with no notification, so each case builds a new view
    // that reads the value when it starts.
    users->Info.Surname = c.surname;
    UserAvatarController& view = Avatar(c.dontShowSurname);
    world->Step();
    EXPECT_EQ(view.txtName->text(), c.shown);
  }
}

TEST_F(UserAvatarTest, TheSchoolIconShowsOnlyWhileConnectedToASchool) {
  StartUsers();
  UserAvatarController& view = Avatar();
  world->Step();
  auto& app = *Tavol_Utils::AppManager::Instance();
  using Tavol_Utils::AppConnectionType;
  // The connected state comes first, so the other two show the icon being switched off again and
  // not merely staying off.
  for (AppConnectionType type : {AppConnectionType::CONNECTED_TO_SCHOOL, AppConnectionType::NO_CONNECTION,
                                 AppConnectionType::REGISTERED_WITH_PARENTS}) {
    app.ConnectionType = type;
    // Assigning the connection type is followed by an explicit call, which makes the view compare
    // it again.
    view.SetConnectedToSchoolIcon();
    EXPECT_EQ(view.connectedToSchoolIcon->activeSelf(), type == AppConnectionType::CONNECTED_TO_SCHOOL);
  }
  // Back in the state that shows the icon, so the ignore flag is the one reason left for hiding
  // it.
  app.ConnectionType = AppConnectionType::CONNECTED_TO_SCHOOL;
  view.ignoreConnectedToSchoolIcon = true;
  view.SetConnectedToSchoolIcon();
  EXPECT_FALSE(view.connectedToSchoolIcon->activeSelf());
}

TEST_F(UserAvatarTest, TheCostumeScreensEditChangesThePlayerInMemoryOnly) {
  StartUsers();
  UserAvatarController& view = Avatar();
  ASSERT_TRUE(Settle(view));
  // The list replaces the whole outfit: hair and hat are not in it, so they come off along with
  // the old body and face.
  users->UpdateCurrentUserInfo("Lunita", "S.", true,
                               {LoadItem("item_cuerpo_oscuro"), LoadItem("item_traje_pirata")});
  // No frame runs between the call and this check, so listeners are told before
  // UpdateCurrentUserInfo returns.
  EXPECT_EQ(infoChanges, 2);
  ASSERT_TRUE(Settle(view));
  EXPECT_EQ(view.txtName->text(), "Lunita S.");
  EXPECT_EQ(Layers(view).at("Traje"), "avatar/traje_pirata");
  EXPECT_EQ(Layers(view).at("Pelo"), "-");
  // Read back from storage, which still holds the name from the defaults.
  EXPECT_EQ(Storage().GetCurrentUserInfo()->name, "Luna") << "nothing written";

  // A disabled view no longer follows the player, and says its pictures stay loaded.
  view.gameObject().SetActive(false);
  EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning, "ATENCIÓN: No estamos liberando los sprites"));
  // The manager takes the new name, but the label keeps the old one because the inactive view is
  // no longer listening.
  users->UpdateCurrentUserInfo("Otra", "", false, {});
  EXPECT_EQ(view.txtName->text(), "Lunita S.");
}

TEST_F(UserAvatarTest, ViewsWithoutTheirOwnFaceDataUseTheCataloguesAnimatedFaces) {
  StartUsers();
  // The catalogue's face data has to be there before the view needs it, as the view has none of
  // its own in this test.
  ASSERT_TRUE(StepUntil(*world, [&] { return users->facialAnimationsData != nullptr; }));
  UserAvatarController& view = Avatar();
  view.facialAnimationsInfo = nullptr;
  ASSERT_TRUE(Settle(view));
  engine::Animator& animator = *view.faceAnimator.get();
  view.SetAvatarPart(LoadItem("item_cara_guinyo"), true);
  ASSERT_TRUE(StepUntil(*world, [&] { return animator.gameObject().activeSelf(); }));
  // The catalogue's entry has isMaleFace false, while the data from Faces would have set this to
  // true.
  EXPECT_FALSE(animator.GetBool("EsChico"));
  // Covers the first trigger at 2 s and stops well before the second at 22 s. The catalogue lists
  // a single trigger for this face, so which one fires is certain.
  world->RunFor(2.5);
  EXPECT_EQ(animator.TriggerTimes("ChicaGuinyo").size(), 1U);
}

// The avatar a screen builds: its animated face plays each of the six gestures once and comes back to the
// resting face; the eye colour reaches both eyes and the girl's face has eyelashes.
TEST_F(UserAvatarTest, TheBuiltAvatarsFacePlaysEveryGestureAndComesBackToRest) {
  engine::GameObject* root = nullptr;
  {
    engine::World::BuildScope scope(*world);
    root = &world->CreateObject("Pantalla");
  }
  // The view comes from the function the screens use, so its layers, face parts and animator are
  // the real ones and not those put together by Avatar.
  UserAvatarController& view = Tavol_User::AvatarNode(root, "AvatarView", Tavol_Utils::kit::Stretch());
  ASSERT_NE(view.faceAnimator.get(), nullptr);
  ASSERT_NE(view.imgAnimatedEyes.get(), nullptr);
  engine::Animator& animator = *view.faceAnimator.get();
  engine::GameObject& face = animator.gameObject();
  auto part = [&face](const char* name) { return face.FindChild(name); };
  ASSERT_NE(part("OjoDerecho"), nullptr);
  // No storage and no player manager run here, so nothing picks a face; the test switches it on
  // and sets gender and eye colour by hand.
  face.SetActive(true);
  animator.SetBool("EsChico", false);
  view.imgAnimatedEyes->color = engine::Color{0.2f, 0.4f, 0.9f, 1.0f};
  // Frames are needed for the animator to reach its resting state and for the colour set on
  // imgAnimatedEyes to show on OjoDerecho.
  world->RunFrames(2);
  EXPECT_EQ(animator.currentState(), "Reposo");
  EXPECT_EQ(part("OjoDerecho")->GetComponent<engine::Image>()->color,
            (engine::Color{0.2f, 0.4f, 0.9f, 1.0f}));
  EXPECT_TRUE(part("Pestanas")->activeSelf());
  EXPECT_FALSE(part("Silbido")->activeSelf());

  // Six triggers lead to three states: the Chico and Chica forms of a gesture share one. All of
  // them run with EsChico false, so the state depends on the trigger and not on the face's gender.
  const struct {
    const char* trigger;
    const char* state;
    // Seconds to run after the trigger's first frame before gestureShows is asked, a moment inside
    // the gesture.
    double middle;
    std::function<bool()> gestureShows;
  } cases[] = {
      {"ChicoGuinyo", "Guinyo", 0.3, [&] { return part("OjoDerecho")->rect().localScale.y < 0.2f; }},
      {"ChicaGuinyo", "Guinyo", 0.3, [&] { return part("OjoDerecho")->rect().localScale.y < 0.2f; }},
      {"ChicoBizquea", "Bizquea", 0.5,
       [&] {
         // Crossed eyes move towards each other: the left one goes more than 5 to positive x and
         // the right one more than 5 to negative x, from a rest position of 0.
         return part("OjoIzquierdo")->rect().anchoredPosition.x > 5 &&
                part("OjoDerecho")->rect().anchoredPosition.x < -5;
       }},
      {"ChicaBizquea", "Bizquea", 0.5, [&] { return part("OjoIzquierdo")->rect().anchoredPosition.x > 5; }},
      {"ChicoSilba", "Silba", 0.8,
       [&] { return part("Silbido")->activeSelf() && !part("Boca")->activeSelf(); }},
      {"ChicaSilba", "Silba", 0.8,
       [&] { return part("Silbido")->activeSelf() && !part("Boca")->activeSelf(); }},
  };
  for (const auto& gesture : cases) {
    SCOPED_TRACE(gesture.trigger);
    animator.SetTrigger(gesture.trigger);
    // One frame is enough for the trigger to take the animator out of its resting state.
    world->RunFrames(1);
    EXPECT_EQ(animator.currentState(), gesture.state);
    world->RunFor(gesture.middle);
    EXPECT_TRUE(gesture.gestureShows());
    // Lets the gesture run out. For Silba this ends about 2.8 s after the trigger, and the
    // animator must have returned by itself.
    world->RunFor(2.0);
    EXPECT_EQ(animator.currentState(), "Reposo");
    // The rest pose has to be restored exactly, not nearly, or one gesture would leave traces in
    // the next case.
    EXPECT_EQ(part("OjoDerecho")->rect().localScale.y, 1.0f);
    EXPECT_EQ(part("OjoIzquierdo")->rect().anchoredPosition.x, 0.0f);
    EXPECT_TRUE(part("Boca")->activeSelf());
    EXPECT_FALSE(part("Silbido")->activeSelf());
  }

  // Changing the value is enough: the eyelashes follow it on the next frame, without a trigger and
  // without leaving the resting state.
  animator.SetBool("EsChico", true);
  world->RunFrames(1);
  EXPECT_FALSE(part("Pestanas")->activeSelf()) << "the boy's face has no eyelashes";
}

}  // namespace
