// The player selection screen on a world built by the test: real storage, the catalogue written by the
// test, virtual time, and for the connected path the real server client and synchronisation against a
// loopback server.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/content/AvatarItem_SO.h"
#include "app/core/AppManager.h"
#include "app/core/MessagesController.h"
#include "app/core/SpinnerController.h"
#include "app/players/BtnPlayerController.h"
#include "app/players/PlayerSelectionView_SC.h"
#include "app/players/PlayerSelection_SC.h"
#include "app/players/UserManager.h"
#include "app/players/tests/PlayersTestWorld.h"
#include "app/server/ServerManager.h"
#include "app/server/SynchroManager.h"
#include "app/storage/StorageManager.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace {

using Tavol_PlayerSelection::BtnPlayerController;
using Tavol_PlayerSelection::PlayerSelection_SC;
using Tavol_PlayerSelection::PlayerSelectionView_SC;
using TMode = PlayerSelectionView_SC::TMode;

// Drives the selection screen inside a test world. The helpers must be public because the
// functions in the case table reach them through a PlayerSelectionTest reference from outside the
// class, where protected members are not accessible.
class PlayerSelectionTest : public ::testing::Test {
 public:  // the table of cases drives the fixture
  // Can be called several times in one test: the world starts once, while the screen is opened
  // anew each time. A test that prepares storage or routes starts the world itself and sets
  // started_ first.
  void Open(bool withServer = false) {
    if (!started_) {
      w.Start(withServer);
      started_ = true;
    }
    // Selecting another player leaves for this scene, so an empty version must be registered
    // before a tap can lead there.
    w.world->RegisterScene("Costume", [](engine::World& world) { world.CreateObject("Costume"); });
    root = &w.OpenPlayerSelection();
    ASSERT_TRUE(w.RunUntil([this] { return View() != nullptr && View()->ready(); }));
  }
  // Null until the screen exists, which lets the wait in Open call it from the first step.
  PlayerSelectionView_SC* View() const {
    return root != nullptr ? root->GetComponentInChildren<PlayerSelectionView_SC>(true) : nullptr;
  }
  PlayerSelection_SC* Controller() const {
    return root != nullptr ? root->GetComponentInChildren<PlayerSelection_SC>(true) : nullptr;
  }
  // Finds the button by the player it stands for and not by its position. The search is repeated
  // on each call, and an unknown player throws, which fails the test with the id in the message.
  BtnPlayerController& Button(int idUser) const {
    for (auto* button : root->GetComponentsInChildren<BtnPlayerController>(true)) {
      if (button->GetUserIdForPlayerAtThisButton() == idUser) return *button;
    }
    throw std::runtime_error("no button for player " + std::to_string(idUser));
  }
  // Clicks the engine's Button component, so the path from a real tap to the player controller is
  // included.
  void Tap(BtnPlayerController& button) { button.gameObject().GetComponent<engine::Button>()->Click(); }
  void TapPath(const char* path) { root->FindPath(path)->GetComponent<engine::Button>()->Click(); }
  Tavol_UI::MessagesController& Messages() const { return *View()->messagesController.get(); }
  Tavol_UI::SpinnerController& Spinner() const { return *View()->spinnerController.get(); }

  players_test::PlayersTestWorld w;
  engine::GameObject* root = nullptr;
  bool started_ = false;
};

