// The game's writes as the store's writer commits them (several callers' writes in one transaction), a date
// far in the future, and the real program killed with -9 in the middle of many concurrent writers. Each test
// runs on SQLite and, in the "pg." runs, on PostgreSQL.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <pqxx/pqxx>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "backend/Crypto.h"
#include "backend/Dates.h"
#include "backend/Store.h"
#include "backend/tests/BackendFixture.h"
#include "backend/tests/ServerProcess.h"
#include "backend/tests/TestDatabase.h"
#include "tests/support/TempDir.h"

namespace {

using backendtest::BackendFixture;
using backendtest::Reply;
using backendtest::ServerProcess;
using backendtest::TestDatabase;
using tavol_backend::Account;
using tavol_backend::ProgressWrite;
using tavol_backend::Store;
using tavol_backend::StoreError;
using tavol_backend::Student;
using tavol_backend::WriteHeader;
using tavol_backend::WriteOutcome;

std::string NewStudent(Store& store, const std::string& email) {
  store.CreateProject("p");
  Account account{tavol_backend::Crypto::NewId(), "p", email, "hash", ""};
  Student player;
  player.id = tavol_backend::Crypto::NewId();
  player.project = "p";
  player.accountId = account.id;
  player.name = "Ana";
  EXPECT_TRUE(store.CreateAccount(account, {player}, ""));
  return player.id;
}

WriteHeader Header(const std::string& student, std::int64_t date) {
  WriteHeader h;
  h.studentId = student;
  h.kind = "fenda/saveProgress";
  h.date = date;
  h.dateText = tavol_backend::Dates::Format(date);
  h.fieldsJson = "{}";
  return h;
}

ProgressWrite Row(const std::string& slot, int stars) {
  ProgressWrite w;
  w.row = {1, slot, stars, 0, 0};
  return w;
}

// Waits, up to 10 s, until the store's writer holds this many writes not yet answered.
bool WaitForWaiting(Store& store, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (store.Writes().waiting < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// On PostgreSQL: waits, up to 10 s, until some session of the database waits for a lock the session `pid`
// holds.
bool WaitForSessionBlockedBy(const std::string& url, int pid) {
  pqxx::connection watcher(url);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    pqxx::nontransaction w(watcher);
    const int blocked =
        w.exec("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND " +
               w.quote(pid) + "::integer = ANY (pg_blocking_pids(pid))")[0][0]
            .as<int>();
    if (blocked > 0) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
}

// Holds the database's write lock from outside the store (another connection's transaction): on SQLite the
// whole file's, on PostgreSQL one student's row, which the writer's next write for that student waits for.
class OutsideLock {
 public:
  OutsideLock(const std::string& url, const std::string& student) {
    if (url.rfind("sqlite:", 0) == 0) {
      sqlite_ = std::make_unique<SQLite::Database>(url.substr(7), SQLite::OPEN_READWRITE);
      sqlite_->exec("BEGIN IMMEDIATE");
    } else {
      pg_ = std::make_unique<pqxx::connection>(url);
      pgTx_ = std::make_unique<pqxx::work>(*pg_);
      pgTx_->exec("SELECT 1 FROM students WHERE id = " + pgTx_->quote(student) + " FOR UPDATE");
    }
  }
  // The PostgreSQL session holding the lock (0 on SQLite).
  int BackendPid() const { return pg_ ? pg_->backendpid() : 0; }
  void Release() {
    if (sqlite_) sqlite_->exec("ROLLBACK");
    if (pgTx_) pgTx_->abort();
    sqlite_.reset();
    pgTx_.reset();
    pg_.reset();
  }
  ~OutsideLock() { Release(); }

 private:
  std::unique_ptr<SQLite::Database> sqlite_;
  std::unique_ptr<pqxx::connection> pg_;
  std::unique_ptr<pqxx::work> pgTx_;
};

// Many threads writing distinct rows at once: every write is applied once and journaled once, and the
// writer commits them in far fewer transactions than there are writes.
TEST(Writes, ConcurrentWritesAreAllAppliedOnceInFewerCommits) {
  ASSERT_TRUE(tavol_backend::Crypto::Init());
  testsupport::TempDir dir;
  TestDatabase database(dir.path());
  TAVOL_NEED_DATABASE(database);
  std::unique_ptr<Store> store = tavol_backend::OpenStore(database.url());
  const std::string student = NewStudent(*store, "muchos@example.org");

  constexpr int kThreads = 16;
  constexpr int kWrites = 40;
  const std::uint64_t commitsBefore = store->Writes().commits;
  std::atomic<int> applied{0}, failed{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kWrites; ++i) {
          try {
            const auto outcome = store->SaveProgress(
                Header(student, 1000 + i), Row("s" + std::to_string(t) + "_" + std::to_string(i), t % 7));
            if (outcome == WriteOutcome::Applied) ++applied;
          } catch (const StoreError&) {
            ++failed;
          }
        }
      });
    }
  }
  constexpr int kTotal = kThreads * kWrites;
  EXPECT_EQ(applied, kTotal);
  EXPECT_EQ(failed, 0);
  const auto rows = store->Progress(student);
  EXPECT_EQ(static_cast<int>(rows.size()), kTotal);
  std::set<std::string> slots;
  for (const auto& row : rows) slots.insert(row.slotId);
  EXPECT_EQ(static_cast<int>(slots.size()), kTotal);
  EXPECT_EQ(store->JournalCount(student), kTotal);
  const std::uint64_t commits = store->Writes().commits - commitsBefore;
  EXPECT_GE(commits, 1u);
  EXPECT_LT(commits, static_cast<std::uint64_t>(kTotal)) << "every write committed on its own";
  EXPECT_EQ(store->Writes().waiting, 0u);
  std::cout << kTotal << " writes in " << commits << " commits\n";
}

