#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace backendtest {

// The store the server tests run against, chosen by $TAVOL_TEST_STORE: unset or "sqlite" for a SQLite file,
// "postgresql" for a cluster this test process starts for itself, "postgresql:FILE" for the shared cluster
// FILE describes (written by the test run's cluster set-up; see backend/tests/CMakeLists.txt).
bool TestsOnPostgres();
// True under CI (CI=true), where a missing PostgreSQL fails the tests instead of skipping them.
bool InCi();

// A fresh database for one test: the SQLite file tavol.db in the test's folder, or a new database on the
// cluster, dropped when the object goes.
class TestDatabase {
 public:
  explicit TestDatabase(const std::filesystem::path& folder);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  // False with the reason when PostgreSQL was asked for and is not there.
  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  const std::string& url() const { return url_; }
  // What the tavol-server program needs to use it: nothing for SQLite (its file in --data-dir), otherwise
  // --database URL.
  std::vector<std::string> ServerArgs() const;

 private:
  std::string url_;
  std::string name_;  // the PostgreSQL database's
  std::string why_;
};

}  // namespace backendtest

// Fails (under CI) or skips the test when its database could not be made.
#define TAVOL_NEED_DATABASE(database)                                      \
  do {                                                                     \
    if (!(database).ok()) {                                                \
      if (backendtest::InCi()) FAIL() << (database).why();                 \
      GTEST_SKIP() << "PostgreSQL store not tested: " << (database).why(); \
    }                                                                      \
  } while (0)
