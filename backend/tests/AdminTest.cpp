// The admin commands cannot harm the database: a backup never removes or overwrites it, and a folder or
// file without a database is refused instead of becoming a new, empty one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <fstream>
#include <nlohmann/json.hpp>

#include "backend/Store.h"
#include "backend/tests/BackendFixture.h"
#include "backend/tests/ServerProcess.h"
#include "backend/tests/TestDatabase.h"
#include "tests/support/TempDir.h"

namespace {

using backendtest::Call;
using backendtest::RunProgram;
using backendtest::ServerProcess;
using backendtest::TestDatabase;

std::vector<std::string> With(const TestDatabase& db, std::vector<std::string> args) {
  for (const auto& a : db.ServerArgs()) args.push_back(a);
  return args;
}

// Files in the folder whose name holds the text.
int FilesNamed(const std::filesystem::path& folder, const std::string& part) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().find(part) != std::string::npos) ++n;
  }
  return n;
}

backendtest::Fields Progress(const std::string& player, int stars) {
  return {{"studentId", player},
          {"proyectId", "cole"},
          {"robPoints", "1"},
          {"success", std::to_string(stars)},
          {"slotId", "slot_" + std::to_string(stars)},
          {"course", "1"},
          {"comodines", "0"},
          {"lastUpdate", "05/01/2026 10:00:00"}};
}

TEST(Admin, BackupNeverRemovesOrOverwritesTheLiveDatabase) {
  testsupport::TempDir dir;
  TestDatabase db(dir.path());
  TAVOL_NEED_DATABASE(db);
  std::string out, err;
  // The options before the command: what follows it are the command's arguments.
  const std::vector<std::string> admin = With(db, {"admin", "--data-dir", dir.path().string()});
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), admin.begin(), admin.end());
    return RunProgram(args, "", out, err);
  };
  ASSERT_EQ(run({"create-project", "cole"}), 0) << err;
  ServerProcess server;
  ASSERT_TRUE(
      server.Start(With(db, {"--port", "0", "--data-dir", dir.path().string()}), (dir / "err.log").string()));
  const auto reg = Call(server.port(), "POST", "/users/registerFromApp",
                        {{"email", "a@b.es"}, {"password", "12345678"}, {"proyectId", "cole"}});
  ASSERT_EQ(reg.Code(), 1);
  const std::string player = reg.json["STUDENTS"][0]["studentId"];
  ASSERT_EQ(Call(server.port(), "POST", "/fenda/saveProgress", Progress(player, 1)).Code(), 1);

  std::filesystem::create_directories(dir / "sub");
  if (!backendtest::TestsOnPostgres()) {
    // The live database by its own path, by other paths to it, by links, and its companion files.
    const std::filesystem::path live = dir / "tavol.db";
    std::filesystem::create_symlink(live, dir / "enlace.db");
    std::filesystem::create_hard_link(live, dir / "duro.db");
    const std::vector<std::string> targets = {
        live.string(),
        (dir / "." / "tavol.db").string(),
        (dir / "sub" / ".." / "tavol.db").string(),
        (dir / "enlace.db").string(),
        (dir / "duro.db").string(),
        live.string() + "-wal",
        live.string() + "-shm",
        live.string() + "-journal",
    };
    for (const std::string& target : targets) {
      EXPECT_EQ(run({"backup", target}), 1) << target;
      EXPECT_NE(err.find("es la base de datos en uso"), std::string::npos) << target << ": " << err;
    }
    // From inside the folder, by a relative name.
    std::string relativeOut, relativeErr;
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const int relative =
        RunProgram({"admin", "--data-dir", ".", "backup", "tavol.db"}, "", relativeOut, relativeErr);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(relative, 1) << relativeErr;
    EXPECT_FALSE(std::filesystem::exists(live.string() + "-journal"));
  }
  // The database was not touched: the server goes on writing and reading back everything.
  ASSERT_EQ(Call(server.port(), "POST", "/fenda/saveProgress", Progress(player, 2)).Code(), 1);
  EXPECT_EQ(Call(server.port(), "GET", "/fenda/getAllData/" + player + "/cole").json["progres"].size(), 2u);
  if (!backendtest::TestsOnPostgres()) {
    // On disk too, not only in a file the server still holds open.
    const auto again = tavol_backend::OpenStore("sqlite:" + (dir / "tavol.db").string());
    EXPECT_EQ(again->Progress(player).size(), 2u);
  }

  // Over an older file: replaced whole, only when the copy is complete; nothing left beside it.
  std::ofstream(dir / "copia.db") << "una copia antigua";
  ASSERT_EQ(run({"backup", (dir / "copia.db").string()}), 0) << err;
  {
    const auto copy = tavol_backend::OpenStore("sqlite:" + (dir / "copia.db").string());
    EXPECT_TRUE(copy->FindAccountByEmail("cole", "a@b.es"));
    EXPECT_EQ(copy->Progress(player).size(), 2u);
  }
  EXPECT_EQ(FilesNamed(dir.path(), ".parcial-"), 0);
  // Where it cannot be written: a clear message, and the older copy as it was.
  struct Case {
    std::filesystem::path target;
    const char* said;
  };
  for (const Case& c :
       {Case{dir / "no-existe" / "copia.db", "no existe la carpeta"}, Case{dir / "sub", "es una carpeta"}}) {
    EXPECT_EQ(run({"backup", c.target.string()}), 1) << c.target;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
  }
  EXPECT_EQ(FilesNamed(dir.path(), ".parcial-"), 0);
  EXPECT_EQ(FilesNamed(dir / "sub", ".parcial-"), 0);
  EXPECT_EQ(server.StopWith(SIGTERM), 0);
}

