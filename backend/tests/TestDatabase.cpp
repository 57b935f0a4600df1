/*
 * Gives a test its database according to one environment variable: either the URL of a SQLite
 * file, which is only named here, or a randomly named PostgreSQL database created, and later
 * dropped, over a short administrative connection. The constructor leaves either a URL or a reason
 * for failure, and the destructor acts only when a database name was kept. The cluster behind it
 * is set up at most once per process, under a lock.
 */
#include "backend/tests/TestDatabase.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <pqxx/pqxx>
#include <random>

#include "backend/tests/PgCluster.h"

namespace backendtest {

namespace {

std::string StoreChoice() {
  const char* env = std::getenv("TAVOL_TEST_STORE");
  return env ? env : "";
}

// The cluster of this process: the shared one attached, or one started on first use and removed at exit.
PgCluster* Cluster(std::string& error) {
  static std::mutex mutex;
  static std::unique_ptr<PgCluster> cluster;
  static std::string failure;
  std::lock_guard lock(mutex);
  // A failure is remembered like a success, so later tests get the same reason at once instead of
  // another attempt.
  if (!cluster && failure.empty()) {
    auto made = std::make_unique<PgCluster>();
    const std::string choice = StoreChoice();
    // The prefix is 11 characters: "postgresql:/tmp/c" attaches with "/tmp/c", while plain
    // "postgresql" lacks the colon and creates a cluster.
    const bool ok = choice.rfind("postgresql:", 0) == 0 ? made->Attach(choice.substr(11), failure)
                                                        : made->Create(failure);
    if (ok) cluster = std::move(made);
  }
  error = failure;
  return cluster.get();
}

std::string NewDatabaseName() {
  std::random_device device;
  std::string name = "t";
  const char* digits = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) name.push_back(digits[device() & 15u]);
  return name;
}

}  // namespace

bool TestsOnPostgres() { return StoreChoice().rfind("postgresql", 0) == 0; }

bool InCi() {
  const char* env = std::getenv("CI");
  return env && std::string(env) == "true";
}

TestDatabase::TestDatabase(const std::filesystem::path& folder) {
  if (!TestsOnPostgres()) {
    url_ = "sqlite:" + (folder / "tavol.db").string();
    return;
  }
  PgCluster* cluster = Cluster(why_);
  if (!cluster) return;
  try {
    pqxx::connection admin(cluster->Url("postgres"));
    // PostgreSQL refuses CREATE DATABASE inside a transaction block, hence the nontransaction.
    pqxx::nontransaction t(admin);
    name_ = NewDatabaseName();
    t.exec("CREATE DATABASE " + name_);
    url_ = cluster->Url(name_);
  } catch (const std::exception& e) {
    why_ = std::string("cannot create a test database: ") + e.what();
    // An empty name keeps the destructor from dropping a database that was not made.
    name_.clear();
  }
}

TestDatabase::~TestDatabase() {
  if (name_.empty()) return;
  std::string error;
  if (PgCluster* cluster = Cluster(error)) {
    try {
      pqxx::connection admin(cluster->Url("postgres"));
      pqxx::nontransaction t(admin);
      t.exec("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception&) {
      // The cluster goes at the end of the run anyway.
    }
  }
}

std::vector<std::string> TestDatabase::ServerArgs() const {
  if (name_.empty()) return {};
  return {"--database", url_};
}

}  // namespace backendtest
