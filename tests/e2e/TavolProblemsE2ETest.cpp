// What the child's parent sees when something outside the game goes wrong, through the real tavol
// executable headless on virtual time: a start without its catalogue or a writable data folder (the
// screen with its retry, and a non-zero exit with the reason), and progress that cannot be saved for a
// while (the notice in the viewer and on Home, the answers kept and written once the database can be
// written again).

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/FileLock.h"
#include "engine/platform/Files.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Runs what follows as the unprivileged user nobody (the tests run as root in CI).
constexpr const char* kAsNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";

struct TavolRun {
  int exitCode = -1;
  std::string log;
};

// Runs tavol with the options given (a script of tests/e2e/problems when named) and returns its exit code
// and its whole output. `prefix` goes before the executable (another user to run as).
TavolRun RunTavol(const fs::path& dir, const std::string& options, const std::string& script = {},
                  const std::string& prefix = {}) {
  std::string command =
      prefix + "\"" + TAVOL_E2E_EXECUTABLE + "\" --headless --time fast --size 1280x800 " + options;
  if (!script.empty()) {
    command += " --script \"" + (fs::path(TAVOL_E2E_SCRIPTS) / script).string() + "\" --screenshots \"" +
               dir.string() + "\"";
  }
  const fs::path logFile = dir / ((script.empty() ? std::string("run") : script) + ".log");
  command += " > \"" + logFile.string() + "\" 2>&1";
  TavolRun run;
  const int status = std::system(command.c_str());
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  engine::ReadWholeFile(logFile, run.log);
  return run;
}

// Every screenshot is a picture; TAVOL_E2E_SHOTS_OUT names a folder to copy them to (the documentation's).
void ExpectShots(const fs::path& dir, const std::vector<std::string>& shots) {
  for (const std::string& shot : shots) {
    std::string png;
    ASSERT_TRUE(engine::ReadWholeFile(dir / shot, png)) << shot;
    EXPECT_EQ(png.substr(1, 3), "PNG") << shot;
    if (const char* out = std::getenv("TAVOL_E2E_SHOTS_OUT")) {
      fs::copy_file(dir / shot, fs::path(out) / shot, fs::copy_options::overwrite_existing);
    }
  }
}

std::vector<std::string> AtEveryShape(const std::string& stem) {
  return {stem + "-1280x800.png", stem + "-1024x768.png", stem + "-2340x1080.png"};
}

int Count(const fs::path& database, const std::string& sql) {
  SQLite::Database db(database.string(), SQLite::OPEN_READONLY);
  return db.execAndGet(sql).getInt();
}

// The tables a complete database has, as SQLite lists them.
int TableCount(const fs::path& database) {
  return Count(database, "SELECT count(*) FROM sqlite_master WHERE type = 'table';");
}

// The names in a folder that a database build or an older version's creation left behind.
std::vector<std::string> BuildLeftovers(const fs::path& folder) {
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".building-") != std::string::npos || name.find(".creating") != std::string::npos) {
      left.push_back(name);
    }
  }
  return left;
}

// Starts the commands at the same moment (each child waits on one pipe until all are forked) and returns
// their exit codes. Each command runs through the shell, which it replaces.
std::vector<int> RunTogether(const std::vector<std::string>& commands) {
  int gate[2];
  if (::pipe(gate) != 0) return {};
  std::vector<pid_t> children;
  for (const std::string& command : commands) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(gate[1]);
      char byte = 0;
      [[maybe_unused]] const ssize_t opened = ::read(gate[0], &byte, 1);  // returns at the close below
      ::close(gate[0]);
      const std::string exec = "exec " + command;
      ::execl("/bin/sh", "sh", "-c", exec.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    children.push_back(child);
  }
  ::close(gate[0]);
  ::close(gate[1]);  // opens the gate for every child at once
  std::vector<int> codes;
  for (const pid_t child : children) {
    int status = 0;
    codes.push_back(
        child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return codes;
}

class TavolProblemsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(TAVOL_E2E_CATALOGUE) / "manifest.json")) {
      GTEST_SKIP() << "no built catalogue at " << TAVOL_E2E_CATALOGUE;
    }
  }
  std::string DataDir() const { return "--data-dir \"" + (dir / "data").string() + "\""; }
  fs::path Database() const { return dir / "data" / "database.db"; }
  testsupport::TempDir dir;
};

