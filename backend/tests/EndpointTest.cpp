// Every call the game makes, over real HTTP: the success answer with the keys the game reads, and each
// refusal with its code.
#include "backend/Dates.h"
#include "backend/tests/BackendFixture.h"

namespace {

using backendtest::Answer;
using backendtest::BackendFixture;
using backendtest::Fields;

// Month first, then day, then year. Uploads carry it as lastUpdate, and the reset test relies on
// it being earlier than 03/16/2026.
constexpr const char* kDate = "03/15/2026 10:20:30";

// Gives each test a newly registered account and the id of its first player, so tests neither
// share data nor depend on their order.
class Endpoints : public BackendFixture {
 protected:
  void SetUp() override {
    BackendFixture::SetUp();
    // A skip or fatal failure in the base SetUp only leaves that function. Without this check the
    // registration would go to a server that was never started.
    if (!Ready()) return;
    registration = Register("familia@example.org");
    player = FirstPlayer(registration);
    ASSERT_FALSE(player.empty());
  }

  // A complete, valid profile upload. RefusalsTable changes fields by position (1 is proyectId, 4
  // zurdo, 12 gorro), so a new field must go at the end or those indexes must move with it.
  // Costume parts that are not worn are sent as empty strings, not left out.
  Fields ProfileFields(const std::string& date, const std::string& name = "Ana") const {
    return {
        {"studentId", player}, {"proyectId", "proj-1"}, {"nombre", name},        {"apellido", "Gil"},
        {"zurdo", "1"},        {"lastUpdate", date},    {"cara", "item_cara_a"}, {"cuerpo", "item_cuerpo_a"},
        {"traje", ""},         {"pelo", "item_pelo_a"}, {"barba", ""},           {"gafas", ""},
        {"gorro", ""},         {"accesorio", ""}};
  }

  Answer registration;
  std::string player;
};

TEST_F(Endpoints, StatusProbeAnswersCodeOne) {
  const Answer a = Get("/");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.Code(), 1);
}

// Compares the answer with the two default users of the test catalogue. The player order must
// match that list, and costumes[i] must belong to students[i].
TEST_F(Endpoints, RegistrationCreatesTheCataloguePlayersWithBodyAndFace) {
  ASSERT_EQ(registration.Code(), 1);
  const auto& user = registration.json["USER"];
  for (const char* key : {"userId", "email", "token", "lastStudentId"}) {
    EXPECT_TRUE(user[key].is_string() && !user[key].get<std::string>().empty()) << key;
  }
  EXPECT_EQ(user["token"].get<std::string>().size(), 64u);
  const auto& students = registration.json["STUDENTS"];
  const auto& costumes = registration.json["COSTUMES"];
  ASSERT_EQ(students.size(), 2u);
  ASSERT_EQ(costumes.size(), 2u);
  EXPECT_EQ(students[0]["name"], "Ana");
  EXPECT_EQ(students[1]["name"], "Leo");
  // The catalogue holds leftHanded as true for Leo; the answer carries it as the number 1.
  EXPECT_EQ(students[1]["zurdo"], 1);
  EXPECT_EQ(user["lastStudentId"], students[0]["studentId"]);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(costumes[i]["idUser"], students[i]["studentId"]);
    // Fails only when face and body are both empty; the exact items are checked below.
    EXPECT_FALSE(costumes[i]["cara"].get<std::string>().empty() &&
                 costumes[i]["cuerpo"].get<std::string>().empty());
    // Every part has to be a string, also when nothing is worn there; null would fail.
    for (const char* part : {"cara", "cuerpo", "pelo", "traje", "gorro", "gafas", "barba", "accesorio"}) {
      EXPECT_TRUE(costumes[i][part].is_string()) << part;
    }
  }
  EXPECT_EQ(costumes[0]["cara"], "item_cara_a");
  EXPECT_EQ(costumes[0]["cuerpo"], "item_cuerpo_a");
  EXPECT_EQ(costumes[0]["pelo"], "item_pelo_a");
  // The player without items in the catalogue still gets a body and a face.
  EXPECT_FALSE(costumes[1]["cuerpo"].get<std::string>().empty());
}

