/*
 * Builds a complete viewer environment inside a temporary folder and drives it the way a player
 * would, so tests need no real content or saved data. Slots are first described to an in-memory
 * catalogue, then a start call writes that catalogue, creates the managers and opens the viewer
 * screen; slots must therefore be added before starting. After that, a test steps the world's
 * clock, answers cards through their own controls and reads the result from the screen or from
 * storage. The managers are singletons reached through static calls, which is why they are reset
 * both before and after a test.
 */
#include "app/viewer/tests/ViewerTestWorld.h"
#include "app/robot/RobotManager.h"
#include "app/viewer/robot/VisorFichasRobot_SC.h"

#include <nlohmann/json.hpp>

#include <chrono>

#include "app/content/ContentDefinitions.h"
#include "app/content/FichaSelectionWithButtons_SO.h"
#include "app/content/FichaSelectionWithImages_SO.h"
#include "app/content/FichaTest_SO.h"
#include "app/content/FichaVerbForms_SO.h"
#include "app/core/AppManager.h"
#include "app/core/LanguageManager.h"
#include "app/core/SceneLoadManager.h"
#include "app/storage/StorageManager.h"
#include "app/viewer/VisorFichasScene.h"
#include "app/viewer/VisorFichasTesting_SC.h"
#include "app/viewer/VisorFichas_SC.h"
#include "app/viewer/VisorFichas_UI.h"
#include "app/viewer/buttons/FichaSelectionWithButtonsController.h"
#include "app/viewer/buttons/SelectionButtonItemController.h"
#include "app/viewer/framework/FichaViewController.h"
#include "app/viewer/images/FichaSelectionWithImagesController.h"
#include "app/viewer/images/SelectionImageItemController.h"
#include "app/viewer/test/BtnAnswerController.h"
#include "app/viewer/test/BtnKeypadController.h"
#include "app/viewer/test/FichaTestController.h"
#include "app/viewer/test/KeypadController.h"
#include "app/viewer/verbs/FichaVerbFormsController.h"
#include "app/viewer/verbs/FichaVerbFormsUIController.h"
#include "app/viewer/verbs/VerbOptionController.h"
#include "engine/assets/AssetCatalogue.h"