// A mistyped --data-dir or --database must not become a new, empty database.
TEST(Admin, RefusesAFolderWithoutADatabaseUnlessAskedToCreateOne) {
  testsupport::TempDir dir;
  const std::string empty = (dir / "vacia").string();
  std::filesystem::create_directories(empty);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* said;          // in the error output
    std::filesystem::path db;  // whether it exists afterwards
    bool created;
  };
  const std::vector<Case> cases = {
      {"list on an empty folder",
       {"admin", "--data-dir", empty, "list-students", "x"},
       1,
       "no hay ninguna base de datos",
       dir / "vacia" / "tavol.db",
       false},
      {"backup from a folder that does not exist",
       {"admin", "--data-dir", (dir / "mal-escrita").string(), "backup", (dir / "c.db").string()},
       1,
       "--create",
       dir / "mal-escrita" / "tavol.db",
       false},
      {"a SQLite file that does not exist",
       {"admin", "--database", "sqlite:" + (dir / "otra.db").string(), "reset-password", "p", "a@b.es"},
       1,
       "no hay ninguna base de datos",
       dir / "otra.db",
       false},
      {"asked to create it",
       {"admin", "--data-dir", empty, "--create", "list-students", "x"},
       0,
       "base de datos nueva",
       dir / "vacia" / "tavol.db",
       true},
      {"the first project of a new server",
       {"admin", "--data-dir", (dir / "nueva").string(), "create-project", "cole"},
       0,
       "base de datos nueva",
       dir / "nueva" / "tavol.db",
       true},
      {"an existing database",
       {"admin", "--data-dir", (dir / "nueva").string(), "create-school", "cole", "CEIP Sol"},
       0,
       "",
       dir / "nueva" / "tavol.db",
       true},
  };
  for (const Case& c : cases) {
    std::string out, err;
    EXPECT_EQ(RunProgram(c.args, "", out, err), c.status) << c.name << ": " << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << c.name << ": " << err;
    EXPECT_EQ(std::filesystem::exists(c.db), c.created) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "mal-escrita"));
  std::string out, err;
  ASSERT_EQ(RunProgram({"admin", "--data-dir", (dir / "nueva").string(), "create-school", "cole", "B"}, "",
                       out, err),
            0);
  EXPECT_EQ(err.find("nueva"), std::string::npos) << err;  // said only when it made one
  ASSERT_EQ(RunProgram({"--help"}, "", out, err), 0);
  EXPECT_NE(out.find("--create"), std::string::npos);
}

}  // namespace
