// Database operations as the program runs them (each opens and closes its own connection) against the
// same statements run on one connection that stays open; and the mark writes of one frame's server answers
// one by one against all in one transaction.
#include <benchmark/benchmark.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/core/Utils.h"
#include "app/storage/DatabaseManager.h"
#include "app/storage/TokenProtector.h"
#include "engine/core/Log.h"
#include "engine/platform/KeyStore.h"
#include "tests/support/TempDir.h"

namespace {

using Tavol_Storage::DatabaseManager;
using Tavol_Utils::Utils;

// Every item worn by the two users also appears in the list of available items: Luna wears three
// of the four and Pablo two. User 1 is the one the benchmarks below read and write, so that entry
// must stay.
Tavol_Storage::DefaultUser_SO Defaults() {
  Tavol_Storage::DefaultUser_SO defaults;
  defaults.listCostumeItemsAvailablesFromStart = {
      {"cara_01", 0}, {"cuerpo_01", 1}, {"pelo_01", 3}, {"traje_01", 2}};
  defaults.listDefaultUsers = {{1, "Luna", "", false, {"cara_01", "cuerpo_01", "pelo_01"}},
                               {2, "Pablo", "", true, {"cara_01", "traje_01"}}};
  return defaults;
}

// Each benchmark function builds its own instance, so it starts with a new folder and database.
// Google Benchmark may call a function several times while it settles the iteration count, and
// rows left by one call do not reach the next. Construction comes before the loop over `state`, so
// it is not timed.
struct Fixture {
  Fixture()
      : keys(engine::KeyStore::Options{"tavol", dir / "keys", false}),
        protector(keys),
        db(dir.path(), Defaults(), protector) {
    // Console output from the code being measured would otherwise count towards the timed loops.
    engine::Log::SetConsoleEnabled(false);
    db.CreateDatabase();
    // The tables must exist before these writes. This row has the key (1, 0, 1, slot_a) that both
    // GetProgress benchmarks look up; changing it here means changing it there too.
    db.SaveProgress(1, 0, 1, "slot_a", 4, 2);
    db.SaveRobotSession(1, Utils::GetCurrentDate(), 1, 8, "slot_a", 10, {"slot_b"});
  }
  // Declaration order matters: the key store's folder lies inside `dir`, the protector is built on
  // `keys`, and the database takes both the folder and the protector. Members are destroyed in
  // reverse, so the folder goes last.
  testsupport::TempDir dir;
  engine::KeyStore keys;
  Tavol_Storage::TokenProtector protector;
  DatabaseManager db;
};

void BM_SaveExercise_OwnConnection(benchmark::State& state) {
  Fixture f;
  int i = 0;
  for (auto _ : state) {
    // The names cycle through ficha_0 to ficha_49, so the 51st iteration (i = 50) uses ficha_0
    // again and the run goes on with names already written.
    f.db.SaveExercise(1, 0, 1, "slot_a", "ficha_" + std::to_string(i++ % 50), true);
  }
}

void BM_SaveExercise_OpenConnection(benchmark::State& state) {
  Fixture f;
  // Opened before the loop, so the cost of opening is left out. Being declared after the fixture,
  // it also closes before the fixture's folder is destroyed.
  SQLite::Database connection = f.db.createConnection();
  int i = 0;
  for (auto _ : state) {
    // The statement is prepared again in each iteration, so only the connection is reused, not the
    // compiled SQL. With no explicit transaction, SQLite commits each exec by itself.
    SQLite::Statement insert(
        connection,
        "INSERT OR REPLACE INTO Exercises (idUser, idArea, idCurso, idSlot, idExercise, "
        "successful)  VALUES(@idUser, @idArea, @idCurso, @idSlot, @idExercise, @successful);");
    insert.bind("@idUser", 1);
    insert.bind("@idArea", 0);
    insert.bind("@idCurso", 1);
    insert.bind("@idSlot", "slot_a");
    insert.bind("@idExercise", "ficha_" + std::to_string(i++ % 50));
    insert.bind("@successful", 1);
    insert.exec();
  }
}

void BM_GetProgress_OwnConnection(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    // The result is handed to DoNotOptimize so that the compiler cannot drop the read as unused.
    benchmark::DoNotOptimize(f.db.GetProgress(1, 0, 1, "slot_a"));
  }
}

