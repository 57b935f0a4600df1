// Newer wins: the rule book's table of boundary cases, on its own and then through the store under test
// (SQLite, and PostgreSQL in the "pg." runs, whose saveProgress decides in SQL of its own): every case's
// outcome, points, last update and change must be what WriteRules::Decide says.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <pqxx/pqxx>
#include <string>
#include <vector>

#include "backend/Crypto.h"
#include "backend/Dates.h"
#include "backend/Store.h"
#include "backend/WriteRules.h"
#include "backend/tests/TestDatabase.h"
#include "tests/support/TempDir.h"

namespace {

using tavol_backend::WriteOutcome;
using tavol_backend::WriteRules::Decide;
using tavol_backend::WriteRules::Decision;
using tavol_backend::WriteRules::HeldDates;
using tavol_backend::WriteRules::HeldProgress;
using tavol_backend::WriteRules::Kind;

// The written date; the held ones are given relative to it.
const std::int64_t B = *tavol_backend::Dates::Parse("06/01/2026 10:00:00");
// A held date at this distance is older than the write, so it can't block it; each case then moves
// only the dates it is about.
constexpr std::int64_t kLongAgo = 100;  // held dates well before the write unless a case says otherwise

// Arguments are offsets from B, so the sign shows who is newer: 1 puts the held date just after
// the write, 0 makes a tie and a negative value puts it before. Held(-kLongAgo, -kLongAgo, 1)
// gives a reset at B + 1 and leaves the other three dates at B - 100.
HeldDates Held(std::int64_t points = -kLongAgo, std::int64_t profile = -kLongAgo,
               std::int64_t reset = -kLongAgo, std::int64_t lastUpdate = -kLongAgo) {
  // The braces fill HeldDates by position, so this order must match the order of its fields.
  return {B + points, B + profile, B + reset, B + lastUpdate};
}

// The table fills this struct by position too, so a field that is added or moved shifts the values
// in all rows. Rows of kinds other than Progress still have to spell out nullopt, 0 and false to
// reach the expected decision.
struct Case {
  const char* name;
  Kind kind;
  // Dates held for the student before the write, as absolute values already shifted by B.
  HeldDates held;
  // Empty means that the slot has never been written, which differs from a row held with 0 stars.
  std::optional<HeldProgress> row;  // Kind::Progress: the slot's held row
  int stars = 0;                    // Kind::Progress: the stars written
  bool hasPoints = false;           // Kind::Progress: the write carries points
  // Has no default, so each row states its own outcome.
  Decision expected;
};

// The flags are applied, setsPoints and setsLastUpdate, in that order. A superseded write changes
// none of the three.
constexpr Decision kSuperseded{false, false, false};
// Also the result when a progress or robot session write is accepted but the held points date is
// newer: only the points stay behind.
constexpr Decision kApplied{true, false, true};
constexpr Decision kAppliedWithPoints{true, true, true};

// The list is built on the first call, when a test is already running, so B has its value by then.
// Both tests walk this same list, and a new row is therefore checked against Decide and against
// the store.
const std::vector<Case>& Cases() {
  // Ties go to the write, except progress with fewer stars: at date B, 2 stars lose to a held 3,
  // while 3 against 3 applies. The kinds differ in which dates count. With points held at B + 1, a
  // robot session still applies without its points, but a robot score is superseded whole. A
  // profile ignores the reset date, and a reset looks only at the last update. Progress older than
  // the last update (B + 5) applies with points yet leaves that later date standing.
  static const std::vector<Case> cases = {
      {"progress_new_slot", Kind::Progress, Held(), std::nullopt, 2, false, kApplied},
      {"progress_older_than_row", Kind::Progress, Held(), HeldProgress{B + 1, 1}, 3, false, kSuperseded},
      {"progress_same_second_lower_stars", Kind::Progress, Held(), HeldProgress{B, 3}, 2, false, kSuperseded},
      {"progress_same_second_equal_stars", Kind::Progress, Held(), HeldProgress{B, 3}, 3, false, kApplied},
      {"progress_same_second_higher_stars", Kind::Progress, Held(), HeldProgress{B, 2}, 3, false, kApplied},
      {"progress_newer_lower_stars", Kind::Progress, Held(), HeldProgress{B - 1, 3}, 1, false, kApplied},
      {"progress_before_reset", Kind::Progress, Held(-kLongAgo, -kLongAgo, 1), std::nullopt, 2, false,
       kSuperseded},
      {"progress_at_reset", Kind::Progress, Held(-kLongAgo, -kLongAgo, 0), std::nullopt, 2, false, kApplied},
      {"progress_points_newer", Kind::Progress, Held(), std::nullopt, 2, true, kAppliedWithPoints},
      {"progress_points_same_second", Kind::Progress, Held(0), std::nullopt, 2, true, kAppliedWithPoints},
      {"progress_points_older", Kind::Progress, Held(1), std::nullopt, 2, true, kApplied},
      {"progress_older_than_last_update", Kind::Progress, Held(-kLongAgo, -kLongAgo, -kLongAgo, 5),
       std::nullopt, 2, true, Decision{true, true, false}},
      {"progress_same_second_as_last_update", Kind::Progress, Held(-kLongAgo, -kLongAgo, -kLongAgo, 0),
       std::nullopt, 2, false, kApplied},
      {"robot_session_newer", Kind::RobotSession, Held(), std::nullopt, 0, false, kAppliedWithPoints},
      {"robot_session_before_reset", Kind::RobotSession, Held(-kLongAgo, -kLongAgo, 1), std::nullopt, 0,
       false, kSuperseded},
      {"robot_session_at_reset", Kind::RobotSession, Held(-kLongAgo, -kLongAgo, 0), std::nullopt, 0, false,
       kAppliedWithPoints},
      {"robot_session_points_older", Kind::RobotSession, Held(1), std::nullopt, 0, false, kApplied},
      {"robot_score_newer", Kind::RobotScore, Held(), std::nullopt, 0, false, kAppliedWithPoints},
      {"robot_score_points_same_second", Kind::RobotScore, Held(0), std::nullopt, 0, false,
       kAppliedWithPoints},
      {"robot_score_points_older", Kind::RobotScore, Held(1), std::nullopt, 0, false, kSuperseded},
      {"robot_score_before_reset", Kind::RobotScore, Held(-kLongAgo, -kLongAgo, 1), std::nullopt, 0, false,
       kSuperseded},
      {"profile_newer", Kind::Profile, Held(), std::nullopt, 0, false, kApplied},
      {"profile_same_second", Kind::Profile, Held(-kLongAgo, 0), std::nullopt, 0, false, kApplied},
      {"profile_older", Kind::Profile, Held(-kLongAgo, 1), std::nullopt, 0, false, kSuperseded},
      {"profile_before_reset_counts", Kind::Profile, Held(-kLongAgo, -kLongAgo, 1), std::nullopt, 0, false,
       kApplied},
      {"won_item_at_reset", Kind::WonItem, Held(-kLongAgo, -kLongAgo, 0), std::nullopt, 0, false, kApplied},
      {"won_item_before_reset", Kind::WonItem, Held(-kLongAgo, -kLongAgo, 1), std::nullopt, 0, false,
       kSuperseded},
      {"reset_newer", Kind::Reset, Held(), std::nullopt, 0, false, kAppliedWithPoints},
      {"reset_same_second_as_last_update", Kind::Reset, Held(-kLongAgo, -kLongAgo, -kLongAgo, 0),
       std::nullopt, 0, false, kAppliedWithPoints},
      {"reset_older_than_last_update", Kind::Reset, Held(-kLongAgo, -kLongAgo, -kLongAgo, 1), std::nullopt, 0,
       false, kSuperseded},
      {"reset_older_points_ignored", Kind::Reset, Held(5, 5, 5, -kLongAgo), std::nullopt, 0, false,
       kAppliedWithPoints},
  };
  return cases;
}

// Checks the rule alone, with no database, so a failure here points at Decide or the table and not
// at a store's SQL. The three flags are compared separately with EXPECT, so one mismatch hides
// neither the others nor later cases.
TEST(WriteRules, DecidesEveryBoundaryCase) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Decision d = Decide(c.kind, B, c.held, c.row, c.stars, c.hasPoints);
    EXPECT_EQ(d.applied, c.expected.applied);
    EXPECT_EQ(d.setsPoints, c.expected.setsPoints);
    EXPECT_EQ(d.setsLastUpdate, c.expected.setsLastUpdate);
  }
}

