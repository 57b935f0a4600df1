// School students, their codes and reinforcement slots; authorisation by project; newer data wins.
#include <set>

#include "backend/Crypto.h"
#include "backend/tests/BackendFixture.h"

namespace {

using backendtest::Answer;
using backendtest::BackendFixture;

TEST_F(BackendFixture, SchoolStudentsConnectByCodeAndReadTheirReinforcements) {
  const auto school = store->CreateSchool("proj-1", "CEIP Las Flores");
  const auto student = store->CreateSchoolStudent(school.id, "Marta", "");
  ASSERT_EQ(student.code.size(), 12u);
  store->SetReinforcements(student.id, {{"slot_a", 1}});

  // The game sends the code in capitals to the login and as typed to the all-data download.
  std::string lower = student.code;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const Answer login = Get("/fenda/login/" + student.code + "/proj-1/tablet-7");
  ASSERT_EQ(login.Code(), 1) << login.body;
  EXPECT_EQ(login.json["studentId"], student.id);
  EXPECT_EQ(login.json["points"], 0);
  EXPECT_TRUE(login.json["lastUpdate"].is_string());
  const Answer all = Get("/fenda/getAllData/" + lower + "/proj-1");
  ASSERT_EQ(all.status, 200);
  EXPECT_EQ(all.json["userData"]["studentId"], student.id);
  EXPECT_EQ(all.json["userData"]["name"], "Marta");
  // Dressed as the catalogue's first player: body and face never both empty.
  EXPECT_EQ(all.json["CostumesEquipedByUser"]["cara"], "item_cara_a");
  EXPECT_EQ(all.json["CostumesEquipedByUser"]["cuerpo"], "item_cuerpo_a");
  const Answer refuerzos = Get("/fenda/getRefuerzosFenda/" + student.id + "/proj-1");
  ASSERT_EQ(refuerzos.json["REFUERZOS"].size(), 1u);
  EXPECT_EQ(refuerzos.json["REFUERZOS"][0]["slotId"], "slot_a");
  // The code from another project's device is refused.
  EXPECT_EQ(Get("/fenda/login/" + student.code + "/proj-2/tablet-7").Code(), -2);
  // The school student logs out of its device.
  EXPECT_EQ(
      Post("/users/logOut", {{"studentId", student.id}, {"proyectId", "proj-1"}, {"deviceId", "tablet-7"}})
          .Code(),
      1);
}

TEST_F(BackendFixture, CodesAndIdsAreLongRandomAndFromTheirAlphabets) {
  const auto school = store->CreateSchool("proj-1", "CEIP");
  std::set<std::string> codes, ids;
  const std::string alphabet = tavol_backend::Crypto::kCodeAlphabet;
  for (const char* lookAlike : {"0", "O", "1", "I", "L"})
    EXPECT_EQ(alphabet.find(lookAlike), std::string::npos);
  for (int i = 0; i < 200; ++i) {
    const auto s = store->CreateSchoolStudent(school.id, "N" + std::to_string(i), "");
    EXPECT_EQ(s.code.find_first_not_of(alphabet), std::string::npos) << s.code;
    EXPECT_EQ(s.id.size(), 32u);  // 160 bits in base 32
    EXPECT_EQ(s.id.find_first_not_of("abcdefghijklmnopqrstuvwxyz234567"), std::string::npos);
    codes.insert(s.code);
    ids.insert(s.id);
  }
  EXPECT_EQ(codes.size(), 200u);
  EXPECT_EQ(ids.size(), 200u);
  // Ids are not sequential: neighbours share no long prefix.
  auto it = ids.begin();
  const std::string first = *it++;
  EXPECT_NE(first.substr(0, 8), it->substr(0, 8));
}

TEST_F(BackendFixture, GuessingCodesFromOneAddressIsSlowedDown) {
  Stop();
  tavol_backend::ApiSettings settings;
  settings.failuresPerAddress = 5;
  Start(settings);
  const auto school = store->CreateSchool("proj-1", "CEIP");
  const auto student = store->CreateSchoolStudent(school.id, "Marta", "");
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(Get("/fenda/login/AAAAAAAAAAA" + std::to_string(i) + "/proj-1/d").Code(), -2);
  EXPECT_EQ(Get("/fenda/login/" + student.code + "/proj-1/d").Code(), -11);
}

TEST_F(BackendFixture, WritesForAnotherProjectsStudentAreRefusedAndChangeNothing) {
  const std::string mine = FirstPlayer(Register("a@example.org"));
  const std::string theirs = FirstPlayer(Register("b@example.org", "secreto123", "proj-2"));
  // Knowing the other project's id is not enough.
  EXPECT_EQ(Post("/fenda/saveProgress", ProgressFields(theirs, "03/15/2026 10:20:30")).Code(), -4);
  EXPECT_EQ(Get("/fenda/getAllData/" + theirs + "/proj-1").Code(), -4);
  EXPECT_EQ(Post("/fenda/saveProgress", ProgressFields(theirs, "03/15/2026 10:20:30", 3, "slot_a", "proj-2"))
                .Code(),
            1);
  EXPECT_TRUE(Get("/fenda/getAllData/" + mine + "/proj-1").json["progres"].empty());
  EXPECT_EQ(Get("/fenda/getAllData/" + theirs + "/proj-2").json["progres"].size(), 1u);
}

TEST_F(BackendFixture, NewerDataWinsAcrossDevicesAndOlderWritesAreKeptInTheJournal) {
  const std::string player = FirstPlayer(Register("a@example.org"));
  // Device A plays later than device B, but B's upload arrives last.
  ASSERT_EQ(Post("/fenda/saveProgress", ProgressFields(player, "03/15/2026 10:00:05", 6)).Code(), 1);
  const Answer stale = Post("/fenda/saveProgress", ProgressFields(player, "03/15/2026 10:00:04", 2));
  EXPECT_EQ(stale.Code(), 2);  // a success for the game (> 0): not resent forever
  EXPECT_FALSE(stale.Message().empty());
  // The same second: the later arrival wins.
  ASSERT_EQ(Post("/fenda/saveProgress", ProgressFields(player, "03/15/2026 10:00:05", 7)).Code(), 1);
  // Another slot is its own thing.
  ASSERT_EQ(Post("/fenda/saveProgress", ProgressFields(player, "01/01/2026 09:00:00", 1, "slot_g")).Code(),
            1);
  Answer all = Get("/fenda/getAllData/" + player + "/proj-1");
  ASSERT_EQ(all.json["progres"].size(), 2u);
  EXPECT_EQ(all.json["progres"][0]["stars"], 7);
  EXPECT_EQ(all.json["progres"][1]["stars"], 1);
  // The player's last update is the newest date received, across years and months.
  EXPECT_EQ(Get("/fenda/getLastUpdateDate/" + player + "/proj-1").json["LastUpdate"], "03/15/2026 10:00:05");
  // A profile write older than the held one is answered 1 (the game judges it on 1) but not applied.
  auto profile = [&](const std::string& date, const std::string& name) {
    return backendtest::Fields{
        {"studentId", player}, {"proyectId", "proj-1"}, {"nombre", name}, {"apellido", ""}, {"zurdo", "0"},
        {"lastUpdate", date},  {"cara", "c"},           {"cuerpo", "b"},  {"traje", ""},    {"pelo", ""},
        {"barba", ""},         {"gafas", ""},           {"gorro", ""},    {"accesorio", ""}};
  };
  EXPECT_EQ(Post("/fenda/saveAvatarData", profile("12/31/2026 23:59:59", "Nueva")).Code(), 1);
  EXPECT_EQ(Post("/fenda/saveAvatarData", profile("01/01/2027 00:00:00", "Mas nueva")).Code(), 1);
  const Answer old = Post("/fenda/saveAvatarData", profile("12/31/2026 23:59:58", "Vieja"));
  EXPECT_EQ(old.Code(), 1);
  EXPECT_NE(old.Message().find("recientes"), std::string::npos);
  all = Get("/fenda/getAllData/" + player + "/proj-1");
  EXPECT_EQ(all.json["userData"]["name"], "Mas nueva");
  EXPECT_EQ(all.json["userData"]["lastUpdate"], "01/01/2027 00:00:00");
  // Nothing dropped silently: every write is in the journal, applied or not.
  EXPECT_EQ(store->JournalCount(player), 7);
  // Robot score: the newer wins too.
  EXPECT_EQ(Post("/fenda/updateRobotScore", {{"studentId", player},
                                             {"proyectId", "proj-1"},
                                             {"puntos", "30"},
                                             {"lastUpdate", "01/03/2027 00:00:00"}})
                .Code(),
            1);
  EXPECT_EQ(Post("/fenda/updateRobotScore", {{"studentId", player},
                                             {"proyectId", "proj-1"},
                                             {"puntos", "10"},
                                             {"lastUpdate", "01/02/2027 12:00:00"}})
                .Code(),
            2);
  EXPECT_EQ(Get("/fenda/getAllData/" + player + "/proj-1").json["userData"]["points"], 30);
}

TEST_F(BackendFixture, DataSurvivesARestartOnTheSameDatabase) {
  const std::string player = FirstPlayer(Register("a@example.org"));
  ASSERT_EQ(Post("/fenda/saveProgress", ProgressFields(player, "03/15/2026 10:00:05", 6)).Code(), 1);
  Restart();
  EXPECT_EQ(store->SchemaVersion(), 1);
  EXPECT_EQ(Get("/fenda/getAllData/" + player + "/proj-1").json["progres"][0]["stars"], 6);
}

TEST_F(BackendFixture, ConcurrentUploadsAreAllStored) {
  const std::string player = FirstPlayer(Register("a@example.org"));
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        if (Post("/fenda/saveProgress",
                 ProgressFields(player, "03/15/2026 10:00:05", i, "slot_" + std::to_string(t * 10 + i)))
                .Code() == 1) {
          ++ok;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(ok.load(), 80);
  EXPECT_EQ(Get("/fenda/getAllData/" + player + "/proj-1").json["progres"].size(), 80u);
}

}  // namespace