// The writer held up by a lock from outside while a batch gathers: the changes queued meanwhile commit in
// one transaction, in which the one for an unknown student fails alone and the others are kept.
TEST(Writes, AFailingChangeInABatchFailsAloneAndTheOthersCommit) {
  ASSERT_TRUE(tavol_backend::Crypto::Init());
  testsupport::TempDir dir;
  TestDatabase database(dir.path());
  TAVOL_NEED_DATABASE(database);
  std::unique_ptr<Store> store = tavol_backend::OpenStore(database.url());
  const std::string blocker = NewStudent(*store, "espera@example.org");
  const std::string student = NewStudent(*store, "lote@example.org");
  const std::uint64_t commitsBefore = store->Writes().commits;

  OutsideLock lock(database.url(), blocker);
  constexpr int kGood = 8;
  std::vector<std::string> errors(kGood + 2);
  std::vector<std::jthread> threads;
  // First the write that waits for the lock, then the batch behind it.
  threads.emplace_back([&] {
    try {
      store->SaveProgress(Header(blocker, 1000), Row("primera", 1));
    } catch (const StoreError& e) {
      errors[0] = e.what();
    }
  });
  ASSERT_TRUE(WaitForWaiting(*store, 1));
  // On PostgreSQL the first write is seen waiting for the lock; on SQLite the writer may pick it up only
  // together with the others (one commit for all, below).
  if (lock.BackendPid() != 0) {
    ASSERT_TRUE(WaitForSessionBlockedBy(database.url(), lock.BackendPid()));
  }
  for (int i = 1; i <= kGood + 1; ++i) {
    threads.emplace_back([&, i] {
      // The one in the middle names a student nobody has.
      const bool unknown = i == kGood / 2;
      try {
        store->SaveProgress(Header(unknown ? "nadie" : student, 2000 + i), Row("s" + std::to_string(i), i));
        if (unknown) errors[static_cast<std::size_t>(i)] = "aceptado";
      } catch (const StoreError& e) {
        errors[static_cast<std::size_t>(i)] = unknown ? "" : e.what();
      }
    });
  }
  ASSERT_TRUE(WaitForWaiting(*store, kGood + 2));
  lock.Release();
  for (auto& t : threads) t.join();

  for (const auto& e : errors) EXPECT_EQ(e, "");
  EXPECT_EQ(store->Progress(blocker).size(), 1u);
  const auto rows = store->Progress(student);
  EXPECT_EQ(static_cast<int>(rows.size()), kGood);
  for (const auto& row : rows) EXPECT_NE(row.slotId, "s" + std::to_string(kGood / 2));
  EXPECT_EQ(store->JournalCount(student), kGood);
  EXPECT_EQ(store->JournalCount("nadie"), 0);
  // The blocked write's own transaction, then one for the batch gathered behind it (or, when the writer took
  // the first write only with the others, one for all).
  const std::uint64_t commits = store->Writes().commits - commitsBefore;
  EXPECT_GE(commits, 1u);
  EXPECT_LE(commits, 2u);
  if (lock.BackendPid() != 0) {
    EXPECT_EQ(commits, 2u);
  }
}