struct StartCase {
  const char* name;
  // Prepares the folder and gives the options that make the start fail.
  std::function<std::string(const fs::path& dir)> options;
  const char* reason;
};

TEST_F(TavolProblemsE2E, AStartThatCannotGoOnShowsWhyWithARetryAndExitsNonZero) {
  const std::vector<StartCase> cases = {
      {"no catalogue",
       [](const fs::path& d) {
         return "--data-dir \"" + (d / "data").string() + "\" --content /nonexistent";
       },
       "no content catalogue at /nonexistent"},
      {"a damaged catalogue",
       [](const fs::path& d) {
         fs::create_directories(d / "damaged");
         std::ofstream(d / "damaged" / "manifest.json") << "{\"formatVersion\": 1, \"assets\": [{\"key\"";
         return "--data-dir \"" + (d / "data").string() + "\" --content \"" + (d / "damaged").string() + "\"";
       },
       "is damaged"},
      {"a catalogue server that does not answer",
       [](const fs::path& d) {
         return "--data-dir \"" + (d / "data").string() + "\" --content http://127.0.0.1:9/catalogue";
       },
       "cannot be reached and no copy of it is kept"},
      {"a data folder that cannot be made",
       [](const fs::path& d) {
         std::ofstream(d / "plain") << "x";
         return "--data-dir \"" + (d / "plain" / "data").string() + "\"";
       },
       "cannot create the data folder"},
  };
  for (const StartCase& test : cases) {
    SCOPED_TRACE(test.name);
    const testsupport::TempDir runDir;
    const std::string options = test.options(runDir.path());
    // Headless without a script: it stops at once with the reason.
    const TavolRun quick = RunTavol(runDir.path(), options);
    EXPECT_EQ(quick.exitCode, 3) << quick.log;
    EXPECT_NE(quick.log.find(test.reason), std::string::npos) << quick.log;
    // With a script: the screen, a retry that finds the cause still there, and the same exit.
    const TavolRun shown = RunTavol(runDir.path(), options, "start_problem.script");
    EXPECT_EQ(shown.exitCode, 3) << shown.log;
    EXPECT_NE(shown.log.find("tavol: the game did not start: "), std::string::npos) << shown.log;
    EXPECT_NE(shown.log.find("[Script] OK"), std::string::npos) << shown.log;
    ExpectShots(runDir.path(), AtEveryShape("start-problem"));
  }
}

