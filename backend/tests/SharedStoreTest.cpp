// One database shared by several stores at once, as several server processes share it (a SQLite file, or
// a PostgreSQL database in the "pg." runs): changes from many threads on two stores all land, a change that
// fails is rolled back alone even when it is committed together with others, and servers starting together
// on a new database create the schema once.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "backend/Crypto.h"
#include "backend/Store.h"
#include "backend/tests/TestDatabase.h"
#include "tests/support/TempDir.h"

namespace {

using tavol_backend::Account;
using tavol_backend::OpenStore;
using tavol_backend::ProgressWrite;
using tavol_backend::Store;
using tavol_backend::StoreError;
using tavol_backend::Student;
using tavol_backend::WriteHeader;

std::string MakeAccount(Store& store) {
  store.CreateProject("p");
  Account account{tavol_backend::Crypto::NewId(), "p", "familia@example.org", "hash", ""};
  Student player;
  player.id = tavol_backend::Crypto::NewId();
  player.project = "p";
  player.accountId = account.id;
  player.name = "Ana";
  player.worn[0] = "cara_1";
  EXPECT_TRUE(store.CreateAccount(account, {player}, ""));
  return player.id;
}

WriteHeader Header(const std::string& student, std::int64_t date) {
  WriteHeader h;
  h.studentId = student;
  h.kind = "fenda/saveProgress";
  h.date = date;
  h.dateText = std::to_string(date);
  h.fieldsJson = "{}";
  return h;
}

TEST(SharedStore, ChangesFromManyThreadsOnTwoStoresAllLandAndAFailingOneIsRolledBackAlone) {
  ASSERT_TRUE(tavol_backend::Crypto::Init());
  testsupport::TempDir dir;
  backendtest::TestDatabase database(dir.path());
  TAVOL_NEED_DATABASE(database);
  const std::string url = database.url();
  std::unique_ptr<Store> first = OpenStore(url);
  std::unique_ptr<Store> second = OpenStore(url);
  const std::string student = MakeAccount(*first);

  constexpr int kThreads = 8;
  constexpr int kWrites = 40;
  std::vector<int> refused(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Store& store = t % 2 == 0 ? *first : *second;
      for (int i = 0; i < kWrites; ++i) {
        ProgressWrite w;
        w.row = {1, "slot_" + std::to_string(t) + "_" + std::to_string(i), 3, 0, 0};
        w.points = t * 1000 + i;
        // Every fifth change names a student nobody has: it fails inside the transaction, after others
        // in the same commit may already have written.
        const bool unknown = i % 5 == 4;
        try {
          store.SaveProgress(Header(unknown ? "nadie" : student, 1000 + i), w);
        } catch (const StoreError&) {
          ++refused[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  const int expectedRefusals = kWrites / 5;
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(refused[static_cast<std::size_t>(t)], expectedRefusals);
  const int landed = kThreads * (kWrites - expectedRefusals);
  for (Store* store : {first.get(), second.get()}) {
    const auto rows = store->Progress(student);
    EXPECT_EQ(static_cast<int>(rows.size()), landed);
    std::set<std::string> slots;
    for (const auto& row : rows) slots.insert(row.slotId);
    EXPECT_EQ(static_cast<int>(slots.size()), landed);
    EXPECT_EQ(slots.count("slot_0_4"), 0u);  // a refused one
    EXPECT_EQ(slots.count("slot_7_3"), 1u);
    EXPECT_EQ(store->JournalCount(student), landed);
    EXPECT_EQ(store->JournalCount("nadie"), 0);
  }
}

TEST(SharedStore, ServersStartingTogetherOnANewDatabaseCreateTheSchemaOnce) {
  testsupport::TempDir dir;
  backendtest::TestDatabase database(dir.path());
  TAVOL_NEED_DATABASE(database);
  const std::string url = database.url();
  constexpr int kStores = 4;
  std::vector<std::unique_ptr<Store>> stores(kStores);
  std::vector<std::string> errors(kStores);
  std::vector<std::thread> threads;
  for (int i = 0; i < kStores; ++i) {
    threads.emplace_back([&, i] {
      try {
        stores[static_cast<std::size_t>(i)] = OpenStore(url);
      } catch (const StoreError& e) {
        errors[static_cast<std::size_t>(i)] = e.what();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kStores; ++i) {
    EXPECT_EQ(errors[static_cast<std::size_t>(i)], "");
    ASSERT_NE(stores[static_cast<std::size_t>(i)], nullptr);
    EXPECT_EQ(stores[static_cast<std::size_t>(i)]->SchemaVersion(), stores[0]->SchemaVersion());
  }
  EXPECT_TRUE(stores[1]->CreateProject("p"));
  EXPECT_TRUE(stores[3]->ProjectExists("p"));
  EXPECT_FALSE(stores[2]->CreateProject("p"));
}

}  // namespace