// A write dated far in the future is taken at the server's clock: the player's later real writes still win.
class FutureDates : public BackendFixture {
 protected:
  void SetUp() override {
    now = std::make_shared<std::int64_t>(1'800'000'000);  // 01/15/2027 08:00:00 UTC
    tavol_backend::ApiSettings settings;
    settings.unixNow = [clock = now] { return *clock; };
    Start(settings);
    if (!Ready()) return;
    player = FirstPlayer(Register("futuro@example.org"));
  }
  std::string ServerDate(std::int64_t aheadSeconds) const {
    return tavol_backend::Dates::Format(tavol_backend::Dates::FromUnix(*now) + aheadSeconds);
  }
  std::shared_ptr<std::int64_t> now;
  std::string player;
};

TEST_F(FutureDates, AWriteFromTheYear9999DoesNotSupersedeTheNextRealOne) {
  ASSERT_EQ(Post("/fenda/saveProgress", ProgressFields(player, "12/31/9999 23:59:59", 1, "slot_a")).Code(),
            1);
  *now += 60;
  ASSERT_EQ(Post("/fenda/saveProgress", ProgressFields(player, ServerDate(0), 5, "slot_a")).Code(), 1);
  const auto all = Get("/fenda/getAllData/" + player + "/proj-1");
  ASSERT_EQ(all.json["progres"].size(), 1u) << all.body;
  EXPECT_EQ(all.json["progres"][0]["stars"], 5);
  EXPECT_EQ(all.json["userData"]["lastUpdate"], ServerDate(0));
  const auto last = Get("/fenda/getLastUpdateDate/" + player + "/proj-1");
  EXPECT_EQ(last.json["LastUpdate"], ServerDate(0));
  EXPECT_EQ(last.body.find("9999"), std::string::npos) << last.body;
  EXPECT_EQ(store->JournalCount(player), 2);
}

TEST_F(FutureDates, ADateAtTheServersClockIsKeptAsSentOneSecondAheadIsBroughtBack) {
  struct Case {
    std::int64_t ahead;
    bool kept;
  };
  int n = 0;
  for (const Case c : {Case{-3600, true}, Case{0, true}, Case{1, false}, Case{24 * 3600 + 1, false}}) {
    SCOPED_TRACE(c.ahead);
    // A player of its own for each case.
    const std::string student = NewStudent(*store, "caso" + std::to_string(++n) + "@example.org");
    auto save = [&](const std::string& date, int stars) {
      auto fields = ProgressFields(student, date, stars, "slot_a", "p");
      return Post("/fenda/saveProgress", fields).Code();
    };
    const std::string sent = ServerDate(c.ahead);
    ASSERT_EQ(save(sent, 2), 1);
    EXPECT_EQ(Get("/fenda/getLastUpdateDate/" + student + "/p").json["LastUpdate"],
              c.kept ? sent : ServerDate(0));
    // A real write a second later wins over a date brought back and over one in the past.
    *now += 1;
    EXPECT_EQ(save(ServerDate(0), 4), 1);
  }
}

// On PostgreSQL a batch's transaction can be lost as a whole, here to a deadlock with another connection:
// its writes then run again one by one, each in a transaction of its own, and every caller is answered
// "saved" with its write applied once.
TEST(PgStore, ADeadlockedBatchRunsItsWritesAgainOneByOne) {
  if (!backendtest::TestsOnPostgres()) GTEST_SKIP() << "runs on the PostgreSQL store";
  ASSERT_TRUE(tavol_backend::Crypto::Init());
  testsupport::TempDir dir;
  TestDatabase database(dir.path());
  TAVOL_NEED_DATABASE(database);
  std::unique_ptr<Store> store = tavol_backend::OpenStore(database.url());
  const std::string blocker = NewStudent(*store, "espera@example.org");
  const std::string first = NewStudent(*store, "uno@example.org");
  const std::string second = NewStudent(*store, "dos@example.org");
  const std::uint64_t commitsBefore = store->Writes().commits;

  // One outside transaction holds up the writer while the batch [first, second] gathers; another holds
  // second's row and, once the batch holds first's, asks for it too. That one waits far longer before it
  // looks for a deadlock, so the writer's transaction is the one PostgreSQL ends.
  OutsideLock hold(database.url(), blocker);
  pqxx::connection otherConnection(database.url());
  pqxx::work other(otherConnection);
  other.exec("SET LOCAL deadlock_timeout = '60s'");
  other.exec("SELECT 1 FROM students WHERE id = " + other.quote(second) + " FOR UPDATE");

  std::vector<std::string> errors(3);
  std::vector<std::jthread> writers;
  auto write = [&](std::size_t n, const std::string& student) {
    writers.emplace_back([&, n, student] {
      try {
        if (store->SaveProgress(Header(student, 3000), Row("slot", 1)) != WriteOutcome::Applied)
          errors[n] = "superseded";
      } catch (const StoreError& e) {
        errors[n] = e.what();
      }
    });
  };
  write(0, blocker);
  ASSERT_TRUE(WaitForSessionBlockedBy(database.url(), hold.BackendPid()));
  write(1, first);  // queued before second, so the batch locks first's row first
  ASSERT_TRUE(WaitForWaiting(*store, 2));
  write(2, second);
  ASSERT_TRUE(WaitForWaiting(*store, 3));
  hold.Release();
  // Once the blocked write is answered, the batch takes first's row and waits for second's.
  ASSERT_TRUE(WaitForSessionBlockedBy(database.url(), otherConnection.backendpid()));
  // Asking for first's row closes the circle; it is granted once PostgreSQL ends the writer's transaction.
  other.exec("SELECT 1 FROM students WHERE id = " + other.quote(first) + " FOR UPDATE");
  other.commit();
  for (auto& w : writers) w.join();

  for (const auto& e : errors) EXPECT_EQ(e, "");
  for (const std::string& s : {blocker, first, second}) {
    EXPECT_EQ(store->Progress(s).size(), 1u);
    EXPECT_EQ(store->JournalCount(s), 1);
  }
  // The blocked write, then the two of the lost batch, each on its own.
  EXPECT_EQ(store->Writes().commits - commitsBefore, 3u);
}

// What the database's journal holds, per write the clients sent (one slot each): how many rows.
std::map<std::string, int> JournalRowsPerSlot(const std::string& url, const std::string& student) {
  std::map<std::string, int> rows;
  const std::string sql = "SELECT fields, date_text, COUNT(*) FROM journal WHERE student = '" + student +
                          "' GROUP BY fields, date_text";
  auto slotOf = [](const std::string& fields) {
    return nlohmann::json::parse(fields).value("slotId", std::string());
  };
  if (url.rfind("sqlite:", 0) == 0) {
    SQLite::Database db(url.substr(7), SQLite::OPEN_READONLY);
    SQLite::Statement q(db, sql);
    while (q.executeStep()) {
      rows[slotOf(q.getColumn(0).getString())] += q.getColumn(2).getInt();
    }
  } else {
    pqxx::connection c(url);
    pqxx::nontransaction t(c);
    for (const auto& r : t.exec(sql)) rows[slotOf(r[0].as<std::string>())] += r[2].as<int>();
  }
  return rows;
}

// The real program under many concurrent writers, each on slots of its own, killed with -9 in the middle:
// after a restart on the same database every answered write is there, and none was applied twice.
TEST(Writes, KillNineUnderConcurrentWritersLosesNoAnsweredWriteAndAppliesNoneTwice) {
  testsupport::TempDir dir;
  TestDatabase db(dir.path());
  TAVOL_NEED_DATABASE(db);
  std::vector<std::string> args = {"--port", "0", "--data-dir", dir.path().string(), "--create-project", "p"};
  for (const auto& a : db.ServerArgs()) args.push_back(a);
  ServerProcess server;
  ASSERT_TRUE(server.Start(args, (dir / "err.log").string()));
  const Reply reg = backendtest::Call(server.port(), "POST", "/users/registerFromApp",
                                      {{"email", "a@b.es"}, {"password", "12345678"}, {"proyectId", "p"}});
  ASSERT_EQ(reg.Code(), 1);
  const std::string player = reg.json["STUDENTS"][0]["studentId"];

  constexpr int kClients = 12;
  constexpr int kKillAfter = 300;  // answered writes
  std::mutex mutex;
  std::condition_variable progress;
  int answeredCount = 0;
  std::vector<std::vector<int>> answered(kClients);  // per client, the writes answered "saved"
  std::vector<int> sent(kClients, 0);
  {
    std::vector<std::jthread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", server.port());
        client.set_read_timeout(10, 0);
        for (int i = 0;; ++i) {
          const std::string date =
              tavol_backend::Dates::Format(tavol_backend::Dates::Parse("05/01/2026 10:00:00").value() + i);
          sent[static_cast<std::size_t>(c)] = i + 1;
          const Reply r = backendtest::Call(client, "POST", "/fenda/saveProgress",
                                            {{"studentId", player},
                                             {"proyectId", "p"},
                                             {"robPoints", "1"},
                                             {"success", std::to_string(i % 90 + 1)},
                                             {"slotId", "c" + std::to_string(c) + "_" + std::to_string(i)},
                                             {"course", "1"},
                                             {"comodines", "0"},
                                             {"lastUpdate", date}});
          if (r.status != 200) return;  // the server is gone
          ASSERT_EQ(r.Code(), 1) << r.json.dump();
          std::lock_guard lock(mutex);
          answered[static_cast<std::size_t>(c)].push_back(i);
          ++answeredCount;
          progress.notify_all();
        }
      });
    }
    std::unique_lock lock(mutex);
    ASSERT_TRUE(
        progress.wait_for(lock, std::chrono::seconds(60), [&] { return answeredCount >= kKillAfter; }));
    lock.unlock();
    EXPECT_EQ(server.StopWith(SIGKILL), 128 + SIGKILL);
  }

  ServerProcess second;
  ASSERT_TRUE(second.Start(args, (dir / "err2.log").string()));
  const Reply all = backendtest::Call(second.port(), "GET", "/fenda/getAllData/" + player + "/p");
  ASSERT_EQ(all.status, 200);
  std::map<std::string, int> stars;
  for (const auto& row : all.json["progres"]) stars[row["slotId"]] = row["stars"];
  EXPECT_EQ(second.StopWith(SIGTERM), 0);

  const std::map<std::string, int> journal = JournalRowsPerSlot(db.url(), player);
  int answeredTotal = 0, sentTotal = 0;
  for (int c = 0; c < kClients; ++c) {
    sentTotal += sent[static_cast<std::size_t>(c)];
    for (int i : answered[static_cast<std::size_t>(c)]) {
      ++answeredTotal;
      const std::string slot = "c" + std::to_string(c) + "_" + std::to_string(i);
      ASSERT_TRUE(stars.count(slot)) << "answered write lost: " << slot;
      EXPECT_EQ(stars[slot], i % 90 + 1) << slot;
      EXPECT_EQ(journal.count(slot) ? journal.at(slot) : 0, 1) << slot;
    }
  }
  for (const auto& [slot, count] : journal) EXPECT_EQ(count, 1) << "applied twice: " << slot;
  EXPECT_GE(answeredTotal, kKillAfter);
  EXPECT_LE(static_cast<int>(journal.size()), sentTotal);
  // Rows beyond the answered ones are the writes the kill cut off after their commit.
  EXPECT_LE(static_cast<int>(stars.size()), sentTotal);
  EXPECT_GE(static_cast<int>(stars.size()), answeredTotal);
}

}  // namespace
