/*
 * Exercises WebStorageManager as an in-memory store of players: default players are built from
 * authored data, replaced by players from elsewhere, and then changed one field group at a time
 * through a player id. A fixture attaches the manager to a fresh world, feeds it a clock the tests
 * can move and captures the log, so a test can compare stored data, dates and error lines
 * together. Init has to run before the default players exist, so the tests begin with it. Many
 * tests copy dictUsersData before an operation and compare it afterwards, which also shows what
 * the operation left alone.
 */
#include "app/storage/WebStorageManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace {

using Tavol_Storage::WebCostumesData;
using Tavol_Storage::WebProgressData;
using Tavol_Storage::WebStorageManager;
using Tavol_Storage::WebUserData;
using Tavol_Utils::DateTime;
using Tavol_Utils::Utils;

// The id asked for is appended to this prefix, and the tests match the whole line with CountExact,
// so a change in spacing or wording fails them.
const std::string kUserNotFound = "[WebStorageManager] ERROR: No se encuentra el usuario: ";

// The result of MakeDate is dereferenced unchecked, so the parts passed must form a date that
// exists. Without an hour the date falls at hour 0.
DateTime Date(int year, int month, int day, int hour = 0) { return *Utils::MakeDate(year, month, day, hour); }

// Keeps the order of the items, so comparing the result checks both which items are there and
// their sequence. Category, from-start flag and date are dropped and need their own checks.
std::vector<std::string> Ids(const std::vector<WebCostumesData>& items) {
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.idCostumeItem);
  return ids;
}

// Gives each test a manager with two from-start items and three authored players, but does not
// call Init: a test can still change the setup first, and has to call Init itself.
class WebStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before the component is created, so that static state from an earlier test cannot reach
    // the new manager. TearDown repeats it for whatever test comes next.
    WebStorageManager::ResetForTests();
    // The world owns the component; the fixture keeps a plain pointer that must not be used once
    // the world is gone.
    manager = &world.CreateObject("WebStorage").AddComponent<WebStorageManager>();
    // The lambda reads the fixture's member at the moment of the call, so assigning to now moves
    // the manager's time from then on.
    manager->clock = [this] { return now; };
    // Each pair is an item id and its category: cara_01 has category 0 and pelo_01 category 3.
    // Category 0 is therefore a real value as well as the answer for an item that is not found.
    manager->defaultUsersInfo.listCostumeItemsAvailablesFromStart = {{"cara_01", 0}, {"pelo_01", 3}};
    // The third entry is authored with an id that is not its position, so it has no matching default.
    manager->defaultUsersInfo.listDefaultUsers = {{1, "Luna", "Sol", false, {"cara_01"}},
                                                  {2, "Pablo", "Mar", true, {"pelo_01", "cara_01"}},
                                                  {7, "Olga", "Rio", false, {}}};
  }
  void TearDown() override { WebStorageManager::ResetForTests(); }

  // A player with a won item, progress and a robot history, to see what each operation keeps.
  void PlayWith(int idUser) {
    // The item is not one of the from-start ones. Together these four calls move the name,
    // handedness, worn items, owned items, progress and score away from their defaults, so a later
    // reset or an unwanted overwrite becomes visible.
    manager->SaveNewCostumeItemForUser(idUser, "gorro_07", 6, false, Date(2024, 3, 7, 9));
    manager->SaveProgress(idUser, 0, 2, "slot_a", 5, 1);
    manager->SaveUserInfo(idUser, "Renamed", "Surname", true, {"gorro_07"});
    manager->UpdateRobotScoreForUser(idUser, 40);
  }

  // Members are destroyed in reverse order, so the clock value and the log capture outlive the
  // world and the manager that may still use them.
  DateTime now = Date(2024, 5, 1, 10);
  engine::LogCapture logs;
  engine::World world;
  WebStorageManager* manager = nullptr;
};

