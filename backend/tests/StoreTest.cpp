// The store under concurrent and failing writes, on whichever store the run tests (SQLite or PostgreSQL),
// and the PostgreSQL store across a restart of the database while the server runs.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <latch>
#include <thread>
#include <vector>

#include "backend/Api.h"
#include "backend/Crypto.h"
#include "backend/Store.h"
#include "backend/tests/BackendFixture.h"
#include "backend/tests/PgCluster.h"
#include "backend/tests/ServerProcess.h"
#include "backend/tests/TestDatabase.h"
#include "tests/support/TempDir.h"

namespace {

using backendtest::Answer;
using backendtest::BackendFixture;
using backendtest::TestDatabase;
using tavol_backend::Account;
using tavol_backend::Student;

Account NewAccount(const std::string& email) {
  Account a;
  a.id = tavol_backend::Crypto::NewId();
  a.project = "proj-1";
  a.email = email;
  a.passwordHash = "hash";
  return a;
}

Student NewPlayer(const Account& account, const std::string& name) {
  Student s;
  s.id = tavol_backend::Crypto::NewId();
  s.project = account.project;
  s.accountId = account.id;
  s.name = name;
  return s;
}

// Several creations of one account at the same moment, through the store and through the game's call: one
// wins, the others are told the e-mail is taken, and nothing of theirs is left behind.
TEST_F(BackendFixture, SimultaneousCreationsOfOneAccountEndWithOneWinner) {
  constexpr int kRacers = 8;
  std::vector<Account> accounts;
  std::vector<std::vector<Student>> players;
  for (int i = 0; i < kRacers; ++i) {
    // The same address in different letter cases is the same account.
    accounts.push_back(NewAccount(i % 2 ? "Carrera@Example.org" : "carrera@example.org"));
    players.push_back({NewPlayer(accounts.back(), "Ana"), NewPlayer(accounts.back(), "Leo")});
  }
  std::atomic<int> created{0}, failed{0};
  {
    std::latch start(kRacers);
    std::vector<std::jthread> threads;
    for (int i = 0; i < kRacers; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        try {
          if (store->CreateAccount(accounts[static_cast<std::size_t>(i)],
                                   players[static_cast<std::size_t>(i)], ""))
            ++created;
        } catch (const tavol_backend::StoreError&) {
          ++failed;
        }
      });
    }
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(failed, 0);
  const auto winners = store->AccountsWithEmail("CARRERA@example.org");
  ASSERT_EQ(winners.size(), 1u);
  int playersLeft = 0;
  for (const auto& group : players) {
    for (const Student& s : group) playersLeft += store->FindStudent(s.id).has_value() ? 1 : 0;
  }
  EXPECT_EQ(playersLeft, 2);
  EXPECT_EQ(store->StudentsOfAccount(winners[0].id).size(), 2u);

  // The same race through the game's registration call.
  std::vector<Answer> answers(kRacers);
  {
    std::latch start(kRacers);
    std::vector<std::jthread> threads;
    for (int i = 0; i < kRacers; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        answers[static_cast<std::size_t>(i)] = Register("juego@example.org");
      });
    }
  }
  int wins = 0;
  for (const Answer& a : answers) {
    EXPECT_EQ(a.status, 200) << a.body;
    if (a.Code() == 1) {
      ++wins;
    } else {
      EXPECT_EQ(a.Code(), tavol_backend::Codes::kEmailInUse) << a.body;
      EXPECT_EQ(a.Message(), "el e-mail ya esta registrado");
    }
  }
  EXPECT_EQ(wins, 1);
  EXPECT_EQ(store->AccountsWithEmail("juego@example.org").size(), 1u);
}

