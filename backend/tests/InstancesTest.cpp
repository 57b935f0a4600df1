// Several tavol-server processes on one database, as a deployment runs them behind a load balancer:
// nothing a call needs lives in one instance's memory (tokens, reset links, reinforcement marks, the
// progress itself), and an instance killed in the middle of the load loses no write it had answered.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "backend/HttpServer.h"
#include "backend/tests/BackendFixture.h"
#include "backend/tests/LoadBalancer.h"
#include "backend/tests/ServerProcess.h"
#include "backend/tests/TestDatabase.h"
#include "tests/support/TempDir.h"

namespace {

using backendtest::Call;
using backendtest::Fields;
using backendtest::LoadBalancer;
using backendtest::Reply;
using backendtest::RunProgram;
using backendtest::ServerProcess;

TEST(ClientAddress, ForwardedForIsBelievedOnlyFromATrustedProxy) {
  const std::vector<std::string> proxies = {"10.0.0.5", "10.0.0.6"};
  struct Case {
    const char* name;
    std::string peer;
    std::string forwardedFor;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"direct client, header ignored", "203.0.113.9", "198.51.100.1", "203.0.113.9"},
      {"proxy without header", "10.0.0.5", "", "10.0.0.5"},
      {"proxy names the client", "10.0.0.5", "198.51.100.1", "198.51.100.1"},
      {"client's own entry on the left is not believed", "10.0.0.5", "1.2.3.4, 198.51.100.1", "198.51.100.1"},
      {"two proxies in a row", "10.0.0.6", "198.51.100.1,10.0.0.5", "198.51.100.1"},
      {"only proxies", "10.0.0.5", "10.0.0.6", "10.0.0.5"},
      {"IPv6 client", "10.0.0.5", "2001:db8::7", "2001:db8::7"},
      {"hostile entry", "10.0.0.5", "x'; DROP TABLE tokens;--", "10.0.0.5"},
      {"empty entry", "10.0.0.5", "198.51.100.1, ", "10.0.0.5"},
      {"over-long entry", "10.0.0.5", std::string(60, '1'), "10.0.0.5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tavol_backend::ClientAddress(c.peer, c.forwardedFor, proxies), c.expected) << c.name;
  }
  EXPECT_EQ(tavol_backend::ClientAddress("10.0.0.5", "198.51.100.1", {}), "10.0.0.5");
}

Fields Progress(const std::string& player, const std::string& slot, int stars, const std::string& date) {
  return {{"studentId", player},
          {"proyectId", "p"},
          {"robPoints", std::to_string(stars * 10)},
          {"success", std::to_string(stars)},
          {"slotId", slot},
          {"course", "1"},
          {"comodines", "0"},
          {"lastUpdate", date}};
}

// The database the instances share: one SQLite file, or one PostgreSQL database (the "pg." runs).
class Instances : public ::testing::Test {
 protected:
  void SetUp() override { TAVOL_NEED_DATABASE(database); }
  std::string DatabaseUrl() const { return database.url(); }

  std::vector<std::string> Args(const std::string& publicUrl = {}) const {
    std::vector<std::string> args = {
        "--port",           "0", "--database",      DatabaseUrl(), "--mail-dir", (dir / "mail").string(),
        "--create-project", "p", "--trusted-proxy", "127.0.0.1"};
    if (!publicUrl.empty()) args.insert(args.end(), {"--public-url", publicUrl});
    return args;
  }

  void StartTwo(const std::string& publicUrl = {}) {
    ASSERT_TRUE(first.Start(Args(publicUrl), (dir / "first.log").string()));
    ASSERT_TRUE(second.Start(Args(publicUrl), (dir / "second.log").string()));
  }

  std::string MailText() const {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "mail")) {
      std::ifstream in(entry.path());
      text += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return text;
  }

  testsupport::TempDir dir;
  backendtest::TestDatabase database{dir.path()};
  ServerProcess first, second;  // stopped before the database goes
};