void BM_GetProgress_OpenConnection(benchmark::State& state) {
  Fixture f;
  SQLite::Database connection = f.db.createConnection();
  for (auto _ : state) {
    SQLite::Statement query(
        connection,
        "SELECT numExercisesSuccessful, numComodines FROM Progress WHERE idUser = @idUser AND "
        "idArea = @idArea AND idCurso = @idCurso AND idSlot = @idSlot;");
    query.bind("@idUser", 1);
    query.bind("@idArea", 0);
    query.bind("@idCurso", 1);
    query.bind("@idSlot", "slot_a");
    // The key was seeded by the fixture, so a row is expected; without one no column is read.
    if (query.executeStep()) {
      benchmark::DoNotOptimize(query.getColumn(0).getInt() + query.getColumn(1).getInt());
    }
  }
}

void BM_GetCurrentUserInfo_OwnConnection(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.db.GetCurrentUserInfo());
  }
}

void BM_GetCurrentUserInfo_OpenConnection(benchmark::State& state) {
  Fixture f;
  SQLite::Database connection = f.db.createConnection();
  for (auto _ : state) {
    SQLite::Statement query(connection, "SELECT * FROM view_current_user_with_costume_equipped;");
    Tavol_Storage::RecordUser user;
    bool first = true;
    // The view gives one row for each equipped item, with the user's columns repeated. Three items
    // give three rows: the first fills the user's fields and adds its item, the other two only add
    // theirs.
    while (query.executeStep()) {
      if (first) {
        first = false;
        user.id = query.getColumn("idUser").getInt();
        user.idUserAtServer = query.getColumn("idUserAtServer").getString();
        user.name = query.getColumn("name").getString();
        user.surname = query.getColumn("surname").getString();
        user.leftHanded = query.getColumn("leftHanded").getInt() == 1;
        user.connectedToSchool = query.getColumn("connectedToSchool").getInt() == 1;
      }
      user.listCostumeItemsEquipped.push_back(query.getColumn("idCostumeItem").getString());
    }
    benchmark::DoNotOptimize(user);
  }
}

void BM_SaveRobotSession_OwnConnection(benchmark::State& state) {
  Fixture f;
  // Taken once, outside the timing, so every session of the run carries the same date.
  const auto now = Utils::GetCurrentDate();
  for (auto _ : state) {
    f.db.SaveRobotSession(1, now, 1, 8, "slot_a", 10, {"slot_b", "slot_c"});
  }
}

void BM_SaveRobotSession_OpenConnection(benchmark::State& state) {
  Fixture f;
  SQLite::Database connection = f.db.createConnection();
  // Both dates are turned into text before the loop, so the timed part only binds them.
  const std::string now = Utils::GetCurrentDateAsString();
  const std::string minDate = Utils::GetDateMinValueAsString();
  for (auto _ : state) {
    SQLite::Statement insert(connection,
                             "INSERT INTO RobotSessions (idUser, date, idCurso, numExercisesCompleted, "
                             "idSlotRefuerzo)  VALUES(@idUser, @date, @idCurso, @numExercisesSuccessful, "
                             "@idSlotRefuerzo);");
    insert.bind("@idUser", 1);
    insert.bind("@date", now);
    insert.bind("@idCurso", 1);
    insert.bind("@numExercisesSuccessful", 8);
    insert.bind("@idSlotRefuerzo", "slot_a");
    insert.exec();
    // Must be read before the inserts below, since SQLite keeps only the connection's latest row
    // id. The value links the failed slots and the robot row to this session.
    const int session = static_cast<int>(connection.getLastInsertRowid());
    for (const char* slot : {"slot_b", "slot_c"}) {
      SQLite::Statement failed(
          connection,
          "INSERT INTO RobotSlotsFailedBySession (idRobotSession, idSlot) VALUES(@idRobotSession, "
          "@idSlot);");
      failed.bind("@idRobotSession", session);
      failed.bind("@idSlot", slot);
      failed.exec();
    }
    // With two failed slots this is the fourth write of the iteration, and each one commits
    // separately.
    SQLite::Statement robot(connection,
                            "INSERT OR REPLACE INTO Robot (idUser, idLastSession, score, dateLastSession, "
                            "dateLastScoreCheck)  VALUES(@idUser, @idLastSession, @score, @dateLastSession, "
                            "@dateLastScoreCheck);");
    robot.bind("@idUser", 1);
    robot.bind("@idLastSession", session);
    robot.bind("@score", 10);
    robot.bind("@dateLastSession", now);
    robot.bind("@dateLastScoreCheck", minDate);
    robot.exec();
  }
}