TEST_F(PlayerSelectionTest, OneButtonPerPlayerWithItsHeadAndNameAndTheSelectedOneMarked) {
  Open();
  ASSERT_EQ(root->GetComponentsInChildren<BtnPlayerController>(true).size(), 3u);
  EXPECT_TRUE(Button(1).IsSelected());
  EXPECT_EQ(Button(1).backgroundKey(), "ui/btn_jugador_seleccionado_up");
  EXPECT_FALSE(Button(2).IsSelected());
  // Compares addresses: the view must hold this very button, not merely one for the same player.
  EXPECT_EQ(View()->currentBtnPlayerControllerSelected.get(), &Button(1));
  // The name alone, never the surname.
  EXPECT_EQ(Button(2).txtPlayerName->text(), "Hugo");
  // The head for each body.
  EXPECT_EQ(Button(1).headKey(), "avatar/cabeza_claro");
  // Player 2 wears another body than player 1, so the differing heads show that the head is chosen
  // by the body.
  EXPECT_EQ(Button(2).headKey(), "avatar/cabeza_moreno");
  EXPECT_TRUE(Button(1).imgHead->enabled());
  // A body without a head entry: the error line and the first head.
  EXPECT_EQ(Button(3).headKey(), "avatar/cabeza_claro");
  EXPECT_TRUE(w.logs.Contains(
      engine::LogLevel::Error,
      "[FaceAvatarController] ERROR: No se ha encontrado el sprite para la cabeza del cuerpo: "
      "avatar/cuerpo_raro"));
  // Parts on the small avatar: the face and hair are drawn; glasses and hat are not worn.
  EXPECT_TRUE(Button(1).imgFace->enabled());
  EXPECT_TRUE(Button(1).imgHair->enabled());
  EXPECT_FALSE(Button(1).imgGlasses->enabled());
  // Open waits until the view is ready, and by then the spinner has to be gone.
  EXPECT_FALSE(Spinner().IsSpinning());
  EXPECT_EQ(View()->txtBtnEliminar->text(), "ELIMINAR");
}

TEST_F(PlayerSelectionTest, TheSpinnerCoversTheButtonsWhileTheyLoadAndOneSecondMore) {
  w.Start();
  started_ = true;
  w.world->RegisterScene("Costume", [](engine::World& world) { world.CreateObject("Costume"); });
  // Open() is not used here because it returns only when the view is ready, too late to see the
  // spinner at work.
  root = &w.OpenPlayerSelection();
  EXPECT_TRUE(Spinner().IsSpinning());
  EXPECT_EQ(Spinner().mode(), Tavol_UI::SpinnerController::SpinnerMode::WHITE_OPAQUE);
  // The extra second counts from the moment the last button has loaded, so that moment is awaited
  // first.
  ASSERT_TRUE(w.RunUntil([this] {
    auto buttons = root->GetComponentsInChildren<BtnPlayerController>(true);
    return buttons.size() == 3 && buttons.back()->IsLoaded();
  }));
  // 0.9 s is still inside the extra second; the next 0.2 s make 1.1 s and pass its end.
  w.Run(0.9);
  EXPECT_TRUE(Spinner().IsSpinning());
  w.Run(0.2);
  EXPECT_FALSE(Spinner().IsSpinning());
}

TEST_F(PlayerSelectionTest, SelectionAndDeleteModesAnswerEachTapAsTheyShould) {
  // Each case starts on a new screen: the taps in order, then what the screen and the database show.
  struct Case {
    const char* name;
    std::function<void(PlayerSelectionTest&)> act;
    TMode mode;
    bool confirmationShown;
    int selectedInDatabase;
    bool blocked;
  };
  const Case cases[] = {
      {"the selected player again", [](PlayerSelectionTest& t) { t.Tap(t.Button(1)); }, TMode::SELECTION,
       false, 1, false},
      {"delete mode, then the selected player",
       [](PlayerSelectionTest& t) {
         t.TapPath("SafeArea/BtnEliminar");
         t.Tap(t.Button(1));
       },
       TMode::DELETE, true, 1, false},
      {"delete mode, another player, cancel",
       [](PlayerSelectionTest& t) {
         t.TapPath("SafeArea/BtnEliminar");
         t.Tap(t.Button(2));
         t.Messages().ClickCancel();
       },
       TMode::DELETE, false, 1, false},
      {"delete mode twice",
       [](PlayerSelectionTest& t) {
         t.TapPath("SafeArea/BtnEliminar");
         t.TapPath("SafeArea/BtnEliminar");
         t.Tap(t.Button(1));
       },
       TMode::SELECTION, false, 1, false},
      {"another player", [](PlayerSelectionTest& t) { t.Tap(t.Button(2)); }, TMode::SELECTION, false, 2,
       true},
  };
  w.Start();
  started_ = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.storage->ChangeCurrentUser(1);
    Open();
    c.act(*this);
    w.Run(0.5);
    EXPECT_EQ(View()->operationMode, c.mode);
    EXPECT_EQ(Messages().IsShown(), c.confirmationShown);
    EXPECT_EQ(w.SelectedId(), c.selectedInDatabase);
    EXPECT_EQ(View()->blockedButtons, c.blocked);
    for (auto* button : root->GetComponentsInChildren<BtnPlayerController>(true)) {
      EXPECT_EQ(button->deleteIcon->activeSelf(), c.mode == TMode::DELETE);
    }
    w.world->LoadScene("Costume");
    w.world->Step();
    root = nullptr;
    w.screen = nullptr;
  }
}