// Sends five kinds of upload for one player and then reads them back. All carry the same
// lastUpdate and all must answer 1, so a date equal to the stored one is not refused.
TEST_F(Endpoints, EveryUploadIsStoredAndReadBackInAllData) {
  EXPECT_EQ(Post("/fenda/saveProgress", ProgressFields(player, kDate, 5, "slot_g")).Code(), 1);
  EXPECT_EQ(Post("/fenda/saveBotData", {{"studentId", player},
                                        {"proyectId", "proj-1"},
                                        {"robPoints", "12"},
                                        {"success", "4"},
                                        {"slotIdFailed", "[slot_a,slot_g]"},
                                        {"lastUpdate", kDate}})
                .Code(),
            1);
  // The last score sent wins: points must read 15 below, not 34, the sum of the 7, 12 and 15 sent
  // so far.
  EXPECT_EQ(Post("/fenda/updateRobotScore",
                 {{"studentId", player}, {"proyectId", "proj-1"}, {"puntos", "15"}, {"lastUpdate", kDate}})
                .Code(),
            1);
  EXPECT_EQ(Post("/fenda/saveAvatarData", ProfileFields(kDate, "Anita")).Code(), 1);
  // This item is not in the test catalogue and is accepted all the same. Its dateWhenAvaliable has
  // the day first, unlike lastUpdate, and must come back exactly as sent.
  EXPECT_EQ(Post("/fenda/saveAvatarElement", {{"studentId", player},
                                              {"proyectId", "proj-1"},
                                              {"idCostumeItem", "item_gorro_x"},
                                              {"equippedByDefault", "0"},
                                              {"dateWhenAvaliable", "15/03/2026 10:20:30"},
                                              {"categorie", "6"},
                                              {"lastUpdate", kDate}})
                .Code(),
            1);

  const Answer all = Get("/fenda/getAllData/" + player + "/proj-1");
  ASSERT_EQ(all.status, 200);
  const auto& user = all.json["userData"];
  EXPECT_EQ(user["studentId"], player);
  EXPECT_EQ(user["points"], 15);
  EXPECT_EQ(user["lastUpdate"], kDate);
  EXPECT_EQ(user["name"], "Anita");
  EXPECT_EQ(user["surname"], "Gil");
  EXPECT_EQ(user["zurdo"], 1);
  // One row only: the slots listed in slotIdFailed of the bot data must not appear as progress.
  ASSERT_EQ(all.json["progres"].size(), 1u);
  EXPECT_EQ(all.json["progres"][0]["slotId"], "slot_g");
  EXPECT_EQ(all.json["progres"][0]["course"], 1);
  EXPECT_EQ(all.json["progres"][0]["stars"], 5);
  EXPECT_EQ(all.json["progres"][0]["comodines"], 2);
  EXPECT_EQ(all.json["progres"][0]["areaId"], 1);  // GRAMATICA, from the catalogue
  EXPECT_EQ(all.json["CostumesEquipedByUser"]["pelo"], "item_pelo_a");
  ASSERT_EQ(all.json["CostumesAvailablesByUser"].size(), 1u);
  const auto& won = all.json["CostumesAvailablesByUser"][0];
  EXPECT_EQ(won["idCostumeItem"], "item_gorro_x");
  EXPECT_EQ(won["categorie"], 6);
  EXPECT_EQ(won["dateWhenAvaliable"], "15/03/2026 10:20:30");
  // The bot session is counted in the store directly, as the checks on the answer above do not
  // cover it.
  EXPECT_EQ(store->RobotSessionCount(player), 1);

  const Answer last = Get("/fenda/getLastUpdateDate/" + player + "/proj-1");
  EXPECT_EQ(last.Code(), 1);
  EXPECT_EQ(last.json["LastUpdate"], kDate);
}

