// Both stores build their schema from one list of steps: the store under test (SQLite, or PostgreSQL in the
// "pg." runs) has the same version and the same tables and columns as a fresh SQLite file.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <pqxx/pqxx>
#include <string>
#include <vector>

#include "backend/Schema.h"
#include "backend/Store.h"
#include "backend/tests/TestDatabase.h"
#include "tests/support/TempDir.h"

namespace {

using Tables = std::map<std::string, std::vector<std::string>>;  // table -> columns in order

Tables SqliteTables(const std::string& path) {
  SQLite::Database db(path, SQLite::OPEN_READONLY);
  Tables tables;
  SQLite::Statement names(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  while (names.executeStep()) tables[names.getColumn(0).getString()];
  for (auto& [table, columns] : tables) {
    SQLite::Statement info(db, "PRAGMA table_info(" + table + ")");
    while (info.executeStep()) columns.push_back(info.getColumn(1).getString());
  }
  return tables;
}

Tables PostgresTables(const std::string& url) {
  pqxx::connection connection(url);
  pqxx::nontransaction t(connection);
  Tables tables;
  for (const auto& r : t.exec("SELECT table_name, column_name FROM information_schema.columns WHERE "
                              "table_schema = current_schema() "
                              "AND table_name <> 'schema_version' ORDER BY table_name, ordinal_position"))
    tables[r[0].as<std::string>()].push_back(r[1].as<std::string>());
  return tables;
}

TEST(Schema, EveryStoreHasTheSameVersionAndTables) {
  testsupport::TempDir dir;
  backendtest::TestDatabase database(dir.path());
  TAVOL_NEED_DATABASE(database);
  const std::string reference = (dir / "reference.db").string();
  const int referenceVersion = tavol_backend::OpenSqliteStore(reference, false)->SchemaVersion();
  const Tables want = SqliteTables(reference);
  ASSERT_EQ(want.size(), 12u);  // the tables a backup copies

  const int version = tavol_backend::OpenStore(database.url())->SchemaVersion();
  EXPECT_EQ(version, referenceVersion);
  EXPECT_EQ(version, static_cast<int>(tavol_backend::Migrations(tavol_backend::SqlDialect::Postgres).size()));
  EXPECT_EQ(version, static_cast<int>(tavol_backend::Migrations(tavol_backend::SqlDialect::Sqlite).size()));
  if (!backendtest::TestsOnPostgres()) {
    EXPECT_EQ(SqliteTables(database.url().substr(7)), want);
    return;
  }
  Tables got = PostgresTables(database.url());
  // PostgreSQL's one column more: won_items' insertion order (SQLite keeps it in the rowid).
  ASSERT_FALSE(got["won_items"].empty());
  EXPECT_EQ(got["won_items"].front(), "seq");
  got["won_items"].erase(got["won_items"].begin());
  EXPECT_EQ(got, want);
}

// The dialect words are all replaced: no step keeps a placeholder, and only PostgreSQL gets its statements.
TEST(Schema, StepsAreWrittenInEachDialect) {
  using tavol_backend::SqlDialect;
  const auto& sqlite = tavol_backend::Migrations(SqlDialect::Sqlite);
  const auto& pg = tavol_backend::Migrations(SqlDialect::Postgres);
  ASSERT_EQ(sqlite.size(), pg.size());
  for (std::size_t i = 0; i < sqlite.size(); ++i) {
    for (const std::string* step : {&sqlite[i], &pg[i]}) {
      EXPECT_EQ(step->find('{'), std::string::npos) << *step;
      EXPECT_EQ(step->find('}'), std::string::npos) << *step;
    }
    EXPECT_EQ(sqlite[i].find("BIGINT"), std::string::npos);
    EXPECT_EQ(sqlite[i].find("SERIAL"), std::string::npos);
  }
  EXPECT_NE(pg[0].find("CREATE INDEX teachers_email ON teachers(lower(email));\nCREATE TABLE students"),
            std::string::npos);
  EXPECT_NE(sqlite[0].find("password_hash TEXT NOT NULL);\nCREATE TABLE students"), std::string::npos);
}

}  // namespace