TEST_F(PlayerSelectionTest, SelectingAnotherPlayerOfflineChangesThePlayerAndLeavesForTheCostumeScreen) {
  Open();
  int selected = 0;
  auto events = View()->eventOnPlayerSelected.Connect([&](int id) { selected = id; });
  Tap(Button(2));
  EXPECT_TRUE(Button(2).IsSelected());
  EXPECT_FALSE(Button(1).IsSelected());
  // The event comes 0.3 s after the tap; further taps and the back button are ignored.
  w.Run(0.25);
  EXPECT_EQ(selected, 0);
  Tap(Button(3));
  TapPath("SafeArea/BtnBack");
  ASSERT_TRUE(w.RunUntil([&] { return selected != 0; }, 1));
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(w.SelectedId(), 2);
  EXPECT_TRUE(Button(2).IsSelected());
  // The player manager reloads from the change, and the costume screen opens 0.3 s later.
  ASSERT_TRUE(w.RunUntil([&] { return w.users->Info.Id == 2 && w.users->Info.Name == "Hugo"; }, 2));
  ASSERT_TRUE(w.RunUntil([&] { return w.world->activeSceneName() == "Costume"; }, 2));
}

TEST_F(PlayerSelectionTest, ConfirmingAResetRedrawsOnlyThatPlayerBehindTheSemiTransparentSpinner) {
  w.Start();
  started_ = true;
  w.storage->SaveUserInfo(2, "Maximiliano", "Ruiz", true, {"item_cuerpo_claro"});
  Open();
  EXPECT_EQ(Button(2).txtPlayerName->text(), "Maximiliano");
  int deleted = 0;
  auto events = View()->eventOnPlayerDeleted.Connect([&](int id) { deleted = id; });
  TapPath("SafeArea/BtnEliminar");
  Tap(Button(2));
  ASSERT_TRUE(Messages().IsShown());
  EXPECT_EQ(Messages().titleText(), "¿Borrar?");
  EXPECT_EQ(Messages().descriptionText(), "Se borrará todo.");
  EXPECT_EQ(Messages().okLabel(), "ACEPTAR");
  EXPECT_EQ(Messages().cancelLabel(), "CANCELAR");
  // The background does not close the confirmation.
  Messages().ClickBackground();
  w.Run(0.6);
  ASSERT_TRUE(Messages().IsShown());
  BtnPlayerController* other = &Button(1);
  const std::string otherHead = other->headKey();
  Messages().ClickOk();
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(View()->operationMode, TMode::SELECTION);
  EXPECT_TRUE(Spinner().IsSpinning());
  EXPECT_EQ(Spinner().mode(), Tavol_UI::SpinnerController::SpinnerMode::WHITE_SEMI_TRANSPARENT);
  // The stored player is back to its defaults at once; its button is redrawn after 1 s.
  EXPECT_EQ(w.StoredName(2), "Hugo");
  w.Run(0.9);
  EXPECT_EQ(Button(2).txtPlayerName->text(), "Maximiliano");
  ASSERT_TRUE(w.RunUntil([&] { return !View()->reloading(); }, 3));
  EXPECT_EQ(Button(2).txtPlayerName->text(), "Hugo");
  EXPECT_EQ(Button(2).headKey(), "avatar/cabeza_moreno");
  EXPECT_FALSE(Spinner().IsSpinning());
  EXPECT_EQ(&Button(1), other);
  EXPECT_EQ(root->GetComponentsInChildren<BtnPlayerController>(true).size(), 3u);
  // The selection is not changed by a reset.
  EXPECT_EQ(w.SelectedId(), 1);
}

TEST_F(PlayerSelectionTest, ReloadingAPlayerWithoutAButtonOnlyShowsAndHidesTheSpinner) {
  Open();
  // No player has this id. The reload must still run to its end, because otherwise the spinner
  // would go on covering the screen.
  View()->ReloadPlayerAvatar(42);
  EXPECT_TRUE(Spinner().IsSpinning());
  ASSERT_TRUE(w.RunUntil([&] { return !View()->reloading(); }, 3));
  EXPECT_FALSE(Spinner().IsSpinning());
}