namespace Tavol_Visores::testing_viewer {

using nlohmann::json;

namespace {
// The fixed seed keeps random choices made from the world repeatable between runs.
engine::WorldOptions Options(const std::filesystem::path& folder) {
  engine::WorldOptions options;
  options.dataFolder = folder / "data";
  options.randomSeed = 1234;
  return options;
}
}  // namespace

// The header declares `dir`, `world` and `catalogue` in that order, and members are initialised in
// declaration order, so the temporary folder exists before the other two take paths from it.
// Moving `dir` below them would break this. The resets clear what an earlier test in the same
// process may have left behind. The sprites, sounds and prize added here are the ones that
// AddSlot's cards and default prize list refer to.
ViewerTestWorld::ViewerTestWorld() : world(Options(dir.path())), catalogue(dir.path() / "catalogue") {
  Tavol_Utils::AppManager::ResetForTests();
  Tavol_Storage::StorageManager::ResetForTests();
  Tavol_Utils::SceneLoadManager::ResetForTests();
  Tavol_Language::LanguageManager::ResetForTests();
  Tavol_Robot::RobotManager::ResetForTests();
  catalogue.AddSprite("pictures/test", {"FREEMIUM"}, 8, 8);
  catalogue.AddSprite("avatar/gorro_test", {"PRELOAD"}, 8, 8);
  catalogue.AddWav("narration/enunciado", {"FREEMIUM"}, 0.6);
  catalogue.AddWav("narration/planteamiento", {"FREEMIUM"}, 0.8);
  catalogue.AddWav("narration/item", {"FREEMIUM"}, 0.4);
  // The prize item is marked as not available from the start, and the default users own just
  // "cara_01", so finding it among a player's costumes shows that the session gave it.
  json item = {{"id", "item_gorro_test"},
               {"disponibleDeInicio", false},
               {"categoriaAvatarItem", "Gorro"},
               {"assetReferenceForImage", "avatar/gorro_test"},
               {"assetReferenceForButton", nullptr},
               {"nombreRegalo", "Gorro"},
               {"categoriaParaRegalo", "AvatarItem"},
               {"assetReferenceForPrize", nullptr}};
  catalogue.AddDefinition("item_gorro_test", "AvatarItem_SO", {"PRELOAD"}, item.dump());
}

// The body of a destructor runs before the members are destroyed, so the singletons are reset
// while the world and the temporary folder still exist.
ViewerTestWorld::~ViewerTestWorld() {
  Tavol_Language::LanguageManager::ResetForTests();
  Tavol_Utils::AppManager::ResetForTests();
  Tavol_Storage::StorageManager::ResetForTests();
  Tavol_Utils::SceneLoadManager::ResetForTests();
  Tavol_Robot::RobotManager::ResetForTests();
}

// Generates the card definitions and then the slot that lists them. Card ids come from the slot id
// and the index, so "slot_a" with three cards gives "slot_a_f0", "slot_a_f1" and "slot_a_f2", and
// two slots with different ids do not share these cards. `kinds` must not be empty when `cards` is
// above zero, because the index is taken modulo its size.
void ViewerTestWorld::AddSlot(const std::string& id, const std::vector<CardSpec>& kinds, int cards,
                              int numFichasAResolver, int numComodines, std::vector<std::string> prizes,
                              std::vector<std::string> alsoListed) {
  json ids = json::array();
  for (int i = 0; i < cards; ++i) {
    // With two kinds and five cards the kinds used are 0, 1, 0, 1, 0.
    const CardSpec& spec = kinds[static_cast<std::size_t>(i) % kinds.size()];
    const std::string cardId = id + "_f" + std::to_string(i);
    ids.push_back(cardId);
    json card = {{"id", cardId},
                 {"idSlot", id},
                 {"enunciado", "Enunciado " + std::to_string(i)},
                 {"textoPlanteamiento", "Planteamiento " + std::to_string(i)},
                 {"locucionEnunciadoSlot", spec.narration ? json("narration/enunciado") : json(nullptr)},
                 {"locucionPlanteamiento", spec.narration ? json("narration/planteamiento") : json(nullptr)}};
    std::string type;
    if (spec.kind == "buttons") {
      type = "FichaSelectionWithButtons_SO";
      card["tipo"] = "SELECCION_CON_BOTONES";
      card["imagen"] = "pictures/test";
      // The ids "b" and "B" differ in case alone, so the right button is found only by a
      // case-sensitive comparison; "B" counts as a wrong answer.
      card["listButtons"] = json::array({{{"id", "a"}, {"texto", "baca"}},
                                         {{"id", "b"}, {"texto", "vaca"}},
                                         {{"id", "B"}, {"texto", "VACA"}}});
      card["idItemCorrecto"] = "b";
    } else if (spec.kind == "images") {
      type = "FichaSelectionWithImages_SO";
      card["tipo"] = "SELECCION_CON_IMAGENES";
      json items = json::array();
      for (const char* itemId : {"1", "2", "3"}) {
        items.push_back({{"id", itemId},
                         {"imagen", "pictures/test"},
                         {"locucionItem", spec.narration ? json("narration/item") : json(nullptr)},
                         {"palabraVisibleInicio", std::string("_") + itemId},
                         {"palabraVisibleFin", std::string("fin") + itemId}});
      }
      card["listSeleccionItems"] = items;
      card["idItemCorrecto"] = "2";
    } else if (spec.kind == "test" || spec.kind == "numeric") {
      type = "FichaTest_SO";
      card["tipo"] = "TEST_BOTONERA";
      card["imagenCentral"] = "pictures/test";
      card["palabraClaveInicial"] = "_ueso";
      card["palabraClaveFinal"] = "queso";
      card["textoPlanteamientoFinal"] = "";
      if (spec.kind == "numeric") {
        // A numeric card has no answer buttons of its own. Its right answer is a digit written as
        // text, which Answer turns into a number to find the key.
        card["botoneraNumerica"] = true;
        card["botones"] = json::array();
        card["idRespuestaCorrecta"] = "7";
      } else {
        card["botoneraNumerica"] = false;
        card["botones"] =
            json::array({{{"id", "q"}, {"textoRespuesta", "qu"}}, {{"id", "k"}, {"textoRespuesta", "k"}}});
        card["idRespuestaCorrecta"] = "q";
      }
    } else {
      // Whatever kind was not matched above becomes a verb card, and anything other than "verbsV"
      // is laid out horizontally. A new kind therefore needs its own branch before this one.
      type = "FichaVerbForms_SO";
      card["tipo"] = spec.kind == "verbsV" ? "VERBOS_VERTICAL" : "VERBOS_HORIZONTAL";
      json options = json::array();
      for (int o = 0; o < 3; ++o) {
        // The three options share the same buttons and the same right id, 2 ("cantas"), leaving
        // ids 1 and 3 as wrong choices.
        options.push_back({{"title", "persona " + std::to_string(o)},
                           {"idBotonCorrecto", 2},
                           {"listaBotones", json::array({{{"title", "canto"}, {"id", 1}},
                                                         {{"title", "cantas"}, {"id", 2}},
                                                         {{"title", "canta"}, {"id", 3}}})}});
      }
      card["listaOpciones"] = options;
    }
    catalogue.AddDefinition(cardId, type, {"FREEMIUM"}, card.dump());
  }
  // These ids are appended to the slot's list without a definition being created for them, so the
  // slot can list more cards than `cards` says.
  for (const std::string& other : alsoListed) ids.push_back(other);
  json slot = {{"id", id},
               {"numero", 1},
               {"curso", 1},
               {"nombre", "Slot de prueba"},
               {"categoria", "ORTOGRAFIA"},
               {"subCategoria", ""},
               {"idSlotRefuerzo", id},
               {"icono", nullptr},
               {"textoAyuda", "Ayuda del slot"},
               {"NumFichasAResolver", numFichasAResolver},
               {"idFichasEnEsteSlot", ids},
               {"numComodines", numComodines},
               {"blocked", false},
               {"listaRegalos", prizes}};
  catalogue.AddDefinition(id, "Slot_SO", {"FREEMIUM", "PRIMERO"}, slot.dump());
}

// The slot and the mode are set after the managers exist, since AppManager has no instance to set
// before that, and before Reopen builds the screen, so the viewer finds both from its first step.
void ViewerTestWorld::Start(const std::string& id, bool leftHanded) {
  slotId = id;
  StartManagers(leftHanded);
  auto* app = Tavol_Utils::AppManager::Instance();
  app->CurrentSlotId = id;
  app->Mode = Tavol_Utils::AppMode::Standard;
  Reopen();
}

// Needs no slot id: neither `slotId` nor the application's current slot is set here, and the
// player is right-handed. The robot manager is added once the asset catalogue has finished
// opening, and the mode changes to robot before the screen is built.
void ViewerTestWorld::StartRobot(int cardsPerSession,
                                 std::vector<std::shared_ptr<const Tavol_Robot::RobotLevel_SO>> levels) {
  StartManagers(false);
  {
    engine::World::BuildScope scope(world);
    engine::GameObject& object = world.CreateObject("RobotManager");
    world.DontDestroyOnLoad(object);
    auto& robot = object.AddComponent<Tavol_Robot::RobotManager>();
    // Both fields are filled in before the first step that RunUntil takes, so the manager does not
    // run a step with an empty level list.
    robot.numExercisesForSession = cardsPerSession;
    robot.listRobotLevels = std::move(levels);
  }
  RunUntil([] { return Tavol_Robot::RobotManager::IsInitialized(); });
  Tavol_Utils::AppManager::Instance()->Mode = Tavol_Utils::AppMode::Robot;
  Reopen();
}

// Order matters here: the catalogue files are written first because the AssetCatalogue service
// opens that folder, and the content types are registered before the world is stepped to let the
// opening proceed.
void ViewerTestWorld::StartManagers(bool leftHanded) {
  catalogue.Write();
  {
    engine::World::BuildScope scope(world);
    engine::GameObject& managers = world.CreateObject("Managers");
    world.DontDestroyOnLoad(managers);
    managers.AddComponent<Tavol_Utils::AppManager>();
    auto& language = managers.AddComponent<Tavol_Language::LanguageManager>();
    using Tavol_Language::LocalizedTextsDefinitions;
    // Texts are supplied in Spanish alone and just for these four ids, so a test that checks
    // another global text has to add it here.
    for (auto [textId, text] :
         {std::pair{LocalizedTextsDefinitions::VISOR_INTENTALO_OTRA_VEZ, "Inténtalo otra vez"},
          std::pair{LocalizedTextsDefinitions::VISOR_PREMIO, "¡Premio!"},
          std::pair{LocalizedTextsDefinitions::VARIOS_CONTINUAR, "Continuar"},
          std::pair{LocalizedTextsDefinitions::VARIOS_DISFRAZ, "Disfraz"}}) {
      language.listTranslations.push_back({textId, {{Tavol_Language::Language::Esp, text}}});
    }
    auto& storage = world.CreateObject("Storage", &managers).AddComponent<Tavol_Storage::StorageManager>();
    Tavol_Storage::DefaultUser_SO defaults;
    defaults.listCostumeItemsAvailablesFromStart = {{"cara_01", 0}};
    // The second user always has the opposite hand to the first, so a viewer that read the wrong
    // user would show the mirrored layout.
    defaults.listDefaultUsers = {{1, "Luna", "", leftHanded, {"cara_01"}},
                                 {2, "Pablo", "", !leftHanded, {"cara_01"}}};
    storage.defaultUserInfo = defaults;
    // This is the same folder the world received as its data folder in Options; it is removed from
    // the real user's data by living under `dir`.
    storage.dataFolder = dir.path() / "data";
    storage.keyStoreOptions = engine::KeyStore::Options{"tavol", dir.path() / "keys", false};
  }
  engine::AssetCatalogue::Options options;
  options.location = catalogue.folder().string();
  options.cacheFolder = dir.path() / "cache";
  auto& assets = world.services().Emplace<engine::AssetCatalogue>(world, options);
  Tavol_Content::RegisterContentDefinitions(assets);
  // The wait ends on any state other than Opening, and its result is not checked, so a catalogue
  // that fails to open shows up later as content that cannot be found.
  RunUntil([&assets] { return assets.state() != engine::AssetCatalogue::State::Opening; });
}

// Also serves for the first opening, when CloseViewer finds no screen and does nothing. Managers
// and storage are left alone, so the new screen starts from the progress already stored.
void ViewerTestWorld::Reopen() {
  CloseViewer();
  viewer_ = &BuildVisorFichas(world, false);
  world.Step();
}

// The pointer is cleared before the step so the accessors return null from then on, and the step
// lets the world process the destruction before a test looks at what was stored on leaving.
// Calling it twice is harmless.
void ViewerTestWorld::CloseViewer() {
  if (viewer_ != nullptr) {
    world.Destroy(*viewer_);
    viewer_ = nullptr;
    world.Step();
  }
}

void ViewerTestWorld::OpenTesting(const std::vector<std::string>& ids) {
  CloseViewer();
  // The list of ids is put in place before the testing screen is built, so it is there when that
  // screen starts.
  VisorFichasTesting_SC::PendingList(world) = ids;
  viewer_ = &BuildVisorFichas(world, true);
  world.Step();
}

// Time is the world's clock, not real time. The condition is tested before the first step, so one
// that already holds returns true without advancing the world, and it is tested again after each
// step before the limit, so success on the last step still counts.
bool ViewerTestWorld::RunUntil(const std::function<bool()>& done, double maxSeconds) {
  const double end = world.clock().time() + maxSeconds;
  while (!done()) {
    if (world.clock().time() > end) return false;
    world.Step();
  }
  return true;
}

// This accessor and the ones below return null while no screen is open. Their pointers belong to
// the current screen, so fetch them again after Reopen, OpenTesting or CloseViewer.
VisorFichas_SC* ViewerTestWorld::Session() const {
  return viewer_ != nullptr ? viewer_->GetComponentInChildren<VisorFichas_SC>(true) : nullptr;
}
VisorFichas_UI* ViewerTestWorld::Ui() const {
  return viewer_ != nullptr ? viewer_->GetComponentInChildren<VisorFichas_UI>(true) : nullptr;
}
FichaViewController* ViewerTestWorld::View() const {
  return viewer_ != nullptr ? viewer_->GetComponentInChildren<FichaViewController>(true) : nullptr;
}
VisorFichasTesting_SC* ViewerTestWorld::Testing() const {
  return viewer_ != nullptr ? viewer_->GetComponentInChildren<VisorFichasTesting_SC>(true) : nullptr;
}
Tavol_Robot::VisorFichasRobot_SC* ViewerTestWorld::Robot() const {
  return viewer_ != nullptr ? viewer_->GetComponentInChildren<Tavol_Robot::VisorFichasRobot_SC>(true)
                            : nullptr;
}
FichaController* ViewerTestWorld::Current() const {
  // The robot session is used only once it has a card; otherwise the search goes on. An ordinary
  // session ends the search even when its own card is still null.
  if (auto* r = Robot(); r != nullptr && r->fichaController() != nullptr) return r->fichaController();
  if (auto* s = Session()) return s->fichaController();
  if (auto* t = Testing()) return t->fichaController();
  return nullptr;
}

// A solved card stays current during the pause that follows it. Rejecting the Completed status
// makes the wait pass over that card and end on the next one, or return false after the default 20
// seconds.
bool ViewerTestWorld::WaitForCard() {
  return RunUntil([this] {
    FichaController* c = Current();
    return c != nullptr && c->IsLoaded() && c->GetStatus() != Tavol_Content::FichaStatus::Completed;
  });
}

// Chooses an input that fits the request, lets the world take one step and presses check. It does
// not wait for the outcome: a failure, for instance, reaches the session half a second later, so
// callers run the clock before looking at jokers.
void ViewerTestWorld::Answer(bool right) {
  FichaController* controller = Current();
  FichaViewController* view = View();
  if (controller == nullptr || view == nullptr) return;
  const auto info = controller->GetFichaInfo();
  if (auto* buttons = dynamic_cast<FichaSelectionWithButtonsController*>(controller)) {
    const auto card = std::dynamic_pointer_cast<const Tavol_Content::FichaSelectionWithButtons_SO>(info);
    for (SelectionButtonItemController* b : buttons->Buttons()) {
      // Comparing the match with `right` covers both cases: when `right` is true the button with
      // the correct id passes, and when it is false the first button with another id does.
      if ((b->GetId() == card->idItemCorrecto) == right) {
        b->Click();
        break;
      }
    }
  } else if (auto* images = dynamic_cast<FichaSelectionWithImagesController*>(controller)) {
    const auto card = std::dynamic_pointer_cast<const Tavol_Content::FichaSelectionWithImages_SO>(info);
    for (SelectionImageItemController* item : images->Items()) {
      // An item that is already selected is passed over. If "1" is still selected from an earlier
      // wrong answer, the next wrong answer takes "3", as "2" is the correct one.
      if ((item->GetId() == card->idItemCorrecto) == right && !item->IsSelected()) {
        item->ClickImage();
        break;
      }
    }
  } else if (dynamic_cast<FichaTestController*>(controller) != nullptr) {
    const auto card = std::dynamic_pointer_cast<const Tavol_Content::FichaTest_SO>(info);
    KeypadController* keypad = view->keypadController.get();
    if (card->botoneraNumerica) {
      // A wrong digit is the next one up, so 7 gives 8; the remainder turns 9 into 0 and keeps the
      // result on a single key.
      const int digit =
          right ? std::stoi(card->idRespuestaCorrecta) : (std::stoi(card->idRespuestaCorrecta) + 1) % 10;
      keypad->ClickKeypadButton(*keypad->Key(digit));
    } else {
      for (BtnAnswerController* b : keypad->AnswerButtons()) {
        if ((b->Id() == card->idRespuestaCorrecta) == right) {
          keypad->ClickAnswerButton(*b);
          break;
        }
      }
    }
  } else if (auto* verbs = dynamic_cast<FichaVerbFormsController*>(controller)) {
    const auto card = std::dynamic_pointer_cast<const Tavol_Content::FichaVerbForms_SO>(info);
    bool first = true;
    for (VerbOptionController* option : verbs->Layout()->GetVerbOptionControllers()) {
      if (option->IsOptionSolved()) continue;
      const int rightId =
          card->listaOpciones[static_cast<std::size_t>(option->GetIdOption())].idBotonCorrecto;
      // A wrong answer spoils just the first unsolved option and solves the rest. With three
      // unsolved options and `right` false, the picks are wrong, right, right, so one call makes
      // one mistake.
      const bool pickRight = right || !first;
      first = false;
      for (VerbButtonController* b : option->Buttons()) {
        // Buttons in any state other than OFFLINE are skipped, so a button that has already
        // changed state is not clicked again by a later call.
        if ((b->GetButtonId() == rightId) == pickRight && b->status() == TVerbButtonStatus::OFFLINE) {
          b->Click();
          break;
        }
      }
    }
  }
  world.Step();
  view->ClickBtnCheck();
}

// Returns 0 when there is no current user; the default users have ids 1 and 2.
int ViewerTestWorld::PlayerId() const {
  auto user = Tavol_Storage::StorageManager::Instance()->GetCurrentUserInfo();
  return user ? user->id : 0;
}

// A missing record gives -1, which keeps it apart from a stored zero such as the one left by a
// game over. StoredJokers follows the same rule.
int ViewerTestWorld::StoredStars(const std::string& id) const {
  auto p = Tavol_Storage::StorageManager::Instance()->GetProgressForSlot(PlayerId(), 0, 1, id);
  return p ? p->numExercisesCompleted : -1;
}

int ViewerTestWorld::StoredJokers(const std::string& id) const {
  auto p = Tavol_Storage::StorageManager::Instance()->GetProgressForSlot(PlayerId(), 0, 1, id);
  return p ? p->numComodines : -1;
}

bool ViewerTestWorld::HasProgress(const std::string& id) const {
  return Tavol_Storage::StorageManager::Instance()->GetProgressForSlot(PlayerId(), 0, 1, id).has_value();
}

}  // namespace Tavol_Visores::testing_viewer