// One device alternates between the two instances call by call; a second device of the same account reads
// everything back, each read from the other instance than the write.
TEST_F(Instances, ADeviceAlternatingBetweenTwoInstancesAndASecondDeviceReadingItAllBack) {
  StartTwo();
  ServerProcess* instances[2] = {&first, &second};
  auto at = [&](int i) { return instances[i % 2]->port(); };

  const Reply reg = Call(at(0), "POST", "/users/registerFromApp",
                         {{"email", "familia@example.org"}, {"password", "secreto123"}, {"proyectId", "p"}});
  ASSERT_EQ(reg.Code(), 1) << reg.json.dump();
  const std::string player = reg.json["STUDENTS"][0]["studentId"];
  const std::string userId = reg.json["USER"]["userId"];
  // A second registration of the same e-mail on the other instance is refused.
  EXPECT_EQ(Call(at(1), "POST", "/users/registerFromApp",
                 {{"email", "FAMILIA@example.org"}, {"password", "secreto123"}, {"proyectId", "p"}})
                .Code(),
            -7);

  // The first device: twelve progress rows, a robot session, the score and the avatar, alternately.
  for (int i = 0; i < 12; ++i) {
    const std::string date = "05/0" + std::to_string(1 + i % 9) + "/2026 10:00:0" + std::to_string(i % 10);
    ASSERT_EQ(Call(at(i), "POST", "/fenda/saveProgress",
                   Progress(player, "slot_" + std::to_string(i), 1 + i % 3, date))
                  .Code(),
              1)
        << i;
  }
  // A rewrite of slot_0 with an older date, through the other instance, is kept out.
  EXPECT_EQ(
      Call(at(1), "POST", "/fenda/saveProgress", Progress(player, "slot_0", 3, "04/01/2026 10:00:00")).Code(),
      2);
  ASSERT_EQ(Call(at(1), "POST", "/fenda/saveBotData",
                 {{"studentId", player},
                  {"proyectId", "p"},
                  {"robPoints", "70"},
                  {"success", "7"},
                  {"slotIdFailed", "[slot_3]"},
                  {"lastUpdate", "06/01/2026 10:00:00"}})
                .Code(),
            1);
  Fields avatar = {{"studentId", player}, {"proyectId", "p"}, {"nombre", "Lucia"},
                   {"apellido", ""},      {"zurdo", "1"},     {"lastUpdate", "06/02/2026 10:00:00"}};
  for (const char* part : tavol_backend::kWornFields) avatar.emplace_back(part, "");
  avatar[6].second = "cara_2";
  const Reply saved = Call(at(0), "POST", "/fenda/saveAvatarData", avatar);
  ASSERT_EQ(saved.Code(), 1) << saved.json.dump();

  // The second device logs in on one instance and reads from the other.
  const Reply login = Call(
      at(1), "POST", "/users/loginFromApp",
      {{"email", "familia@example.org"}, {"password", "secreto123"}, {"proyectId", "p"}, {"deviceId", "b"}});
  ASSERT_EQ(login.Code(), 1) << login.json.dump();
  for (int i = 0; i < 2; ++i) {
    const Reply all = Call(at(i), "GET", "/fenda/getAllData/" + player + "/p");
    ASSERT_EQ(all.Code(), 1) << all.json.dump();
    ASSERT_EQ(all.json["progres"].size(), 12u) << all.json.dump();
    std::set<std::string> slots;
    for (const auto& row : all.json["progres"]) slots.insert(row["slotId"].get<std::string>());
    EXPECT_EQ(slots.size(), 12u);
    EXPECT_EQ(all.json["userData"]["name"], "Lucia");
    EXPECT_EQ(all.json["userData"]["lastUpdate"], "06/02/2026 10:00:00");
    EXPECT_EQ(Call(at(i), "GET", "/fenda/getLastUpdateDate/" + player + "/p").json["LastUpdate"],
              "06/02/2026 10:00:00");
  }

  // Reinforcement marks a teacher sets reach the game through either instance.
  std::string out, err;
  ASSERT_EQ(RunProgram({"admin", "--database", DatabaseUrl(), "set-reinforcement", player, "slot_4:1"}, "",
                       out, err),
            0)
      << err;
  for (int i = 0; i < 2; ++i) {
    const Reply r = Call(at(i), "GET", "/fenda/getRefuerzosFenda/" + player + "/p");
    ASSERT_EQ(r.json["REFUERZOS"].size(), 1u) << r.json.dump();
    EXPECT_EQ(r.json["REFUERZOS"][0]["slotId"], "slot_4");
  }

  // A forgotten-password link mailed by one instance is used once on the other.
  ASSERT_EQ(Call(at(0), "POST", "/users/newPass", {{"email", "familia@example.org"}}).Code(), 1);
  std::smatch link;
  const std::string mail = MailText();
  ASSERT_TRUE(std::regex_search(mail, link, std::regex("clave=([0-9a-f]{64})"))) << mail;
  httplib::Client other("127.0.0.1", at(1));
  const std::string form = "clave=" + link[1].str() + "&nueva=nuevaclave1&repite=nuevaclave1";
  auto page = other.Post("/web/restablecer", form, "application/x-www-form-urlencoded");
  ASSERT_TRUE(page);
  EXPECT_NE(page->body.find("Contraseña guardada"), std::string::npos) << page->body;
  httplib::Client back("127.0.0.1", at(0));
  page = back.Post("/web/restablecer", form, "application/x-www-form-urlencoded");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body.find("Contraseña guardada"), std::string::npos);  // used up on the other instance
  EXPECT_EQ(Call(at(0), "POST", "/users/loginFromApp",
                 {{"email", "familia@example.org"},
                  {"password", "nuevaclave1"},
                  {"proyectId", "p"},
                  {"deviceId", "c"}})
                .Code(),
            1);

  // Log-out on one instance ends the device's token the other instance issued.
  EXPECT_EQ(
      Call(at(0), "POST", "/users/logOut", {{"studentId", userId}, {"proyectId", "p"}, {"deviceId", "b"}})
          .Code(),
      1);
}