TEST_F(PlayerSelectionTest, SelectingWhileConnectedAndOnlineBringsTheServerDataFirst) {
  // The routes are set before the world starts, so that no request finds them missing. The
  // server's date lies ahead of the local data, which makes its copy the newer one and leads to
  // the download.
  w.server.SetRoute("GET", "/fenda/getLastUpdateDate/*",
                    testsupport::TestHttpResponse::Json(R"({"CODE":1,"LastUpdate":"01/01/2030 10:00:00"})"));
  w.server.SetRoute("GET", "/fenda/getAllData/*",
                    testsupport::TestHttpResponse::Json(R"({"userData":{"studentId":
      "S-2","points":9,"name":"Hugo del servidor","surname":"","lastUpdate":"01/01/2030 10:00:00"},"progres":[]})"));
  w.Start(true, true);
  started_ = true;
  Open();
  EXPECT_TRUE(Controller()->listeningToSynchro());
  // When the download starts the spinner covers the screen (the screen's listener runs first).
  bool spinnerWhenStarting = false;
  std::string sceneWhenCompleted;
  // Connected after Open, so the screen's own listener comes first and the spinner's state can be
  // read inside this one.
  auto started = w.synchro->eventOnStartDownloadFromServer.Connect(
      [&] { spinnerWhenStarting = Spinner().IsSpinning(); });
  auto completed = w.synchro->eventOnCompletedDownloadFromServer.Connect(
      [&] { sceneWhenCompleted = w.world->activeSceneName(); });
  Tap(Button(2));
  // The requests travel over a real loopback connection, so the limit is wider than for the
  // offline selection.
  ASSERT_TRUE(w.RunUntil([&] { return w.world->activeSceneName() == "Costume"; }, 10));
  // Together with the scene name noted on completion, this fixes the order: spinner, download, and
  // only then the costume screen.
  EXPECT_TRUE(spinnerWhenStarting);
  // It left only after the download had completed.
  EXPECT_EQ(sceneWhenCompleted, "");
  EXPECT_FALSE(w.server.RequestsTo("/fenda/getLastUpdateDate/*").empty());
  EXPECT_EQ(w.StoredName(2), "Hugo del servidor");
}

TEST_F(PlayerSelectionTest, TheSynchronisationReachesTheScreenOnlyWhileItIsOpenAndOnlyForItsOwnChange) {
  w.Start();
  started_ = true;
  Open();
  ASSERT_TRUE(Controller()->listeningToSynchro());
  // A synchronisation started elsewhere changes nothing here.
  w.synchro->eventOnStartDownloadFromServer.Invoke();
  w.synchro->eventOnCompletedDownloadFromServer.Invoke();
  // Longer than the 0.3 s delay before leaving, so a scene change started by mistake would already
  // show in the checks below.
  w.Run(0.5);
  EXPECT_FALSE(Spinner().IsSpinning());
  EXPECT_EQ(w.world->activeSceneName(), "");
  // Closing the screen must also end its listening; a listener left connected would act on objects
  // that no longer exist when the events come again.
  w.Close();
  root = nullptr;
  // Raised after the screen has gone, the events reach nobody.
  w.synchro->eventOnStartDownloadFromServer.Invoke();
  w.synchro->eventOnCompletedDownloadFromServer.Invoke();
  w.Run(0.5);
  EXPECT_NE(w.world->activeSceneName(), "Costume");
}