// The reset is dated one day after the progress upload. It clears progress and points, but takes
// name and date from the profile sent with it.
TEST_F(Endpoints, ResetDeletesTheDataAndKeepsTheProfileSent) {
  ASSERT_EQ(Post("/fenda/saveProgress", ProgressFields(player, kDate)).Code(), 1);
  ASSERT_EQ(Post("/fenda/resetUserData", ProfileFields("03/16/2026 08:00:00", "Nueva")).Code(), 1);
  const Answer all = Get("/fenda/getAllData/" + player + "/proj-1");
  EXPECT_TRUE(all.json["progres"].empty());
  EXPECT_EQ(all.json["userData"]["points"], 0);
  EXPECT_EQ(all.json["userData"]["name"], "Nueva");
  EXPECT_EQ(all.json["userData"]["lastUpdate"], "03/16/2026 08:00:00");
  // A progress row older than the reset does not come back.
  EXPECT_EQ(Post("/fenda/saveProgress", ProgressFields(player, kDate)).Code(), 2);
  EXPECT_TRUE(Get("/fenda/getAllData/" + player + "/proj-1").json["progres"].empty());
}

// The list is an empty array, not a missing key, until there is something in it. The entries are
// put in through the store, and the number beside the slot id comes back as course.
TEST_F(Endpoints, ReinforcementsAnswerWithTheirList) {
  Answer a = Get("/fenda/getRefuerzosFenda/" + player + "/proj-1");
  EXPECT_EQ(a.Code(), 1);
  EXPECT_TRUE(a.json["REFUERZOS"].is_array() && a.json["REFUERZOS"].empty());
  store->SetReinforcements(player, {{"slot_a", 1}, {"slot_g", 2}});
  a = Get("/fenda/getRefuerzosFenda/" + player + "/proj-1");
  ASSERT_EQ(a.json["REFUERZOS"].size(), 2u);
  EXPECT_EQ(a.json["REFUERZOS"][0]["slotId"], "slot_a");
  EXPECT_EQ(a.json["REFUERZOS"][0]["course"], 1);
}