// Differs from both 42 and the 0 a reset leaves, so the points read back tell whether they were
// kept, written or cleared.
constexpr int kHeldPoints = 7;
constexpr int kWrittenPoints = 42;

// Puts the case's held dates (and progress row) in place with plain SQL both databases read the same way.
void Hold(const std::string& url, const std::string& student, const Case& c) {
  std::vector<std::string> statements = {
      "UPDATE students SET points = " + std::to_string(kHeldPoints) + ", points_date = " +
      std::to_string(c.held.points) + ", profile_date = " + std::to_string(c.held.profile) +
      ", reset_date = " + std::to_string(c.held.reset) +
      ", last_update_date = " + std::to_string(c.held.lastUpdate) + ", last_update = '" +
      tavol_backend::Dates::Format(c.held.lastUpdate) + "' WHERE id = '" + student + "'"};
  // Uses course 1 and slot s1, the same pair the test writes later, so that the write meets this
  // row instead of creating a second one.
  if (c.row)
    statements.push_back(
        "INSERT INTO progress (student, course, slot, stars, comodines, area, updated) VALUES ('" + student +
        "', 1, 's1', " + std::to_string(c.row->stars) + ", 0, 0, " + std::to_string(c.row->updated) + ")");
  // The seven characters of "sqlite:" are cut off to leave the file path; any other url goes to
  // PostgreSQL unchanged.
  if (url.rfind("sqlite:", 0) == 0) {
    SQLite::Database db(url.substr(7), SQLite::OPEN_READWRITE);
    // The store under test has the same database open, so wait up to 10 seconds for a lock instead
    // of failing at once.
    db.setBusyTimeout(10000);
    for (const std::string& s : statements) db.exec(s);
  } else {
    pqxx::connection connection(url);
    pqxx::work t(connection);
    for (const std::string& s : statements) t.exec0(s);
    // Without the commit, pqxx rolls the work back when it is destroyed and the store would still
    // see the dates from account creation.
    t.commit();
  }
}