// A player downloaded wearing only items this device's catalogue does not have (another device with newer
// content dressed it) is kept: named, dressed in its default items, on the player manager and on its
// button.
TEST_F(PlayerSelectionTest, APlayerDownloadedInUnknownItemsKeepsItsNameAndWearsItsDefaults) {
  w.server.SetRoute("GET", "/fenda/getLastUpdateDate/*",
                    testsupport::TestHttpResponse::Json(R"({"CODE":1,"LastUpdate":"01/01/2030 10:00:00"})"));
  w.server.SetRoute("GET", "/fenda/getAllData/*", testsupport::TestHttpResponse::Json(R"({"userData":{
      "studentId":"S-2","points":9,"name":"Hugo","surname":"Sanz","lastUpdate":"01/01/2030 10:00:00"},
      "progres":[],"CostumesEquipedByUser":{"idUser":"S-2","cara":"item_cara_futura",
      "cuerpo":"item_cuerpo_futuro","pelo":"item_pelo_futuro"}})"));
  w.Start(true, true);
  started_ = true;
  Open();
  Tap(Button(2));
  ASSERT_TRUE(w.RunUntil([&] { return w.world->activeSceneName() == "Costume"; }, 10));
  ASSERT_TRUE(
      w.RunUntil([&] { return w.users->Info.Id == 2 && w.users->Info.ListCostumeItemsInfo.size() == 2; }));
  EXPECT_EQ(w.StoredLastUpdate(2), "01/01/2030 10:00:00") << "the download was stored";
  EXPECT_EQ(w.StoredName(2), "Hugo");
  std::vector<std::string> worn = w.StoredWorn(2);
  std::sort(worn.begin(), worn.end());
  EXPECT_EQ(worn, (std::vector<std::string>{"item_cara_sonriente", "item_cuerpo_moreno"}));
  EXPECT_EQ(w.users->Info.Name, "Hugo");
  EXPECT_TRUE(
      w.logs.Contains(engine::LogLevel::Warning,
                      "El jugador 2 lleva items de disfraz que este dispositivo no conoce; se quitan y "
                      "se le ponen los de por defecto: item_cara_futura, item_cuerpo_futuro, "
                      "item_pelo_futuro"));
  EXPECT_FALSE(w.logs.Contains(engine::LogLevel::Error, "No se ha encontrado el usuario"));
  // The scene change took the screen away; it opens anew.
  w.screen = nullptr;
  Open();
  ASSERT_EQ(root->GetComponentsInChildren<BtnPlayerController>(true).size(), 3u);
  EXPECT_TRUE(Button(2).IsSelected());
  EXPECT_EQ(Button(2).txtPlayerName->text(), "Hugo");
  EXPECT_EQ(Button(2).headKey(), "avatar/cabeza_moreno");
}

// A player downloaded wearing a won body this catalogue does not have: the device keeps the item as the
// server sent it, and the player manager shows the player's default body in its place, beside the face
// that did load.
TEST_F(PlayerSelectionTest, AWornItemTheCatalogueLacksIsShownAsTheDefaultItemOfItsPart) {
  w.server.SetRoute("GET", "/fenda/getLastUpdateDate/*",
                    testsupport::TestHttpResponse::Json(R"({"CODE":1,"LastUpdate":"01/01/2030 10:00:00"})"));
  w.server.SetRoute("GET", "/fenda/getAllData/*", testsupport::TestHttpResponse::Json(R"({"userData":{
      "studentId":"S-2","points":9,"name":"Hugo","surname":"Sanz","lastUpdate":"01/01/2030 10:00:00"},
      "progres":[],"CostumesEquipedByUser":{"idUser":"S-2","cara":"item_cara_sonriente",
      "cuerpo":"item_cuerpo_futuro"},"CostumesAvailablesByUser":[{"idUser":"S-2",
      "idCostumeItem":"item_cuerpo_futuro","dateWhenAvaliable":"12/01/2029 10:00:00","categorie":1,
      "equippedByDefault":0}]})"));
  w.Start(true, true);
  started_ = true;
  Open();
  Tap(Button(2));
  ASSERT_TRUE(w.RunUntil([&] { return w.world->activeSceneName() == "Costume"; }, 10));
  ASSERT_TRUE(
      w.RunUntil([&] { return w.users->Info.Id == 2 && w.users->Info.ListCostumeItemsInfo.size() == 2; }));
  std::vector<std::string> shown;
  for (const auto& item : w.users->Info.ListCostumeItemsInfo) shown.push_back(item->id);
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"item_cara_sonriente", "item_cuerpo_moreno"}));
  EXPECT_EQ(w.users->Info.Name, "Hugo");
  std::vector<std::string> worn = w.StoredWorn(2);
  std::sort(worn.begin(), worn.end());
  EXPECT_EQ(worn, (std::vector<std::string>{"item_cara_sonriente", "item_cuerpo_futuro"}))
      << "the device keeps what the server holds";
  EXPECT_TRUE(
      w.logs.Contains(engine::LogLevel::Warning,
                      "ATENCION: El catálogo no tiene los elementos del avatar item_cuerpo_futuro; se "
                      "muestran los de por defecto de esas partes: item_cuerpo_moreno"));
}

}  // namespace