// Each call with each refusal: a JSON answer with a "CODE" other than 1 (and other than a success code
// for the calls judged on "CODE" > 0) and a message; never a 500.
TEST_F(Endpoints, RefusalsTable) {
  // One request and the code it must get. In this table -1 stands for missing or malformed input,
  // -2 for an unknown student or school code, -3 for an unknown project, -4 for an existing
  // project the student is not in, and -6 for a logout of an unknown account.
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    Fields fields;
    int code;
  };
  // Has an acceptable form but belongs to nobody, so it gets past the format checks and yields -2
  // or -6 instead of -1.
  const std::string unknown = "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz";
  // Starts from a valid upload and changes one thing, so the refusal can only come from that
  // change.
  auto progress = [&](auto change) {
    Fields f = ProgressFields(player, kDate);
    change(f);
    return f;
  };
  auto without = [&](const char* name) {
    return progress([name](Fields& f) {
      f.erase(std::remove_if(f.begin(), f.end(), [name](const auto& p) { return p.first == name; }), f.end());
    });
  };
  // A name that is not among the fields changes nothing. The upload would then stay valid and
  // answer 1, which the table reports as a wrong code.
  auto with = [&](const char* name, std::string value) {
    return progress([name, value](Fields& f) {
      for (auto& p : f) {
        if (p.first == name) p.second = value;
      }
    });
  };
  // Some rows sit on an edge. 99999999999 does not fit in 32 bits, 02/30 has a valid month and a
  // day number that exists in other months, and " 3" would pass a parser that skips spaces. The
  // encoded slash expects -2, not -1: the path is split before decoding, so the id with "/x" stays
  // one segment and is simply unknown, while a real extra segment is malformed.
  const std::vector<Case> cases = {
      {"missing studentId", "POST", "/fenda/saveProgress", without("studentId"), -1},
      {"missing lastUpdate", "POST", "/fenda/saveProgress", without("lastUpdate"), -1},
      {"missing slotId", "POST", "/fenda/saveProgress", without("slotId"), -1},
      {"stars not a number", "POST", "/fenda/saveProgress", with("success", "tres"), -1},
      {"stars with spaces", "POST", "/fenda/saveProgress", with("success", " 3"), -1},
      {"stars negative", "POST", "/fenda/saveProgress", with("success", "-1"), -1},
      {"stars overflow", "POST", "/fenda/saveProgress", with("success", "99999999999"), -1},
      {"date in another form", "POST", "/fenda/saveProgress", with("lastUpdate", "2026-03-15 10:20:30"), -1},
      {"date 13th month", "POST", "/fenda/saveProgress", with("lastUpdate", "13/15/2026 10:20:30"), -1},
      {"date 30 February", "POST", "/fenda/saveProgress", with("lastUpdate", "02/30/2026 10:20:30"), -1},
      {"slot id too long", "POST", "/fenda/saveProgress", with("slotId", std::string(129, 'x')), -1},
      {"control character", "POST", "/fenda/saveProgress", with("slotId", "slot\n_a"), -1},
      {"unknown student", "POST", "/fenda/saveProgress", with("studentId", unknown), -2},
      {"unknown project", "POST", "/fenda/saveProgress", with("proyectId", "nunca-creado"), -3},
      {"other project", "POST", "/fenda/saveProgress", with("proyectId", "proj-2"), -4},
      {"bot data without brackets",
       "POST",
       "/fenda/saveBotData",
       {{"studentId", player},
        {"proyectId", "proj-1"},
        {"robPoints", "1"},
        {"success", "1"},
        {"slotIdFailed", "slot_a"},
        {"lastUpdate", kDate}},
       -1},
      {"score missing puntos",
       "POST",
       "/fenda/updateRobotScore",
       {{"studentId", player}, {"proyectId", "proj-1"}, {"lastUpdate", kDate}},
       -1},
      {"avatar zurdo 2", "POST", "/fenda/saveAvatarData",
       [&] {
         // Position 4 is zurdo, which is sent as "1" in a valid profile; 2 is a number but out of
         // range.
         Fields f = ProfileFields(kDate);
         f[4].second = "2";
         return f;
       }(),
       -1},
      {"avatar missing gorro", "POST", "/fenda/saveAvatarData",
       [&] {
         Fields f = ProfileFields(kDate);
         // Position 12 is gorro. An empty value is accepted there, a missing field is not.
         f.erase(f.begin() + 12);
         return f;
       }(),
       -1},
      {"element category 8",
       "POST",
       "/fenda/saveAvatarElement",
       {{"studentId", player},
        {"proyectId", "proj-1"},
        {"idCostumeItem", "x"},
        {"equippedByDefault", "0"},
        {"dateWhenAvaliable", kDate},
        {"categorie", "8"},
        {"lastUpdate", kDate}},
       -1},
      {"reset other project", "POST", "/fenda/resetUserData",
       [&] {
         Fields f = ProfileFields(kDate);
         // Position 1 is proyectId. proj-2 exists, so the answer is -4 and not -3.
         f[1].second = "proj-2";
         return f;
       }(),
       -4},
      {"login missing password",
       "POST",
       "/users/loginFromApp",
       {{"email", "familia@example.org"}, {"proyectId", "proj-1"}, {"deviceId", "d"}},
       -1},
      {"login unknown project",
       "POST",
       "/users/loginFromApp",
       {{"email", "familia@example.org"}, {"password", "secreto123"}, {"proyectId", "x"}, {"deviceId", "d"}},
       -3},
      {"register missing proyectId",
       "POST",
       "/users/registerFromApp",
       {{"email", "otra@example.org"}, {"password", "secreto123"}},
       -1},
      {"logout unknown account",
       "POST",
       "/users/logOut",
       {{"studentId", unknown}, {"proyectId", "proj-1"}, {"deviceId", "d"}},
       -6},
      {"logout other project",
       "POST",
       "/users/logOut",
       {{"studentId", player}, {"proyectId", "proj-2"}, {"deviceId", "d"}},
       -4},
      {"new pass missing email", "POST", "/users/newPass", {}, -1},
      {"all data unknown", "GET", "/fenda/getAllData/" + unknown + "/proj-1", {}, -2},
      {"all data other project", "GET", "/fenda/getAllData/" + player + "/proj-2", {}, -4},
      {"all data unknown project", "GET", "/fenda/getAllData/" + player + "/nunca", {}, -3},
      {"all data missing project", "GET", "/fenda/getAllData/" + player, {}, -1},
      {"all data extra segment", "GET", "/fenda/getAllData/" + player + "/proj-1/x", {}, -1},
      {"all data encoded slash", "GET", "/fenda/getAllData/" + player + "%2Fx/proj-1", {}, -2},
      {"last update other project", "GET", "/fenda/getLastUpdateDate/" + player + "/proj-2", {}, -4},
      {"refuerzos unknown", "GET", "/fenda/getRefuerzosFenda/" + unknown + "/proj-1", {}, -2},
      {"school login unknown code", "GET", "/fenda/login/ABCDEFGHJKMN/proj-1/dev", {}, -2},
      {"school login missing device", "GET", "/fenda/login/ABCDEFGHJKMN/proj-1", {}, -1},
      {"broken segment encoding", "GET", "/fenda/getAllData/%zz/proj-1", {}, -1},
  };
  // These refusals travel with HTTP status 200; the reason is in CODE and the message. All cases
  // run against the same server and player, so one wrongly accepted upload also shows in the
  // checks after the loop.
  for (const Case& c : cases) {
    const Answer a = c.method == "GET" ? Get(c.path) : Post(c.path, c.fields);
    EXPECT_EQ(a.status, 200) << c.name << ": " << a.body;
    EXPECT_EQ(a.Code(), c.code) << c.name << ": " << a.body;
    EXPECT_FALSE(a.Message().empty()) << c.name;
  }
  // Nothing of it reached the student's data.
  const Answer all = Get("/fenda/getAllData/" + player + "/proj-1");
  EXPECT_TRUE(all.json["progres"].empty());
  // Registration sets no update date and a refused upload must not set one either, so the value is
  // still the one for never.
  EXPECT_EQ(all.json["userData"]["lastUpdate"], tavol_backend::Dates::kNever);
}