// Runs each case as held state, one write through the store, then a read back through the same
// store. The checks compare with the table's expected decision, which the other test holds Decide
// to.
TEST(WriteRulesStore, EveryStoreFollowsTheRuleBook) {
  ASSERT_TRUE(tavol_backend::Crypto::Init());
  testsupport::TempDir dir;
  backendtest::TestDatabase database(dir.path());
  TAVOL_NEED_DATABASE(database);
  std::unique_ptr<tavol_backend::Store> store = tavol_backend::OpenStore(database.url());
  store->CreateProject("p");
  tavol_backend::Account account{tavol_backend::Crypto::NewId(), "p", "rules@example.com", "hash", ""};
  std::vector<tavol_backend::Student> players;
  // One student for each case, matched by index, so no case sees dates, rows or journal entries
  // left by another.
  for (std::size_t i = 0; i < Cases().size(); ++i) {
    tavol_backend::Student s;
    s.id = tavol_backend::Crypto::NewId();
    s.project = "p";
    s.accountId = account.id;
    s.name = "Ana";
    players.push_back(s);
  }
  ASSERT_TRUE(store->CreateAccount(account, players, ""));

  for (std::size_t i = 0; i < Cases().size(); ++i) {
    const Case& c = Cases()[i];
    SCOPED_TRACE(c.name);
    const std::string& student = players[i].id;
    Hold(database.url(), student, c);

    tavol_backend::WriteHeader h;
    h.studentId = student;
    h.kind = "rules";
    h.date = B;
    h.dateText = tavol_backend::Dates::Format(B);
    h.fieldsJson = "{}";
    tavol_backend::ProfileWrite profile;
    profile.name = "Eva";
    WriteOutcome outcome{};
    // Each kind maps to one store call, all sharing the header dated B. A new kind needs its own
    // branch, otherwise nothing is written and outcome keeps its zero value.
    switch (c.kind) {
      case Kind::Progress: {
        tavol_backend::ProgressWrite w;
        w.row = {1, "s1", c.stars, 0, 0};
        // Left unset, the points must stay at 7 even though the progress itself applies.
        if (c.hasPoints) w.points = kWrittenPoints;
        outcome = store->SaveProgress(h, w);
        break;
      }
      case Kind::RobotSession:
        outcome = store->SaveRobotSession(h, {kWrittenPoints, 1, "[]"});
        break;
      case Kind::RobotScore:
        outcome = store->UpdateRobotScore(h, kWrittenPoints);
        break;
      case Kind::Profile:
        outcome = store->SaveProfile(h, profile);
        break;
      case Kind::WonItem:
        outcome = store->SaveWonItem(h, {"gorro1", 6, h.dateText, 0});
        break;
      case Kind::Reset:
        outcome = store->ResetStudent(h, profile);
        break;
    }
    const Decision& want = c.expected;
    EXPECT_EQ(outcome, want.applied ? WriteOutcome::Applied : WriteOutcome::Superseded);
    const auto s = store->FindStudent(student);
    ASSERT_TRUE(s);
    // An applied reset clears the points to 0, whereas the other kinds that set points store 42.
    const int changedPoints = c.kind == Kind::Reset ? 0 : kWrittenPoints;
    EXPECT_EQ(s->points, want.setsPoints ? changedPoints : kHeldPoints);
    // When the last update isn't taken over, the held text must come back: with it held at B + 5,
    // the read gives B + 5 although the progress was applied.
    EXPECT_EQ(s->lastUpdate, tavol_backend::Dates::Format(want.setsLastUpdate ? B : c.held.lastUpdate));
    if (c.kind == Kind::Progress) {
      const auto rows = store->Progress(student);
      // A row exists if the write applied or one was held before. A first write dated before the
      // reset leaves none, so 0 rows is right there.
      ASSERT_EQ(rows.size(), want.applied || c.row ? 1u : 0u);
      if (!rows.empty()) {
        // A row that remains after a superseded write can only be the held one, so c.row has a
        // value here. For 2 stars against a held 3 at the same second, 3 must remain.
        EXPECT_EQ(rows[0].stars, want.applied ? c.stars : c.row->stars);
        EXPECT_EQ(rows[0].updated, want.applied ? B : c.row->updated);
      }
    }
    if (c.kind == Kind::Profile || c.kind == Kind::Reset) {
      EXPECT_EQ(s->name, want.applied ? "Eva" : "Ana");
    }
    if (c.kind == Kind::RobotSession) {
      EXPECT_EQ(store->RobotSessionCount(student), want.applied ? 1 : 0);
    }
    if (c.kind == Kind::WonItem) {
      EXPECT_EQ(store->WonItems(student).size(), want.applied ? 1u : 0u);
    }
    // Superseded writes are journalled as well, so the count is 1 whatever the outcome. Hold goes
    // straight to the tables and adds no entry.
    EXPECT_EQ(store->JournalCount(student), 1);
  }
}

}  // namespace