// The mark writes of the server's answers of one frame (`marks` of them): each committing by itself, as
// before, and all in one transaction, as the answers of a frame are written now; both sides each
// iteration, with the cost per mark and the ratio.
void BM_MarkWritesOfOneFrame(benchmark::State& state) {
  Fixture f;
  const int marks = static_cast<int>(state.range(0));
  // The rows to be marked are created first, outside the timing.
  for (int i = 0; i < marks; ++i) f.db.SaveProgress(1, 0, 1, "slot_" + std::to_string(i), 3, 1);
  using Clock = std::chrono::steady_clock;
  double alone = 0;
  double together = 0;
  bool uploaded = false;
  for (auto _ : state) {
    uploaded = !uploaded;
    auto start = Clock::now();
    for (int i = 0; i < marks; ++i)
      f.db.SetProgressNotUploaded(1, 0, 1, "slot_" + std::to_string(i), uploaded);
    alone += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    {
      // The block keeps the transaction's construction, its commit and its destruction all within
      // the measured time.
      DatabaseManager::Transaction transaction(f.db);
      for (int i = 0; i < marks; ++i) {
        f.db.SetProgressNotUploaded(1, 0, 1, "slot_" + std::to_string(i), !uploaded);
      }
      transaction.Commit();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    together += seconds;
    // Only the single-transaction half becomes the benchmark's reported time; the one-by-one half
    // shows up in the counters alone.
    state.SetIterationTime(seconds);
  }
  // Writes per side: 100 iterations of 16 marks make 1600, so 0.8 s in total would be 500
  // microseconds per mark.
  const double count = static_cast<double>(state.iterations()) * marks;
  state.counters["one_by_one_us_per_mark"] = alone / count * 1e6;
  state.counters["together_us_per_mark"] = together / count * 1e6;
  // Below 1 means that the shared transaction was faster.
  state.counters["ratio_together_vs_one_by_one"] = alone > 0 ? together / alone : 0;
}

}  // namespace

// UseManualTime makes the library take the seconds set in the loop; otherwise its own clock would
// count both halves. With 1 mark there is no commit to share, which gives a baseline for 16 and
// 128.
BENCHMARK(BM_MarkWritesOfOneFrame)->Arg(1)->Arg(16)->Arg(128)->UseManualTime();
BENCHMARK(BM_SaveExercise_OwnConnection);
BENCHMARK(BM_SaveExercise_OpenConnection);
BENCHMARK(BM_GetProgress_OwnConnection);
BENCHMARK(BM_GetProgress_OpenConnection);
BENCHMARK(BM_GetCurrentUserInfo_OwnConnection);
BENCHMARK(BM_GetCurrentUserInfo_OpenConnection);
BENCHMARK(BM_SaveRobotSession_OwnConnection);
BENCHMARK(BM_SaveRobotSession_OpenConnection);