// The data folder belongs to another user: run as an unprivileged one (only possible when these tests
// run as root; otherwise the folder's mode does the same for the user running them).
TEST_F(TavolProblemsE2E, AReadOnlyDataFolderStopsTheStartWithTheReason) {
  fs::create_directories(dir / "data");
  std::string prefix;
  if (geteuid() == 0) {
    if (std::system("command -v setpriv > /dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv to drop root";
    prefix = kAsNobody;
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                                    fs::perms::group_read | fs::perms::group_exec);
  } else {
    fs::permissions(dir / "data", fs::perms::owner_read | fs::perms::owner_exec);
  }
  const TavolRun run = RunTavol(dir.path(), DataDir(), {}, prefix);
  fs::permissions(dir / "data", fs::perms::owner_all);
  EXPECT_EQ(run.exitCode, 3) << run.log;
  EXPECT_NE(run.log.find("cannot be written"), std::string::npos) << run.log;
}

TEST_F(TavolProblemsE2E, ALockedDatabaseShowsTheNoticeKeepsTheAnswersAndWritesThemOnceFree) {
  const TavolRun run = RunTavol(dir.path(), DataDir(), "unsaved.script");
  ASSERT_EQ(run.exitCode, 0) << run.log;
  ExpectShots(dir.path(), AtEveryShape("unsaved-viewer"));
  ExpectShots(dir.path(), AtEveryShape("unsaved-home"));
  EXPECT_NE(run.log.find("se guarda en memoria y se reintentara: database is locked"), std::string::npos)
      << run.log;
  EXPECT_NE(run.log.find("[StorageManager] Se han guardado los cambios pendientes."), std::string::npos);
  // Every clean answer is in the database: two played while it was held, one before.
  EXPECT_EQ(
      Count(Database(), "SELECT numExercisesSuccessful FROM Progress WHERE idSlot = 'slot_pri_ort_01';"), 3);
  EXPECT_EQ(Count(Database(), "SELECT COUNT(*) FROM Exercises WHERE idSlot = 'slot_pri_ort_01';"), 3);
}

TEST_F(TavolProblemsE2E, WhileTheDatabaseIsLockedTheSlotsAndPlayersShowWhatWaits) {
  const TavolRun run = RunTavol(dir.path(), DataDir(), "unsaved_slots_players.script");
  ASSERT_EQ(run.exitCode, 0) << run.log;
  ExpectShots(dir.path(), AtEveryShape("unsaved-slots"));
  ExpectShots(dir.path(), {"unsaved-players-1280x800.png"});
  EXPECT_EQ(
      Count(Database(), "SELECT numExercisesSuccessful FROM Progress WHERE idSlot = 'slot_pri_ort_01';"), 3);
  EXPECT_EQ(
      Count(Database(),
            "SELECT COUNT(*) FROM CostumesEquippedByUser JOIN Users USING (idUser) WHERE currentSelected "
            "= 1 AND idCostumeItem = 'item_pelo_rizado_rubio';"),
      1);
}

TEST_F(TavolProblemsE2E, AQuitWritesTheAnswersThatWait) {
  const TavolRun run = RunTavol(dir.path(), DataDir(), "quit_writes.script");
  ASSERT_EQ(run.exitCode, 0) << run.log;
  EXPECT_EQ(
      Count(Database(), "SELECT numExercisesSuccessful FROM Progress WHERE idSlot = 'slot_pri_ort_01';"), 1);
  EXPECT_EQ(run.log.find("Se cierra sin poder guardar"), std::string::npos) << run.log;
}

// A database of another user that this one may read but not write: as root, the game runs as an
// unprivileged user over a database root made; otherwise it cannot be shown.
TEST_F(TavolProblemsE2E, AReadOnlyDatabaseShowsTheNoticeAndNamesWhatIsLostAtTheQuit) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the game as another user";
  if (std::system("command -v setpriv > /dev/null 2>&1") != 0) GTEST_SKIP() << "no setpriv to drop root";
  // A checkout inside a folder only root may enter (a 0700 temporary folder) keeps the script and the
  // catalogue out of the other user's reach.
  const std::string reachable = std::string(kAsNobody) + "test -r \"" +
                                (fs::path(TAVOL_E2E_SCRIPTS) / "readonly.script").string() + "\" -a -r \"" +
                                (fs::path(TAVOL_E2E_CATALOGUE) / "manifest.json").string() + "\"";
  if (std::system(reachable.c_str()) != 0) {
    GTEST_SKIP() << "the script and the catalogue are out of reach of user nobody in this checkout";
  }
  const TavolRun first = RunTavol(dir.path(), DataDir(), "prepare.script");
  ASSERT_EQ(first.exitCode, 0) << first.log;
  // Everything is open to everyone (the content cache, the folder for the log files SQLite keeps beside
  // the database) but the database itself, which stays root's and read-only to others.
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(dir / "data", fs::perms::all);
  for (const auto& entry : fs::recursive_directory_iterator(dir / "data")) {
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all
                                                       : fs::perms::owner_read | fs::perms::owner_write |
                                                             fs::perms::group_read | fs::perms::others_read |
                                                             fs::perms::others_write);
  }
  fs::permissions(Database(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read);
  const TavolRun run = RunTavol(dir.path(), DataDir(), "readonly.script", kAsNobody);
  ASSERT_EQ(run.exitCode, 0) << run.log;
  EXPECT_NE(run.log.find("readonly database"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("[StorageManager] ERROR: Se cierra sin poder guardar: el resultado de la ficha, "
                         "el progreso"),
            std::string::npos)
      << run.log;
  EXPECT_EQ(Count(Database(), "SELECT COUNT(*) FROM Progress;"), 0);
}

// Two copies started at the same moment on one fresh data folder (a double click, a desktop that starts
// the game twice): one owns the folder, builds the database and saves; the other says the folder is in
// use and stops without touching it. Never a database without tables, never a build left behind. Runs
// in real time, so the owner still runs while the other starts; ten folders at a time.
TEST_F(TavolProblemsE2E, TwoCopiesStartedTogetherOnAFreshFolderLeaveOneWholeDatabase) {
  constexpr int kRuns = 20;
  constexpr int kAtOnce = 10;
  for (int first = 0; first < kRuns; first += kAtOnce) {
    std::vector<std::string> commands;
    for (int run = first; run < first + kAtOnce; ++run) {
      for (const char* copy : {"a", "b"}) {
        const fs::path runDir = dir / ("run" + std::to_string(run));
        fs::create_directories(runDir);
        commands.push_back("\"" + std::string(TAVOL_E2E_EXECUTABLE) +
                           "\" --headless --time real --size 640x400 --data-dir \"" +
                           (runDir / "data").string() + "\" --script \"" +
                           (fs::path(TAVOL_E2E_SCRIPTS) / "save_left_handed.script").string() + "\" > \"" +
                           (runDir / copy).string() + ".log\" 2>&1");
      }
    }
    const std::vector<int> codes = RunTogether(commands);
    ASSERT_EQ(codes.size(), commands.size());
    for (int run = first; run < first + kAtOnce; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      const fs::path runDir = dir / ("run" + std::to_string(run));
      const int a = codes[2 * (run - first)];
      const int b = codes[2 * (run - first) + 1];
      std::string logA;
      std::string logB;
      engine::ReadWholeFile(runDir / "a.log", logA);
      engine::ReadWholeFile(runDir / "b.log", logB);
      // Exactly one ran; the other said why it stopped.
      ASSERT_TRUE((a == 0) != (b == 0)) << "a: " << a << "\n" << logA << "\nb: " << b << "\n" << logB;
      const std::string& stopped = a == 0 ? logB : logA;
      // (The holder's process id is named once it has written it, a moment after taking the lock.)
      EXPECT_NE(stopped.find("is in use by another copy of the game"), std::string::npos) << stopped;
      EXPECT_NE(stopped.find("[StartChecks] ERROR: La carpeta de datos ya la usa otra copia del juego"),
                std::string::npos)
          << stopped;
      EXPECT_EQ(stopped.find("StorageManager Inicializado"), std::string::npos) << stopped;
      const fs::path database = runDir / "data" / "database.db";
      ASSERT_TRUE(fs::exists(database));
      EXPECT_EQ(TableCount(database), 12);
      EXPECT_EQ(Count(database, "SELECT leftHanded FROM Users WHERE currentSelected = 1;"), 1);
      EXPECT_EQ(BuildLeftovers(runDir / "data"), std::vector<std::string>{});
    }
  }
}

// A copy that finds the data folder held (here by this test) stops with the reason: at once when
// headless without a script, else on the start problem screen, whose retry finds it still held. Nothing
// in the folder is touched, the database included.
TEST_F(TavolProblemsE2E, AFolderAnotherCopyHoldsStopsTheStartAndIsLeftAsItWas) {
  ASSERT_EQ(RunTavol(dir.path(), DataDir(), "prepare.script").exitCode, 0);
  std::string before;
  ASSERT_TRUE(engine::ReadWholeFile(Database(), before));
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "data"))
    names.insert(entry.path().string());
  const engine::FileLock held(dir / "data" / "tavol.lock");
  ASSERT_TRUE(held.held());
  const std::string reason = "the data folder " + (dir / "data").string() +
                             " is in use by another copy of the game (process " + std::to_string(::getpid()) +
                             ")";
  const TavolRun quick = RunTavol(dir.path(), DataDir());
  EXPECT_EQ(quick.exitCode, 3) << quick.log;
  EXPECT_NE(quick.log.find(reason), std::string::npos) << quick.log;
  const TavolRun shown = RunTavol(dir.path(), DataDir(), "folder_in_use.script");
  EXPECT_EQ(shown.exitCode, 3) << shown.log;
  EXPECT_NE(shown.log.find("tavol: the game did not start: " + reason), std::string::npos) << shown.log;
  EXPECT_NE(shown.log.find("[Script] OK"), std::string::npos) << shown.log;
  ExpectShots(dir.path(), {"folder-in-use-1280x800.png"});
  std::string after;
  ASSERT_TRUE(engine::ReadWholeFile(Database(), after));
  EXPECT_EQ(after, before);
  std::set<std::string> namesAfter;
  for (const auto& entry : fs::recursive_directory_iterator(dir / "data")) {
    namesAfter.insert(entry.path().string());
  }
  EXPECT_EQ(namesAfter, names);
}