// Covers requests that fail before their fields can be judged. The HTTP status differs by case,
// but a JSON body with CODE and message is required each time.
TEST_F(Endpoints, TransportLevelRefusalsStillCarryCodeAndMessage) {
  struct Case {
    const char* name;
    std::string path;
    std::string body;
    std::string contentType;
    int status;
  };
  // 204800 characters, enough to pass the body limit and get 413.
  const std::string big(200 * 1024, 'a');
  // %G1 is not hexadecimal and %2 stops after one digit. %C3%28 decodes, but C3 opens a two-byte
  // UTF-8 sequence and 28 cannot continue it. A repeated field is refused instead of one of its
  // values being picked.
  const std::vector<Case> cases = {
      {"body over the limit", "/fenda/saveProgress", "studentId=" + big, "application/x-www-form-urlencoded",
       413},
      {"broken form encoding", "/fenda/saveProgress", "studentId=%G1&proyectId=proj-1",
       "application/x-www-form-urlencoded", 200},
      {"truncated percent", "/fenda/saveProgress", "studentId=abc%2", "application/x-www-form-urlencoded",
       200},
      {"invalid utf-8", "/fenda/saveProgress", "studentId=%C3%28", "application/x-www-form-urlencoded", 200},
      {"repeated field", "/fenda/saveProgress", "studentId=a&studentId=b",
       "application/x-www-form-urlencoded", 200},
      {"json instead of a form", "/fenda/saveProgress", R"({"studentId":"a"})", "application/json", 200},
      {"unknown path", "/fenda/noExiste", "a=b", "application/x-www-form-urlencoded", 404},
  };
  for (const Case& c : cases) {
    const Answer a = PostRaw(c.path, c.body, c.contentType);
    EXPECT_EQ(a.status, c.status) << c.name << ": " << a.body;
    EXPECT_NE(a.Code(), 1) << c.name;
    // Code() gives 0 when the body is no JSON object or has no CODE, so this check proves that a
    // code was really sent.
    EXPECT_NE(a.Code(), 0) << c.name << ": " << a.body;
    EXPECT_FALSE(a.Message().empty()) << c.name;
  }
  // The path exists for POST only, so a GET gets 405 where an unknown path gets 404.
  EXPECT_EQ(Get("/fenda/saveProgress").status, 405);
  EXPECT_EQ(Get("/").Code(), 1);  // still serving
}