// A write that fails part-way leaves nothing of itself: the account is not there without its players, and
// a write for a student who does not exist leaves no journal row.
TEST_F(BackendFixture, AFailedWriteLeavesNothingHalfWritten) {
  Account account = NewAccount("mitad@example.org");
  const Student ana = NewPlayer(account, "Ana");
  // The second player repeats the first one's id: the insert fails after the account's row was written.
  EXPECT_THROW(store->CreateAccount(account, {ana, ana}, "token-mitad"), tavol_backend::StoreError);
  EXPECT_FALSE(store->FindAccountByEmail("proj-1", "mitad@example.org"));
  EXPECT_FALSE(store->FindStudent(ana.id));
  EXPECT_TRUE(store->CreateAccount(account, {ana}, "token-mitad"));
  EXPECT_EQ(store->StudentsOfAccount(account.id).size(), 1u);

  tavol_backend::WriteHeader h;
  h.studentId = "nadie";
  h.kind = "fenda/saveProgress";
  h.date = 100;
  h.dateText = "01/01/0001 00:01:40";
  h.fieldsJson = "{}";
  EXPECT_THROW(store->SaveProgress(h, {{1, "slot_a", 3, 0, 0}, 5}), tavol_backend::StoreError);
  EXPECT_EQ(store->JournalCount("nadie"), 0);
  // The store still serves after the failures.
  h.studentId = ana.id;
  EXPECT_EQ(store->SaveProgress(h, {{1, "slot_a", 3, 0, 0}, 5}), tavol_backend::WriteOutcome::Applied);
  EXPECT_EQ(store->Progress(ana.id).size(), 1u);
  EXPECT_EQ(store->JournalCount(ana.id), 1);
}

// PostgreSQL stopped and started again while the server program runs: a restart between two calls goes
// unnoticed (the pool's old connections are replaced), calls while it is down get the game's failure
// answer, and afterwards the same server answers again with everything written before.
TEST(PgStore, TheServerRidesOutARestartOfTheDatabase) {
  if (!backendtest::TestsOnPostgres()) GTEST_SKIP() << "runs on the PostgreSQL store";
  // A cluster of its own: the shared one serves other tests at the same time.
  testsupport::TempDir dir;
  backendtest::PgCluster cluster;
  std::string error;
  ASSERT_TRUE(cluster.Create(error)) << error;
  backendtest::ServerProcess server;
  ASSERT_TRUE(server.Start({"--port", "0", "--data-dir", dir.path().string(), "--create-project", "proj-1",
                            "--threads", "4", "--database", cluster.Url("postgres") + "?pool_size=3"},
                           (dir / "err.log").string()));
  httplib::Client client("127.0.0.1", server.port());
  client.set_read_timeout(10, 0);
  auto post = [&](const std::string& path, const backendtest::Fields& fields) {
    auto r = client.Post(path.c_str(), backendtest::EncodeForm(fields), "application/x-www-form-urlencoded");
    return r ? std::make_pair(r->status, nlohmann::json::parse(r->body, nullptr, false))
             : std::make_pair(-1, nlohmann::json());
  };
  const auto reg =
      post("/users/registerFromApp",
           {{"email", "reinicio@example.org"}, {"password", "secreto123"}, {"proyectId", "proj-1"}});
  ASSERT_EQ(reg.second["CODE"], 1) << reg.second.dump();
  const std::string player = reg.second["STUDENTS"][0]["studentId"];
  auto save = [&](const std::string& slot) {
    return post("/fenda/saveProgress", {{"studentId", player},
                                        {"proyectId", "proj-1"},
                                        {"robPoints", "7"},
                                        {"success", "3"},
                                        {"slotId", slot},
                                        {"course", "1"},
                                        {"comodines", "2"},
                                        {"lastUpdate", "03/15/2026 10:20:30"}});
  };
  auto all = [&] {
    auto r = client.Get(("/fenda/getAllData/" + player + "/proj-1").c_str());
    return r ? std::make_pair(r->status, nlohmann::json::parse(r->body, nullptr, false))
             : std::make_pair(-1, nlohmann::json());
  };
  ASSERT_EQ(save("slot_a").second["CODE"], 1);

  ASSERT_TRUE(cluster.Stop(error)) << error;
  ASSERT_TRUE(cluster.Start(error)) << error;
  EXPECT_EQ(save("slot_b").second["CODE"], 1);

  ASSERT_TRUE(cluster.Stop(error)) << error;
  for (const auto& answer : {save("slot_c"), all()}) {
    EXPECT_EQ(answer.first, 503);
    EXPECT_NE(answer.second["CODE"], 1);
    EXPECT_TRUE(answer.second["MESSAGE"].is_string()) << answer.second.dump();
  }
  ASSERT_TRUE(cluster.Start(error)) << error;
  const auto after = all();
  ASSERT_EQ(after.second["CODE"], 1) << after.second.dump();
  EXPECT_EQ(after.second["progres"].size(), 2u) << after.second.dump();
  const int status = server.StopWith(SIGTERM);
  // The log names the database's failure but never its password.
  std::ifstream log(dir / "err.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("store:"), std::string::npos) << text;
  EXPECT_EQ(text.find(cluster.password()), std::string::npos) << text;
}

}  // namespace