// What an older version's raced creation left (a database.db without tables, or an empty one): the next
// start builds the database as a first start would, keeps the old file beside it, and saves.
TEST_F(TavolProblemsE2E, AFolderWithADatabaseWithoutTablesStartsAsAFirstStartAndSaves) {
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> cases = {
      {"empty file", [](const fs::path& path) { std::ofstream(path, std::ios::binary); }},
      {"no tables",
       [](const fs::path& path) {
         SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
         raw.exec("PRAGMA journal_mode=WAL;");
       }},
  };
  for (const auto& [label, write] : cases) {
    SCOPED_TRACE(label);
    const testsupport::TempDir runDir;
    fs::create_directories(runDir / "data");
    write(runDir / "data" / "database.db");
    std::string old;
    ASSERT_TRUE(engine::ReadWholeFile(runDir / "data" / "database.db", old));
    const TavolRun run = RunTavol(runDir.path(), "--data-dir \"" + (runDir / "data").string() + "\"",
                                  "save_left_handed.script");
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("La base de datos no tiene tablas; se crea de nuevo"), std::string::npos)
        << run.log;
    EXPECT_EQ(run.log.find("esta danada"), std::string::npos) << run.log;
    const fs::path database = runDir / "data" / "database.db";
    EXPECT_EQ(TableCount(database), 12);
    EXPECT_EQ(Count(database, "SELECT count(*) FROM Users;"), 3);
    EXPECT_EQ(Count(database, "SELECT leftHanded FROM Users WHERE currentSelected = 1;"), 1);
    int kept = 0;
    for (const auto& entry : fs::directory_iterator(runDir / "data")) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("database.db.without-tables-", 0) != 0 || name.ends_with("-wal") ||
          name.ends_with("-shm")) {
        continue;
      }
      ++kept;
      std::string copy;
      ASSERT_TRUE(engine::ReadWholeFile(entry.path(), copy));
      EXPECT_EQ(copy, old);
    }
    EXPECT_EQ(kept, 1);
    // The next start uses the rebuilt file as it is.
    const TavolRun again =
        RunTavol(runDir.path(), "--data-dir \"" + (runDir / "data").string() + "\"", "prepare.script");
    ASSERT_EQ(again.exitCode, 0) << again.log;
    EXPECT_EQ(again.log.find("no tiene tablas"), std::string::npos) << again.log;
    EXPECT_EQ(Count(database, "SELECT leftHanded FROM Users WHERE currentSelected = 1;"), 1);
  }
}

}  // namespace