// Quotes and SQL keywords must come back unchanged from a name and a slot id. The slot id is not
// in the catalogue, which does not stop the upload.
TEST_F(Endpoints, SqlLookingTextIsStoredAsText) {
  const std::string hostile = "Robert'); DROP TABLE students;--";
  Fields f = ProfileFields(kDate, hostile);
  ASSERT_EQ(Post("/fenda/saveAvatarData", f).Code(), 1);
  ASSERT_EQ(Post("/fenda/saveProgress", ProgressFields(player, kDate, 1, "x' OR '1'='1")).Code(), 1);
  const Answer all = Get("/fenda/getAllData/" + player + "/proj-1");
  EXPECT_EQ(all.json["userData"]["name"], hostile);
  EXPECT_EQ(all.json["progres"][0]["slotId"], "x' OR '1'='1");
  // Decodes to x' OR '1'='1 in the student segment. If the text became part of a condition it
  // could match every row; as a plain value it matches no student, hence -2.
  EXPECT_EQ(Get("/fenda/getAllData/" + std::string("x'%20OR%20'1'%3D'1") + "/proj-1").Code(), -2);
}

// Sends a password, an e-mail address, a school code and a player id, two of them inside the path,
// and then searches the log for each. The log therefore cannot hold request paths as they came in.
TEST_F(Endpoints, TheLogNamesNoSecret) {
  // The answer is not looked at; the call is made for the line it leaves in the log.
  Post("/users/loginFromApp", {{"email", "familia@example.org"},
                               {"password", "secreto123"},
                               {"proyectId", "proj-1"},
                               {"deviceId", "d"}});
  const std::string token = registration.json["USER"]["token"];
  Get("/fenda/login/SECRETCODE99/proj-1/dev");
  Get("/fenda/getAllData/" + player + "/proj-1");
  // The log belongs to the fixture and outlives the server, so it can be read afterwards. The
  // second Stop in TearDown finds nothing left to do.
  Stop();  // every line written
  const std::string text = log.str();
  // Shows that requests are logged at all; an empty log would pass the search for secrets.
  EXPECT_NE(text.find("/users/loginFromApp"), std::string::npos);
  for (const std::string& secret : {std::string("secreto123"), token, std::string("SECRETCODE99"), player,
                                    std::string("familia@example.org")}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
  }
  // One JSON line per request.
  std::istringstream lines(text);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    EXPECT_TRUE(j.is_object()) << line;
    ++count;
  }
  // The registration from SetUp and the three calls above. Another request in SetUp or in this
  // test changes the number.
  EXPECT_EQ(count, 4);
}

}  // namespace
