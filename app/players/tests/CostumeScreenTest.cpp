// The costume screen on a world built by the test: real storage, the catalogue written by the test,
// virtual time. Taps are the buttons' own clicks; drags go through the handlers the event system calls.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/AppManager.h"
#include "app/core/DataBetweenScenes.h"
#include "app/core/SpinnerController.h"
#include "app/players/CostumeControllers.h"
#include "app/players/CostumeParts.h"
#include "app/players/CostumesSelection_SC.h"
#include "app/players/UserAvatarController.h"
#include "app/players/UserManager.h"
#include "app/players/tests/PlayersTestWorld.h"
#include "app/server/ServerManager.h"
#include "app/storage/StorageManager.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/ScrollRect.h"
#include "engine/widgets/Text.h"

namespace {

using Tavol_Content::AvatarPart;
using Tavol_CostumeSelection::BtnCostumeController;
using Tavol_CostumeSelection::BtnCostumePartSelection;
using Tavol_CostumeSelection::CostumeParts;
using Tavol_CostumeSelection::CostumesSelection_SC;
using Tavol_CostumeSelection::NameRules;

// ---- the rules ----

TEST(CostumePartsTable, EveryAvatarPartHasItsCategoryAndItsStartingCategory) {
  // listed is empty when no category shows the part, while opensOn always holds a value, because
  // the screen has to start on some tab even for an item that no tab lists.
  struct Case {
    AvatarPart part;
    std::optional<CostumeParts> listed;
    CostumeParts opensOn;
  };
  // Beard, glasses and hat share one category. Extra is the row where the two answers differ: it
  // is listed nowhere, yet it opens the screen on the body tab.
  const Case cases[] = {{AvatarPart::Cara, CostumeParts::FACE, CostumeParts::FACE},
                        {AvatarPart::Cuerpo, CostumeParts::BODY, CostumeParts::BODY},
                        {AvatarPart::Traje, CostumeParts::CLOTHES, CostumeParts::CLOTHES},
                        {AvatarPart::Pelo, CostumeParts::HAIR, CostumeParts::HAIR},
                        {AvatarPart::Barba, CostumeParts::ACCESORIES, CostumeParts::ACCESORIES},
                        {AvatarPart::Gafas, CostumeParts::ACCESORIES, CostumeParts::ACCESORIES},
                        {AvatarPart::Gorro, CostumeParts::ACCESORIES, CostumeParts::ACCESORIES},
                        {AvatarPart::Extra, std::nullopt, CostumeParts::BODY}};
  // The part is printed as its number, since an enum class does not convert to a printable value
  // by itself; the number tells which row failed.
  for (const Case& c : cases) {
    EXPECT_EQ(Tavol_CostumeSelection::CategoryForAvatarPart(c.part), c.listed) << static_cast<int>(c.part);
    EXPECT_EQ(Tavol_CostumeSelection::StartingCategoryForAvatarPart(c.part), c.opensOn)
        << static_cast<int>(c.part);
  }
}

TEST(CostumePartsTable, TheNoneButtonBelongsToTheCategoriesThatMayStayEmpty) {
  using Parts = std::vector<AvatarPart>;
  // takenOff is compared as a vector, so the order counts as well as the contents: the accessories
  // have to come back as beard, glasses, hat.
  struct Case {
    CostumeParts category;
    bool none;
    Parts takenOff;
  };
  // A body and a face are always worn, so those rows have no button and an empty list. The two
  // answers go together: a category has the button exactly when there is something for it to take
  // off.
  const Case cases[] = {
      {CostumeParts::BODY, false, {}},
      {CostumeParts::FACE, false, {}},
      {CostumeParts::HAIR, true, {AvatarPart::Pelo}},
      {CostumeParts::CLOTHES, true, {AvatarPart::Traje}},
      {CostumeParts::ACCESORIES, true, {AvatarPart::Barba, AvatarPart::Gafas, AvatarPart::Gorro}}};
  for (const Case& c : cases) {
    EXPECT_EQ(Tavol_CostumeSelection::CategoryHasNoneButton(c.category), c.none);
    EXPECT_EQ(Tavol_CostumeSelection::PartsTakenOffByNone(c.category), c.takenOff);
  }
}

TEST(NameRules, KeepSpanishLettersAndDropWhatANameCannotHold) {
  // refused and cut are separate outcomes: refused means that characters were dropped for what
  // they are, cut that the text was longer than limit. Tidying up spaces sets neither of them.
  struct Case {
    std::string typed;
    std::size_t limit;
    std::string kept;
    bool refused;
    bool cut;
  };
  // The accented letter takes two bytes in UTF-8, so these 18 characters are 19 bytes. With "mo"
  // added the text has 20 characters but 21 bytes, which makes the limit rows below fail if the
  // length were ever counted in bytes.
  const std::string twenty = "Maximiliano Jeróni";  // 18 characters
  // In the row with extra spaces the leading ones go, the inner run shrinks to one and a single
  // trailing space stays. In the markup row only the angle brackets are dropped; the letters
  // between them are kept as ordinary text.
  const Case cases[] = {
      {"Lucía", 20, "Lucía", false, false},
      {"Ñandú Müller-O'Brien", 30, "Ñandú Müller-O'Brien", false, false},
      {"  Ana   María ", 20, "Ana María ", false, false},
      {"Ana\U0001F600", 20, "Ana", true, false},                           // emoji
      {"Pe\x07pe\tlu", 20, "Pepelu", true, false},                         // control characters
      {"Jos\xC3", 20, "Jos", true, false},                                 // cut UTF-8 sequence
      {"\xFF\xFEHola", 20, "Hola", true, false},                           // invalid bytes
      {"<script>", 20, "script", true, false},                             // markup characters
      {twenty + "mo", 20, twenty + "mo", false, false},                    // exactly the limit
      {twenty + "moX", 20, twenty + "mo", false, true},                    // one over
      {"ááááááááááááááááááááá", 20, "áááááááááááááááááááá", false, true},  // counted in characters
  };
  for (const Case& c : cases) {
    const NameRules::Cleaned cleaned = NameRules::Clean(c.typed, c.limit);
    EXPECT_EQ(cleaned.text, c.kept) << c.typed;
    EXPECT_EQ(cleaned.refusedCharacters, c.refused) << c.typed;
    EXPECT_EQ(cleaned.cut, c.cut) << c.typed;
  }
  // Trimmed removes blanks at both ends, the tab included, and so also takes off the trailing
  // space that Clean leaves. Text made only of spaces becomes empty.
  EXPECT_EQ(NameRules::Trimmed("  Ana María \t"), "Ana María");
  EXPECT_EQ(NameRules::Trimmed("   "), "");
}

// ---- the screen ----

class CostumeScreenTest : public ::testing::Test {
 protected:
  // Starts the world only if the test has not done so already; a test that must prepare storage or
  // the connection first calls w.Start itself and sets started_, and withServer then has no
  // effect. The assertion returns from this helper only, so the calling test continues after a
  // failure here.
  void Open(bool withServer = false) {
    if (!started_) {
      w.Start(withServer);
      started_ = true;
    }
    root = &w.OpenCostume();
    // Screen() is checked for null inside the condition because the component may not be there yet
    // on the first steps.
    ASSERT_TRUE(w.RunUntil([this] { return Screen() != nullptr && Screen()->ready(); }));
  }
  // Searches the tree again on every call instead of keeping a pointer, so it follows root when a
  // test opens the screen a second time. Inactive objects are included.
  CostumesSelection_SC* Screen() const {
    return root != nullptr ? root->GetComponentInChildren<CostumesSelection_SC>(true) : nullptr;
  }
  // This and the accessors below that go through Screen() dereference it directly, so they are for
  // use once Open has succeeded.
  Tavol_CostumeSelection::ScrollController& List() const { return *Screen()->scrollController.get(); }
  Tavol_User::UserAvatarController& Avatar() const { return *Screen()->avatarController.get(); }
  // Inactive buttons are searched too, so an item is found whichever tab is open; null therefore
  // means that the item has no button at all, not that it is hidden.
  BtnCostumeController* Item(const std::string& id) const {
    for (auto* button : root->GetComponentsInChildren<BtnCostumeController>(true)) {
      if (button->avatarItemInfo && button->avatarItemInfo->id == id) return button;
    }
    return nullptr;
  }
  // Throws instead of returning null, so callers can use the reference directly; GoogleTest
  // reports the exception as a failure of the running test.
  BtnCostumePartSelection& Tab(CostumeParts part) const {
    for (auto* tab : root->GetComponentsInChildren<BtnCostumePartSelection>(true)) {
      if (tab->costumePart == part) return *tab;
    }
    throw std::runtime_error("no tab");
  }
  // Passing false leaves out inactive buttons, which gives the items of the open tab. The ids are
  // sorted, so the result does not depend on the order of the buttons, and expected lists must be
  // written in alphabetical order.
  std::vector<std::string> ActiveItems() const {
    std::vector<std::string> ids;
    for (auto* button : root->GetComponentsInChildren<BtnCostumeController>(false))
      ids.push_back(button->avatarItemInfo->id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  bool NoneShown() const { return List().btnNone->activeSelf(); }
  engine::InputField& NameField() const { return *Screen()->nameController->inputName.get(); }
  engine::InputField& SurnameField() const { return *Screen()->nameController->inputSurname.get(); }
  // Goes through a whole edit, from BeginEdit to EndEdit, so that the screen's own handling of
  // typed text runs. The old text is removed first, since Insert would otherwise add to it; with
  // an empty text the field is simply left cleared. The text found afterwards can differ from what
  // was typed.
  void Type(engine::InputField& field, const std::string& text) {
    field.BeginEdit();
    while (!field.text().empty()) field.Backspace();
    field.Insert(text);
    field.EndEdit();
  }
  // The path is looked up from root. A wrong path ends only this helper, with the path in the
  // message, and the test then carries on without the tap.
  void Tap(const char* path) {
    engine::GameObject* object = root->FindPath(path);
    ASSERT_NE(object, nullptr) << path;
    object->GetComponent<engine::Button>()->Click();
  }
  // The prize panel's hand-over of an item (stored as won unless the player owns it already).
  void WinItem(const std::string& id, bool store = true) {
    // Passing false leaves the database as it is, for an item that the player already owns.
    // Storing needs a selected player, so the world must have been started.
    if (store) w.storage->SaveNewCostume(w.SelectedId(), id, 0);
    auto load = w.assets->LoadAssetAsync(id);
    ASSERT_TRUE(w.RunUntil([&] { return load.IsDone(); }));
    // This has to happen before the screen opens, because the screen looks for the carrier while
    // opening. The definition is read from the load's result before the handle is released below.
    Tavol_Utils::DataBetweenScenes::FindOrCreate(*w.world).avatarItemRecentlyAdded =
        load.Result()->As<Tavol_Content::AvatarItem_SO>();
    engine::AssetCatalogue::Release(load);
  }

  // root points at an object inside this world and does not own it.
  players_test::PlayersTestWorld w;
  engine::GameObject* root = nullptr;
  bool started_ = false;
};

TEST_F(CostumeScreenTest, OpensOnTheBodyTabWithTheOwnedBodiesAndNoPulse) {
  Open();
  EXPECT_TRUE(Tab(CostumeParts::BODY).currentlySelected);
  EXPECT_EQ(Tab(CostumeParts::BODY).backgroundKey(), "ui/pestanya_on");
  EXPECT_FALSE(Tab(CostumeParts::FACE).currentlySelected);
  // These are the three bodies the player owns, not just the one being worn.
  EXPECT_EQ(ActiveItems(),
            (std::vector<std::string>{"item_cuerpo_claro", "item_cuerpo_moreno", "item_cuerpo_raro"}));
  // A body cannot be taken off, so the button that empties a category stays hidden on this tab.
  EXPECT_FALSE(NoneShown());
  // Hidden buttons are checked as well: without a newly won item nothing may pulse on any tab.
  for (auto* button : root->GetComponentsInChildren<BtnCostumeController>(true))
    EXPECT_FALSE(button->IsPulsing());
  EXPECT_FALSE(Screen()->spinnerController->IsSpinning());
  // The player's texts and the screen's own placeholders.
  EXPECT_EQ(NameField().text(), "Lucía");
  // The surname field shows the screen's own placeholder, so the label is read here instead of the
  // field's text.
  EXPECT_EQ(Screen()->nameController->lblInputSurnamePlaceholder->text(), "Apellidos...");
  // Items the player does not own have no button.
  EXPECT_EQ(Item("item_gafas_sol"), nullptr);
}

TEST_F(CostumeScreenTest, TabsShowTheirOwnItemsAndTheNoneButtonOnlyWhereACategoryMayBeEmpty) {
  Open();
  struct Case {
    CostumeParts tab;
    std::vector<std::string> items;
    bool none;
  };
  // The body tab comes last although the screen opens on it, so the loop also covers returning to
  // a tab and hiding the none button again after a category that shows it.
  const Case cases[] = {
      {CostumeParts::FACE, {"item_cara_sonriente"}, false},
      {CostumeParts::HAIR, {"item_pelo_corto"}, true},
      {CostumeParts::CLOTHES, {"item_traje_pirata"}, true},
      // The hat without a button picture is left out; the Extra item is in no tab.
      {CostumeParts::ACCESORIES, {"item_barba_pirata"}, true},
      {CostumeParts::BODY, {"item_cuerpo_claro", "item_cuerpo_moreno", "item_cuerpo_raro"}, false}};
  for (const Case& c : cases) {
    Tab(c.tab).Click();
    EXPECT_TRUE(Tab(c.tab).currentlySelected);
    EXPECT_EQ(ActiveItems(), c.items) << Tavol_CostumeSelection::CostumePartName(c.tab);
    EXPECT_EQ(NoneShown(), c.none) << Tavol_CostumeSelection::CostumePartName(c.tab);
    // Each selected tab adds one to the sum, so a total of 1 proves that the tab left behind was
    // deselected too.
    int selectedTabs = 0;
    for (auto* tab : root->GetComponentsInChildren<BtnCostumePartSelection>(true))
      selectedTabs += tab->currentlySelected;
    EXPECT_EQ(selectedTabs, 1);
  }
  // The message comes from the hat without a picture: leaving its button out of the tab is
  // reported in the log and does not stop the screen from opening.
  EXPECT_TRUE(
      w.logs.Contains(engine::LogLevel::Error,
                      "[BtnCost"
                      "ume] ERROR: No se ha podido cargar la imagen para el icono del boton de distraz"));
  // The Extra item still has a button. Item() finds it because it searches inactive objects, while
  // no tab makes it active.
  EXPECT_NE(Item("item_extra_perrito"), nullptr);
}

TEST_F(CostumeScreenTest, AWonItemOpensItsCategoryPulsingUntilItIsPutOn) {
  w.Start();
  started_ = true;
  // The order matters: storing the prize needs the started world with its selected player, and the
  // carrier must be filled before Open.
  WinItem("item_gafas_sol");
  Open();
  // The carrier is used once.
  EXPECT_EQ(Tavol_Utils::DataBetweenScenes::Find(*w.world), nullptr);
  EXPECT_TRUE(Tab(CostumeParts::ACCESORIES).currentlySelected);
  // The glasses now have a button because WinItem stored them; in the opening test, without the
  // prize, the same lookup gives null.
  BtnCostumeController* glasses = Item("item_gafas_sol");
  ASSERT_NE(glasses, nullptr);
  EXPECT_TRUE(glasses->IsPulsing());
  EXPECT_FALSE(Item("item_barba_pirata")->IsPulsing());
  // Two seconds of virtual time show that the pulse does not end by itself, only when the item is
  // put on.
  w.Run(2);
  EXPECT_TRUE(glasses->IsPulsing());
  // The click goes through the engine's Button component, as a tap does, so the connection from it
  // to the costume controller is covered too.
  glasses->gameObject().GetComponent<engine::Button>()->Click();
  EXPECT_FALSE(glasses->IsPulsing());
  ASSERT_NE(Avatar().GetItemForPart(AvatarPart::Gafas), nullptr);
  EXPECT_EQ(Avatar().GetItemForPart(AvatarPart::Gafas)->id, "item_gafas_sol");
  // Putting the item on must mark the costume as changed, since leaving an unchanged screen writes
  // nothing.
  EXPECT_TRUE(Screen()->costumesUpdated);
}

TEST_F(CostumeScreenTest, AWonExtraItemOpensTheBodyTabAndNothingPulses) {
  w.Start();
  started_ = true;
  // Nothing is stored here, as the player already owns this item; only the carrier is filled.
  // Extra belongs to no category, so the starting category falls back to the body.
  WinItem("item_extra_perrito", false);
  Open();
  EXPECT_TRUE(Tab(CostumeParts::BODY).currentlySelected);
  for (auto* button : root->GetComponentsInChildren<BtnCostumeController>(true))
    EXPECT_FALSE(button->IsPulsing());
}

TEST_F(CostumeScreenTest, TheNoneButtonOfTheAccessoriesTakesOffBeardGlassesAndHatAtOnce) {
  w.Start();
  started_ = true;
  WinItem("item_gafas_sol");
  Open();
  // The beard is worn from the start. Adding the glasses gives the button two accessories to take
  // off in one click, which removing just one part would not pass.
  Item("item_gafas_sol")->Click();
  ASSERT_NE(Avatar().GetItemForPart(AvatarPart::Barba), nullptr);
  List().ClickButtonNone();
  for (AvatarPart part : {AvatarPart::Barba, AvatarPart::Gafas, AvatarPart::Gorro}) {
    EXPECT_EQ(Avatar().GetItemForPart(part), nullptr) << static_cast<int>(part);
  }
  // The images must be switched off as well; otherwise the avatar would still show parts that it
  // no longer wears.
  EXPECT_FALSE(Avatar().imgBeard->enabled());
  EXPECT_FALSE(Avatar().imgGlasses->enabled());
  // The hair is in another category, so it must stay on, both on the avatar here and in the stored
  // list below.
  EXPECT_NE(Avatar().GetItemForPart(AvatarPart::Pelo), nullptr);
  // Leaving the screen is what saves, so the database is read only after this tap.
  Tap("BtnBack");
  const auto worn = w.StoredWorn(1);
  EXPECT_EQ(std::count(worn.begin(), worn.end(), "item_barba_pirata"), 0);
  EXPECT_EQ(std::count(worn.begin(), worn.end(), "item_pelo_corto"), 1);
}

TEST_F(CostumeScreenTest, LeavingWithoutTouchingAnythingWritesAndSendsNothing) {
  Open(true);
  w.SignIn();
  // The screen is opened a second time after signing in, so the one under test has been connected
  // from its beginning.
  root = &w.OpenCostume();
  ASSERT_TRUE(w.RunUntil([this] { return Screen() != nullptr && Screen()->ready(); }));
  // Requests started by signing in must be finished before they are counted; one arriving later
  // would raise the count and look like an upload made by leaving.
  ASSERT_TRUE(w.RunUntil([this] { return w.serverManager->httpClient().Pending() == 0; }));
  const std::string before = w.StoredLastUpdate(1);
  const std::size_t requests = w.server.RequestCount();
  Tap("BtnBack");
  // The return value says whether there was something to save. It is asked before time moves on,
  // while the screen still exists.
  EXPECT_FALSE(Screen()->Save());
  // One second of virtual time gives a delayed write or request the chance to appear before the
  // comparison.
  w.Run(1);
  EXPECT_EQ(w.StoredLastUpdate(1), before);
  EXPECT_EQ(w.server.RequestCount(), requests);
  EXPECT_TRUE(w.server.RequestsTo("/fenda/saveAvatarData").empty());
}

TEST_F(CostumeScreenTest, LeavingStoresNameItemsAndLeftHandednessAndUploadsThemWhenConnected) {
  Open(true);
  w.SignIn();
  root = &w.OpenCostume();
  ASSERT_TRUE(w.RunUntil([this] { return Screen() != nullptr && Screen()->ready(); }));
  // Accented letters, ñ and a surname of two words follow the text through the field, the database
  // and the upload form, where a wrong encoding would show.
  Type(NameField(), "Ñoño");
  Type(SurnameField(), "Peña Güell");
  Tab(CostumeParts::BODY).Click();
  Item("item_cuerpo_moreno")->Click();
  Tap("BtnLeftHanded");
  EXPECT_EQ(Screen()->leftHandedController->checkKey(), "ui/check_on");
  // Counted from just before leaving, so only redraws caused by leaving are seen. More than one is
  // allowed, because the manager raises the event both for the edit in memory and after a reload
  // from storage.
  int redraws = 0;
  auto redrawn = w.users->onUserInfoChanged.Connect([&](const Tavol_User::UserInfo&) { ++redraws; });
  Tap("BtnPlayers");
  // The in-memory player follows at once (every avatar on screen redraws).
  EXPECT_EQ(w.users->Info.Name, "Ñoño");
  EXPECT_TRUE(w.users->Info.LeftHanded);
  EXPECT_GE(redraws, 1);
  // Stored...
  const auto stored = w.storage->GetUserInfo(1);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "Ñoño");
  EXPECT_EQ(stored->surname, "Peña Güell");
  EXPECT_TRUE(stored->leftHanded);
  EXPECT_NE(std::find(stored->listCostumeItemsEquipped.begin(), stored->listCostumeItemsEquipped.end(),
                      "item_cuerpo_moreno"),
            stored->listCostumeItemsEquipped.end());
  // ...uploaded with the letters intact...
  ASSERT_TRUE(w.RunUntil([this] { return !w.server.RequestsTo("/fenda/saveAvatarData").empty(); }));
  const auto fields = w.server.RequestsTo("/fenda/saveAvatarData").front().FormFields();
  // Returns a marker for an absent field, so that a failure tells a missing field from one sent
  // empty.
  auto field = [&fields](const std::string& key) {
    for (const auto& [k, v] : fields) {
      if (k == key) return v;
    }
    return std::string("(missing)");
  };
  EXPECT_EQ(field("nombre"), "Ñoño");
  EXPECT_EQ(field("apellido"), "Peña Güell");
  EXPECT_EQ(field("zurdo"), "1");
  EXPECT_EQ(field("cuerpo"), "item_cuerpo_moreno");
  // ...and the players screen opens 0.3 s later.
  w.Run(0.25);
  // 0.25 s is just short of the 0.3 s delay, so the old scene must still be active; the wait below
  // then allows up to 2 s more for the change.
  EXPECT_NE(w.world->activeSceneName(), "PlayerSelection");
  ASSERT_TRUE(w.RunUntil([this] { return w.world->activeSceneName() == "PlayerSelection"; }, 2));
}

TEST_F(CostumeScreenTest, TheButtonsLeaveOnceAndSaveOnce) {
  Open();
  w.world->RegisterScene("Home", [](engine::World& world) { world.CreateObject("Home"); });
  // The first tap turns left-handedness on, which gives the way out something to save. If the tap
  // after leaving were accepted, it would turn it off again and both checks below would read
  // false.
  Tap("BtnLeftHanded");
  Tap("BtnBack");
  EXPECT_TRUE(Screen()->blocked);
  // A second tap on either button is ignored: nothing is stored again.
  Tap("BtnLeftHanded");
  Tap("BtnPlayers");
  Tap("BtnBack");
  EXPECT_TRUE(w.users->Info.LeftHanded);
  EXPECT_TRUE(w.storage->GetUserInfo(1)->leftHanded);
  // Without a remembered screen the way back is the home screen.
  ASSERT_TRUE(w.RunUntil([this] { return w.world->activeSceneName() == "Home"; }, 2));
}

TEST_F(CostumeScreenTest, AClearedOrBlankNameGetsTheStoredOneBackAndStillCountsAsAChange) {
  Open();
  // Neither text leaves a name once its blanks are removed, so both take the same path: the stored
  // name returns and the notice asks for one.
  for (const char* blank : {"", "    "}) {
    Type(NameField(), blank);
    EXPECT_EQ(NameField().text(), "Lucía") << '"' << blank << '"';
    EXPECT_TRUE(Screen()->nameController->nameUpdated);
    EXPECT_EQ(Screen()->nameController->notice(), "Escribe tu nombre");
  }
  // Save answers true although the name ends up as it was, because it goes by the flag set during
  // the edit and does not compare the texts.
  EXPECT_TRUE(Screen()->Save());
  EXPECT_EQ(w.StoredName(1), "Lucía");
}

TEST_F(CostumeScreenTest, HostileTextIsCleanedExplainedAndNeverStored) {
  Open();
  // The emoji, the escape character and the bracket are dropped, while "31m" stays because digits
  // and letters are allowed. "Lu", "cía" and "31m" therefore join to form the expected text.
  Type(NameField(), "Lu\U0001F600cía\x1B[31m");
  EXPECT_EQ(NameField().text(), "Lucía31m");
  EXPECT_EQ(Screen()->nameController->notice(), "Solo letras");
  EXPECT_TRUE(Screen()->nameController->lblNotice->gameObject().activeSelf());
  // A name longer than the field takes is cut at its limit.
  Type(SurnameField(), std::string(45, 'x'));
  // The typed letter takes one byte, so size() equals the number of characters here; with accented
  // letters it would not.
  EXPECT_EQ(SurnameField().text().size(), NameRules::kMaxSurnameLength);
  // A valid edit clears the notice left by earlier ones, and the name typed last is the one that
  // gets stored.
  Type(NameField(), "Marta");
  EXPECT_EQ(Screen()->nameController->notice(), "");
  Tap("BtnBack");
  EXPECT_EQ(w.StoredName(1), "Marta");
  EXPECT_EQ(w.storage->GetUserInfo(1)->surname, std::string(NameRules::kMaxSurnameLength, 'x'));
}

TEST_F(CostumeScreenTest, ASchoolStudentCannotRenameAndHasNoPlayersButton) {
  w.Start();
  started_ = true;
  // Set after Start, which brings up the application manager, and before Open, so that the screen
  // finds the school connection when it sets up its fields and buttons.
  Tavol_Utils::AppManager::Instance()->ConnectionType = Tavol_Utils::AppConnectionType::CONNECTED_TO_SCHOOL;
  Open();
  EXPECT_FALSE(NameField().IsInteractable());
  EXPECT_FALSE(SurnameField().IsInteractable());
  EXPECT_FALSE(root->FindPath("BtnPlayers")->activeSelf());
}

TEST_F(CostumeScreenTest, ADragAcrossItemButtonsScrollsTheListAndPutsNothingOn) {
  Open();
  Tab(CostumeParts::BODY).Click();
  BtnCostumeController* button = Item("item_cuerpo_moreno");
  // The same event data serves all three handlers; its movement is purely vertical, along the
  // list.
  engine::PointerEventData data;
  data.delta = {0, 40};
  int clicks = 0;
  auto counted = button->onClicked.Connect([&](const auto&) { ++clicks; });
  // The item button receives the drag first and must pass it on to the list's scroll area.
  // Meanwhile it stops being interactable, so that the release is not taken as a tap.
  button->OnBeginDrag(data);
  EXPECT_TRUE(button->dragging);
  EXPECT_FALSE(button->button->interactable());
  EXPECT_TRUE(List().scrollRect->dragging());
  button->OnDrag(data);
  button->Click();  // a release during the drag
  button->OnEndDrag(data);
  EXPECT_EQ(clicks, 0);
  // Nothing was put on, so this drag alone must not cause a save on leaving.
  EXPECT_FALSE(Screen()->costumesUpdated);
  EXPECT_FALSE(button->dragging);
  EXPECT_TRUE(button->button->interactable());
  // After the end of the drag the same button must answer again, which shows that the block lasts
  // no longer than the drag.
  button->Click();
  EXPECT_EQ(clicks, 1);
}

TEST_F(CostumeScreenTest, AWornItemNoLongerInTheCatalogueIsDroppedOnTheNextSave) {
  w.Start();
  started_ = true;
  // The second id is not in the catalogue. Storage accepts it as it is; the mismatch shows only
  // when the manager loads the definitions.
  w.storage->SaveUserInfo(1, "Lucía", "", false, {"item_cuerpo_claro", "item_desaparecido"});
  w.users->OnUserDataUpdated();
  // The loads run over several steps. A single item left in memory means that the reload has
  // replaced the earlier outfit and skipped the unknown id.
  ASSERT_TRUE(w.RunUntil([this] { return w.users->Info.ListCostumeItemsInfo.size() == 1; }));
  Open();
  Tab(CostumeParts::HAIR).Click();
  // A real change is needed, since an untouched screen would not save and the unknown id would
  // stay in the database.
  Item("item_pelo_corto")->Click();
  Tap("BtnBack");
  // The save writes the items held in memory, where the unknown one never arrived, so the list is
  // the body followed by the new hair.
  EXPECT_EQ(w.StoredWorn(1), (std::vector<std::string>{"item_cuerpo_claro", "item_pelo_corto"}));
}

}  // namespace