TEST_F(WebStorageTest, InitBuildsTheDefaultPlayersWithTheFromStartItems) {
  manager->Init();

  ASSERT_EQ(manager->dictUsersData.size(), 3u);
  EXPECT_EQ(manager->listUsersData.size(), 3u);
  EXPECT_EQ(manager->GetCurrentUserId(), 1);

  // Holds just what differs between the default players; values they share are checked directly in
  // the loop.
  struct Expected {
    int id;
    std::string name;
    std::vector<std::string> worn;
    bool selected;
  };
  // Ids follow the position in the authored list, so Olga, authored with 7, is expected as 3. The
  // first player starts selected.
  const std::vector<Expected> expected = {
      {1, "Luna", {"cara_01"}, true}, {2, "Pablo", {"pelo_01", "cara_01"}, false}, {3, "Olga", {}, false}};
  const auto users = manager->GetAllUsersData();
  ASSERT_EQ(users.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const WebUserData& user = users[i];
    EXPECT_EQ(user.id, expected[i].id);
    EXPECT_EQ(user.idUserAtServer, std::to_string(expected[i].id));
    EXPECT_EQ(user.name, expected[i].name);
    EXPECT_EQ(user.listCostumesEquipped, expected[i].worn);
    EXPECT_EQ(user.currentSelected, expected[i].selected);
    EXPECT_FALSE(user.leftHanded);  // even Pablo, authored left-handed, starts right-handed
    EXPECT_FALSE(user.connectedToSchool);
    EXPECT_EQ(user.robotScore, 0);
    // The last check takes the clock's time at Init, while the last session holds the minimum
    // date, which stands for no session so far.
    EXPECT_EQ(user.dateLastRobotCheck, now);
    EXPECT_EQ(user.dateLastRobotSession, Utils::GetDateMinValue());
    EXPECT_TRUE(user.dictProgress.empty());
    // From-start items carry the minimum date because they were not won on any day; the sort by
    // date relies on this to put them last.
    EXPECT_EQ(user.listCostumesAvailables,
              (std::vector<WebCostumesData>{{"cara_01", 0, true, Utils::GetDateMinValue()},
                                            {"pelo_01", 3, true, Utils::GetDateMinValue()}}));
    // The list and the dictionary have to hold equal data for a player after the build, in the
    // same order as the authored list.
    EXPECT_EQ(manager->listUsersData[i], user);
  }
  EXPECT_EQ(users[1].surname, "Mar");

  // Building again starts from scratch rather than adding to what was there.
  PlayWith(2);
  // Selecting player 2 first makes the return to player 1 below a real effect of the rebuild.
  manager->UpdateCurrentUser(2);
  manager->CreateDefaultUsers();
  // Adding to the old list would give six entries here instead of three.
  EXPECT_EQ(manager->listUsersData.size(), 3u);
  EXPECT_EQ(manager->GetCurrentUserId(), 1);
  EXPECT_EQ(manager->GetUserData(2), manager->listUsersData[1]);
  EXPECT_EQ(logs.Count(engine::LogLevel::Error), 0);
}

TEST_F(WebStorageTest, RecordAndTextFormsOfAPlayer) {
  manager->Init();
  PlayWith(1);
  // Takes a copy, so the checks below describe the player at this moment. The dereference relies
  // on player 1 existing after Init.
  const WebUserData user = *manager->GetUserData(1);
  EXPECT_EQ(user.ToString(), "Id: 1, IdServer: 1, name: Renamed, score: 40");

  const Tavol_Storage::RecordUser record = user.GetRecordUser();
  EXPECT_EQ(record.id, 1);
  EXPECT_EQ(record.idUserAtServer, "1");
  EXPECT_EQ(record.name, "Renamed");
  EXPECT_EQ(record.surname, "Surname");
  EXPECT_TRUE(record.leftHanded);
  EXPECT_FALSE(record.connectedToSchool);
  // The record carries items as bare ids. The worn list passed to SaveUserInfo has replaced the
  // default cara_01, while the owned list keeps its order, with the won item after the two
  // from-start ones.
  EXPECT_EQ(record.listCostumeItemsEquipped, std::vector<std::string>{"gorro_07"});
  EXPECT_EQ(record.listCostumeItemsAvailables, (std::vector<std::string>{"cara_01", "pelo_01", "gorro_07"}));
}