// Load through haproxy onto two instances; one is killed with SIGKILL in the middle. Every write that was
// answered with success is in the database afterwards, and the other instance carries on alone.
TEST_F(Instances, OneOfTwoInstancesKilledMidLoadBehindHaproxyLosesNoAnsweredWrite) {
  if (LoadBalancer::Program().empty()) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "haproxy is not installed (scripts/install-deps.sh)";
    GTEST_SKIP() << "haproxy is not installed (scripts/install-deps.sh)";
  }
  StartTwo();
  LoadBalancer balancer;
  std::string error;
  ASSERT_TRUE(balancer.Start({first.port(), second.port()}, dir.path(), error)) << error;

  const Reply reg = Call(balancer.port(), "POST", "/users/registerFromApp",
                         {{"email", "carga@example.org"}, {"password", "secreto123"}, {"proyectId", "p"}});
  ASSERT_EQ(reg.Code(), 1) << reg.json.dump();
  const std::string player = reg.json["STUDENTS"][0]["studentId"];

  constexpr int kClients = 6;
  constexpr int kBeforeKill = 150;  // answered writes before the kill
  constexpr int kAfterKill = 150;   // and after it
  std::mutex mutex;
  std::set<std::string> answered;  // slots the server answered with success
  int failed = 0;                  // calls without a success answer (in flight on the killed instance)
  int answeredAfterKill = 0;
  std::atomic<bool> killed{false}, done{false};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", balancer.port());
      client.set_read_timeout(10, 0);
      for (int i = 0; !done; ++i) {
        const std::string slot = "c" + std::to_string(c) + "_" + std::to_string(i);
        const Reply r =
            Call(client, "POST", "/fenda/saveProgress", Progress(player, slot, 2, "05/01/2026 10:00:00"));
        std::lock_guard lock(mutex);
        if (r.Code() == 1) {
          answered.insert(slot);
          if (killed) ++answeredAfterKill;
          if (answeredAfterKill >= kAfterKill) done = true;
        } else {
          ++failed;
        }
        if (failed > 1000) done = true;  // the other instance never took over
      }
    });
  }
  // The main thread kills the first instance once enough writes are answered.
  for (;;) {
    {
      std::lock_guard lock(mutex);
      if (answered.size() >= static_cast<std::size_t>(kBeforeKill) || done) break;
    }
    std::this_thread::yield();
  }
  EXPECT_EQ(first.StopWith(SIGKILL), 128 + SIGKILL);
  killed = true;
  for (auto& t : clients) t.join();

  EXPECT_GE(answeredAfterKill, kAfterKill) << "failed calls: " << failed;
  // Only calls in flight on the killed instance may fail: at most one per client connection and retry.
  EXPECT_LE(failed, kClients * 4);
  const Reply all = Call(second.port(), "GET", "/fenda/getAllData/" + player + "/p");
  ASSERT_EQ(all.Code(), 1);
  std::set<std::string> stored;
  for (const auto& row : all.json["progres"]) stored.insert(row["slotId"].get<std::string>());
  for (const std::string& slot : answered) EXPECT_EQ(stored.count(slot), 1u) << "answered but lost: " << slot;
  EXPECT_GE(stored.size(), answered.size());
  EXPECT_LE(stored.size(), answered.size() + static_cast<std::size_t>(failed));
}

}  // namespace