TEST_F(WebStorageTest, CreateUsersWithDataReplacesOwnedItemsAndEmptiesProgress) {
  struct Case {
    const char* name;
    // Ids that match none of the given players would select nobody; the rows use 5 and 9, the two
    // ids built below.
    std::vector<int> selectedIds;  // ids given with currentSelected set
    int expectedCurrent;
  };
  const std::vector<Case> cases = {
      {"nobody selected", {}, 1},
      {"one selected", {9}, 9},
      {"last selected wins", {5, 9}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Brings the default players 1, 2 and 3 back on each pass, so every row also proves that they
    // are displaced.
    manager->Init();
    std::vector<WebUserData> given;
    for (int id : {5, 9}) {
      WebUserData user;
      user.id = id;
      user.idUserAtServer = "srv-" + std::to_string(id);
      user.name = "Player" + std::to_string(id);
      user.robotScore = id * 10;
      user.listCostumesEquipped = {"gorro_07"};
      user.listCostumesAvailables = {{"gorro_07", 6, false, Date(2024, 1, 2)}};
      user.dictProgress["slot_a"] = WebProgressData(0, 1, "slot_a", 4, 2);
      // Sets the flag when this player's id is in the row's list. With {5, 9} both players arrive
      // flagged, and the later one, 9, becomes the current one; with {9} player 5 stays unflagged.
      for (int selected : c.selectedIds) user.currentSelected = user.currentSelected || selected == id;
      given.push_back(user);
    }

    manager->CreateUsersWithData(given);

    // When nobody is flagged the current id is 1, even though no player 1 is stored any more.
    EXPECT_EQ(manager->GetCurrentUserId(), c.expectedCurrent);
    ASSERT_EQ(manager->dictUsersData.size(), 2u);  // the default players are gone
    EXPECT_EQ(manager->dictUsersData.count(1), 0u);
    for (const WebUserData& original : given) {
      const auto stored = manager->GetUserData(original.id);
      ASSERT_TRUE(stored.has_value());
      // The given gorro_07 is gone from the owned items: the from-start list takes the place of
      // what the player arrived with instead of being merged into it.
      EXPECT_EQ(Ids(stored->listCostumesAvailables), (std::vector<std::string>{"cara_01", "pelo_01"}));
      EXPECT_TRUE(stored->listCostumesAvailables[0].availableFromStart);
      EXPECT_TRUE(stored->dictProgress.empty());
      // Everything else is kept as given.
      WebUserData expected = original;
      // The two parts that are meant to change are taken out of the comparison, so the equality
      // below covers the rest of the player.
      expected.listCostumesAvailables = stored->listCostumesAvailables;
      expected.dictProgress.clear();
      EXPECT_EQ(*stored, expected);
    }
  }
}

TEST_F(WebStorageTest, AvailableCostumeIdsListWonItemsNewestFirstBeforeTheFromStartItems) {
  manager->Init();
  // The winning dates are deliberately out of order: March, then April, then the previous
  // December. Neither the order of saving nor its reverse would give the expected result.
  manager->SaveNewCostumeItemForUser(1, "gorro_07", 6, false, Date(2024, 3, 7));
  manager->SaveNewCostumeItemForUser(1, "gafas_02", 5, false, Date(2024, 4, 1));
  manager->SaveNewCostumeItemForUser(1, "barba_03", 4, false, Date(2023, 12, 31));

  const auto ids = manager->GetAvailableCostumeIdsForUser(1);
  ASSERT_EQ(ids.size(), 5u);
  // Newest first turns the saves into 1 April, 7 March and 31 December 2023.
  EXPECT_EQ((std::vector<std::string>(ids.begin(), ids.begin() + 3)),
            (std::vector<std::string>{"gafas_02", "gorro_07", "barba_03"}));
  // The two from-start items carry the same minimum date: both come last, in either order.
  EXPECT_EQ((std::set<std::string>(ids.begin() + 3, ids.end())),
            (std::set<std::string>{"cara_01", "pelo_01"}));

  // Asking leaves the stored order (order of winning) untouched.
  EXPECT_EQ(Ids(manager->GetAvailablesCostumesForUser(1)),
            (std::vector<std::string>{"cara_01", "pelo_01", "gorro_07", "gafas_02", "barba_03"}));
  // Index 2 is the first won item, since the two from-start items occupy 0 and 1. The full
  // comparison shows that category, flag and date are stored as passed.
  EXPECT_EQ(manager->GetAvailablesCostumesForUser(1)[2],
            WebCostumesData("gorro_07", 6, false, Date(2024, 3, 7)));
}

TEST_F(WebStorageTest, CategoryOfAnOwnedItem) {
  manager->Init();
  manager->SaveNewCostumeItemForUser(2, "gorro_07", 6, false, Date(2024, 3, 7));
  // Player 2 wears pelo_01 and cara_01 but not gorro_07, and still gets its category: the lookup
  // goes through owned items, whatever the method's name suggests.
  EXPECT_EQ(manager->GetCategoryForCostumeItemEquippedByUser(2, "gorro_07"), 6);
  EXPECT_EQ(manager->GetCategoryForCostumeItemEquippedByUser(2, "pelo_01"), 3);
  EXPECT_EQ(logs.Count(engine::LogLevel::Error), 0);

  EXPECT_EQ(manager->GetCategoryForCostumeItemEquippedByUser(1, "gorro_07"), 0);  // Luna never won it
  // The returned 0 could also mean the category of cara_01, so this line in the log is what tells
  // a failed lookup from a real answer.
  EXPECT_EQ(logs.CountExact("[WebStorageManager] ERROR: No se encuentra el costumeItem con id: gorro_07"), 1);
}

TEST_F(WebStorageTest, OneProgressEntryPerSlotWhateverTheAreaAndCourse) {
  manager->Init();
  manager->SaveProgress(1, 0, 2, "slot_a", 5, 1);
  manager->SaveProgress(1, 1, 4, "slot_a", 3, 0);  // same slot id, other area and course
  manager->SaveProgress(1, 0, 2, "slot_b", 8, 2);

  const WebUserData luna = *manager->GetUserData(1);
  ASSERT_EQ(luna.dictProgress.size(), 2u);
  // The second save replaces the whole entry, even where the new numbers are lower: 5 exercises
  // become 3, and 1 comodín becomes 0. No maximum or sum is kept.
  EXPECT_EQ(manager->GetProgressForSlot(1, "slot_a"), WebProgressData(1, 4, "slot_a", 3, 0));
  const auto record = manager->GetProgressForSlot(1, "slot_b")->GetRecordSlotProgress();
  EXPECT_EQ(record.numExercisesCompleted, 8);
  EXPECT_EQ(record.numComodines, 2);
  // A slot without progress is an ordinary answer, not a failure; the error count at the end of
  // the test stays at zero.
  EXPECT_FALSE(manager->GetProgressForSlot(1, "slot_z").has_value());
  EXPECT_TRUE(manager->GetUserData(2)->dictProgress.empty());  // another player's progress is separate

  // The batch is merged into what is stored. slot_b is overwritten, slot_c appears twice and its
  // later entry wins, and slot_a is not mentioned, so it stays. Two slots plus one new one give
  // three.
  manager->UpdateProgressWithData(
      1, {WebProgressData(0, 3, "slot_b", 9, 0), WebProgressData(1, 3, "slot_c", 1, 3),
          WebProgressData(1, 5, "slot_c", 2, 1)});
  EXPECT_EQ(manager->GetUserData(1)->dictProgress.size(), 3u);
  EXPECT_EQ(manager->GetProgressForSlot(1, "slot_a"), WebProgressData(1, 4, "slot_a", 3, 0));
  EXPECT_EQ(manager->GetProgressForSlot(1, "slot_b"), WebProgressData(0, 3, "slot_b", 9, 0));
  EXPECT_EQ(manager->GetProgressForSlot(1, "slot_c"), WebProgressData(1, 5, "slot_c", 2, 1));
  EXPECT_EQ(logs.Count(engine::LogLevel::Error), 0);
}

TEST_F(WebStorageTest, UnknownPlayerIdLogsItsLineAndChangesNothing) {
  struct Case {
    const char* name;
    // Runs the operation on the unknown id; true when its answer is the empty one.
    std::function<bool(WebStorageManager&, int)> run;
  };
  // Operations that return nothing use the comma operator to yield true, so for those rows the
  // proof lies in the log line and the unchanged data checked in the loop. A new operation that
  // takes a player id belongs in this table.
  const std::vector<Case> cases = {
      {"GetIdUserAtServerForIdUser",
       [](auto& m, int id) { return m.GetIdUserAtServerForIdUser(id).empty(); }},
      {"IsUserCurrentlySelected", [](auto& m, int id) { return !m.IsUserCurrentlySelected(id); }},
      {"UpdateCurrentUser", [](auto& m, int id) { return m.UpdateCurrentUser(id), true; }},
      {"ResetUserDataToDefaults", [](auto& m, int id) { return m.ResetUserDataToDefaults(id), true; }},
      {"SaveUserInfo", [](auto& m, int id) { return m.SaveUserInfo(id, "X", "Y", true, {"z"}), true; }},
      {"SaveNewCostumeItemForUser",
       [](auto& m, int id) {
         return m.SaveNewCostumeItemForUser(id, "gorro_07", 6, false, Date(2024, 1, 1)), true;
       }},
      {"SaveEquippedCostumeItems",
       [](auto& m, int id) { return m.SaveEquippedCostumeItems(id, {"z"}), true; }},
      {"GetEquippedCostumeIdsForUser",
       [](auto& m, int id) { return m.GetEquippedCostumeIdsForUser(id).empty(); }},
      {"GetAvailablesCostumesForUser",
       [](auto& m, int id) { return m.GetAvailablesCostumesForUser(id).empty(); }},
      {"GetAvailableCostumeIdsForUser",
       [](auto& m, int id) { return m.GetAvailableCostumeIdsForUser(id).empty(); }},
      {"GetCategoryForCostumeItemEquippedByUser",
       [](auto& m, int id) { return m.GetCategoryForCostumeItemEquippedByUser(id, "cara_01") == 0; }},
      {"SaveProgress", [](auto& m, int id) { return m.SaveProgress(id, 0, 1, "slot_a", 1, 1), true; }},
      {"UpdateProgressWithData",
       [](auto& m, int id) {
         return m.UpdateProgressWithData(id, {WebProgressData(0, 1, "slot_a", 1, 1)}), true;
       }},
      {"GetProgressForSlot", [](auto& m, int id) { return !m.GetProgressForSlot(id, "slot_a").has_value(); }},
      {"SaveRobotSession",
       [](auto& m, int id) { return m.SaveRobotSession(id, Date(2024, 1, 1), 1, 3, "slot_a", 9, {}), true; }},
      {"GetRobotScoreForUser", [](auto& m, int id) { return m.GetRobotScoreForUser(id) == 0; }},
      {"UpdateRobotScoreForUser", [](auto& m, int id) { return m.UpdateRobotScoreForUser(id, 9), true; }},
      {"UpdateRobotLastScoreCheckForUser",
       [](auto& m, int id) { return m.UpdateRobotLastScoreCheckForUser(id, Date(2024, 1, 1)), true; }},
  };
  manager->Init();
  // Gives player 1 data beyond the defaults, so an operation that touched the wrong player would
  // have something to damage.
  PlayWith(1);
  // This is a copy, not a reference; a reference would compare the dictionary with itself and pass
  // whatever happened.
  const auto before = manager->dictUsersData;
  const int currentBefore = manager->GetCurrentUserId();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the lines of the previous row, so that the counts below belong to one operation.
    logs.Clear();
    EXPECT_TRUE(c.run(*manager, 42));
    EXPECT_EQ(logs.CountExact(kUserNotFound + "42"), 1);
    // The total of one rules out a second error. Looking up a category for an unknown player, for
    // instance, must not also report the item as not found.
    EXPECT_EQ(logs.Count(engine::LogLevel::Error), 1);
    EXPECT_EQ(manager->dictUsersData, before);
    EXPECT_EQ(manager->GetCurrentUserId(), currentBefore);
  }
}

TEST_F(WebStorageTest, GetUserDataOfAnUnknownIdLogsItsOwnLine) {
  manager->Init();
  // Here the log speaks of a selected player although the call was made with an explicit id, so
  // kUserNotFound does not match and the text is spelled out.
  EXPECT_FALSE(manager->GetUserData(42).has_value());
  EXPECT_EQ(logs.CountExact("[WebStorageManager] ERROR: No tenemos usuario actual seleccionado: 42"), 1);
  EXPECT_EQ(logs.Count(engine::LogLevel::Error), 1);

  // After players arrive from elsewhere without a player 1 and none selected, there is no current one.
  WebUserData only;
  // The player keeps the default flag and is not selected, so the current id goes to 1, which
  // nobody in the new data has.
  only.id = 5;
  manager->CreateUsersWithData({only});
  EXPECT_FALSE(manager->GetCurrentUserData().has_value());
  // The line ends in 1, not 42, which shows that the lookup of the current player went through the
  // current id.
  EXPECT_EQ(logs.CountExact("[WebStorageManager] ERROR: No tenemos usuario actual seleccionado: 1"), 1);
}

TEST_F(WebStorageTest, ResetUserDataToDefaults) {
  struct Case {
    const char* name;
    int idUser;
    bool hasDefault;
    std::string defaultName;
  };
  // Player 3 exists after Init but has no default under that id, because its authored entry
  // carries 7. A reset searches by authored id, not by position.
  const std::vector<Case> cases = {
      {"current player", 1, true, "Luna"},
      {"another player", 2, true, "Pablo"},
      {"no default with that id", 3, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous pass moved the clock forward, so it is put back before the players are built
    // again.
    now = Date(2024, 5, 1, 10);
    manager->Init();
    PlayWith(c.idUser);
    logs.Clear();
    // Time moves between building and resetting. The date of the last check can then match now
    // only if the reset itself wrote it.
    now = Date(2024, 6, 2, 11);
    const auto before = manager->dictUsersData;

    manager->ResetUserDataToDefaults(c.idUser);

    const WebUserData user = *manager->GetUserData(c.idUser);
    if (!c.hasDefault) {
      EXPECT_EQ(
          logs.CountExact(
              "[WebStorageManager] ERROR: No hemos encontrado los datos por defecto para el usuario: 3"),
          1);
      // A failed lookup must leave the player as it was, with the won item, progress and score
      // from PlayWith still there.
      EXPECT_EQ(manager->dictUsersData, before);
      continue;
    }
    EXPECT_EQ(logs.Count(engine::LogLevel::Error), 0);
    EXPECT_EQ(user.name, c.defaultName);
    EXPECT_EQ(user.robotScore, 0);
    EXPECT_FALSE(user.leftHanded);
    EXPECT_TRUE(user.dictProgress.empty());
    EXPECT_EQ(Ids(user.listCostumesAvailables), (std::vector<std::string>{"cara_01", "pelo_01"}));
    EXPECT_EQ(user.dateLastRobotCheck, now);
    // A reset keeps the selection: player 1 stays selected after its own reset, and resetting
    // player 2 does not select it.
    EXPECT_EQ(user.currentSelected, c.idUser == 1);
    EXPECT_EQ(manager->GetCurrentUserId(), 1);
    // The other players are untouched.
    for (const auto& [id, other] : before) {
      if (id != c.idUser) {
        EXPECT_EQ(manager->dictUsersData.at(id), other);
      }
    }
  }
}

TEST_F(WebStorageTest, SaveRobotSessionKeepsOnlyTheScoreAndTheDates) {
  manager->Init();
  PlayWith(2);
  const auto before = manager->dictUsersData;
  now = Date(2024, 6, 2, 11);

  // Besides the player, just the session date and the score of 55 end up stored. The two numbers,
  // the slot and the list of slots are accepted, but leave no trace in the player.
  manager->SaveRobotSession(2, Date(2024, 6, 1, 18), 3, 7, "slot_refuerzo", 55, {"slot_x", "slot_y"});

  // Starting from the snapshot and changing three fields makes the comparison fail if anything
  // else moves.
  WebUserData expected = before.at(2);
  expected.robotScore = 55;
  expected.dateLastRobotSession = Date(2024, 6, 1, 18);
  // The check date comes from the clock, 2 June at 11, and the session date from the argument, 1
  // June at 18; different values keep the two sources apart.
  expected.dateLastRobotCheck = now;
  EXPECT_EQ(manager->dictUsersData.at(2), expected);
  EXPECT_EQ(manager->dictUsersData.at(1), before.at(1));
  EXPECT_EQ(manager->GetRobotScoreForUser(2), 55);

  manager->UpdateRobotScoreForUser(2, 12);
  // This call stores the date it is given instead of reading the clock, and leaves the session
  // date alone.
  manager->UpdateRobotLastScoreCheckForUser(2, Date(2024, 6, 3));
  EXPECT_EQ(manager->GetRobotScoreForUser(2), 12);
  EXPECT_EQ(manager->GetUserData(2)->dateLastRobotCheck, Date(2024, 6, 3));
  EXPECT_EQ(manager->GetUserData(2)->dateLastRobotSession, Date(2024, 6, 1, 18));
}

TEST_F(WebStorageTest, PlayersFoundByTheirServerId) {
  manager->Init();
  EXPECT_EQ(manager->GetIdUserForIdUserAtServer("2"), 2);
  // An explicit std::string selects the overload that takes a server id; an int selects the one
  // for local ids. Default players have their local id as text for a server id, so the two are
  // easily confused.
  EXPECT_TRUE(manager->IsUserCurrentlySelected(std::string("1")));
  EXPECT_FALSE(manager->IsUserCurrentlySelected(std::string("2")));
  // Unlike the int overload, which logs an error for an unknown id, this one simply answers false.
  EXPECT_FALSE(manager->IsUserCurrentlySelected(std::string("nobody")));
  EXPECT_EQ(logs.Count(engine::LogLevel::Error), 0);

  // The answer for no match is 0, an id none of the default players has, since theirs start at 1.
  EXPECT_EQ(manager->GetIdUserForIdUserAtServer("srv-77"), 0);
  EXPECT_EQ(
      logs.CountExact("[WebStorageManager] ERROR: No se ha encontrado el id para el idUserAtServer: srv-77"),
      1);

  // The replacement starts as a copy of player 3, so its id still agrees with the entry it is
  // stored under.
  WebUserData replacement = *manager->GetUserData(3);
  replacement.name = "Olga Server";
  replacement.robotScore = 31;
  manager->UpdateUserData("3", replacement);
  EXPECT_EQ(manager->GetUserData(3), replacement);

  const auto before = manager->dictUsersData;
  logs.Clear();
  manager->UpdateUserData("srv-77", replacement);
  EXPECT_EQ(manager->dictUsersData, before);
  // Here the server id, not a local number, follows the shared prefix.
  EXPECT_EQ(logs.CountExact(kUserNotFound + "srv-77"), 1);
}

TEST_F(WebStorageTest, UpdateCurrentUserMovesTheSelection) {
  manager->Init();
  manager->UpdateCurrentUser(3);
  EXPECT_EQ(manager->GetCurrentUserId(), 3);
  EXPECT_EQ(manager->GetCurrentUserData()->name, "Olga");
  EXPECT_TRUE(manager->IsUserCurrentlySelected(3));
  EXPECT_FALSE(manager->IsUserCurrentlySelected(1));
  EXPECT_TRUE(manager->IsUserCurrentlySelected(std::string("3")));

  manager->UpdateCurrentUser(3);  // selecting the selected player keeps it selected
  EXPECT_TRUE(manager->IsUserCurrentlySelected(3));
  // Counts the flags in the players themselves, because the current id alone would not reveal a
  // second player left flagged.
  int selected = 0;
  for (const auto& user : manager->GetAllUsersData()) selected += user.currentSelected ? 1 : 0;
  EXPECT_EQ(selected, 1);
}

TEST_F(WebStorageTest, LoginIsHeldInMemoryAndItsTokenNeverLogged) {
  manager->Init();
  EXPECT_FALSE(manager->GetLoginData().has_value());
  manager->SaveLoginData("parent-1", "familia@example.org", "secret-token");
  EXPECT_EQ(manager->GetLoginData(),
            (Tavol_Storage::WebLoginData{"parent-1", "familia@example.org", "secret-token"}));
  // A second save replaces the first login as a whole; there is room for one.
  manager->SaveLoginData("parent-2", "otra@example.org", "other-token");
  EXPECT_EQ(manager->GetLoginData()->idUser, "parent-2");
  manager->DeleteLoginData();
  EXPECT_FALSE(manager->GetLoginData().has_value());
  // The capture has not been cleared since the fixture was built, so it covers saving, replacing
  // and deleting the login.
  EXPECT_FALSE(logs.Contains("secret-token"));
  EXPECT_FALSE(logs.Contains("other-token"));
}

}  // namespace
