// The SQLite implementation of the store, in WAL mode: reads on a small pool of reader connections, which
// never wait for a writer; changes on one writer connection, owned by the store's writer thread, where the
// changes that arrive together are committed together (group commit, WriteQueue.h). Several server processes
// may share one file: every write transaction takes the write lock at its start (BEGIN IMMEDIATE) and waits
// for the other process's commit.
//
// Durability: journal_mode=WAL with synchronous=NORMAL. A transaction is committed into the WAL file
// before the answer is sent, so a killed server process (even kill -9) loses nothing it had answered;
// only a crash of the whole machine may roll back the last commits. --durability full switches to
// synchronous=FULL, which also survives that, at the price of one fsync per write.
#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "backend/Crypto.h"
#include "backend/Dates.h"
#include "backend/Schema.h"
#include "backend/Store.h"
#include "backend/WriteQueue.h"
#include "backend/WriteRules.h"

namespace tavol_backend {

namespace {

constexpr const char* kStudentColumns =
    "id, project, COALESCE(account,''), COALESCE(school,''), COALESCE(code,''), name, surname, zurdo, "
    "points, "
    "last_update, cara, cuerpo, traje, pelo, barba, gafas, gorro, accesorio, reset_date";

Student ReadStudent(SQLite::Statement& q) {
  Student s;
  s.id = q.getColumn(0).getString();
  s.project = q.getColumn(1).getString();
  s.accountId = q.getColumn(2).getString();
  s.schoolId = q.getColumn(3).getString();
  s.code = q.getColumn(4).getString();
  s.name = q.getColumn(5).getString();
  s.surname = q.getColumn(6).getString();
  s.zurdo = q.getColumn(7).getInt();
  s.points = q.getColumn(8).getInt();
  s.lastUpdate = q.getColumn(9).getString();
  for (int i = 0; i < 8; ++i) s.worn[static_cast<std::size_t>(i)] = q.getColumn(10 + i).getString();
  s.resetDate = q.getColumn(18).getInt64();
  return s;
}

class SqliteStore;

// A prepared statement kept for the connection's life, reset and unbound when the use ends (so no read
// stays open). Preparing each statement anew cost more than running it.
class Cached {
 public:
  Cached(SqliteStore& store, const std::string& sql);
  // The same for a text fixed in the program, found by its address (no hashing of the text on each use).
  Cached(SqliteStore& store, const char* sql);
  // Never throws: the reset of a statement whose step failed repeats the step's error, and that error has
  // already been thrown to the caller.
  ~Cached() {
    statement_.tryReset();
    try {
      statement_.clearBindings();
    } catch (const SQLite::Exception&) {
    }
  }
  Cached(const Cached&) = delete;
  Cached& operator=(const Cached&) = delete;
  template <class... A>
  void bind(A&&... args) {
    statement_.bind(std::forward<A>(args)...);
  }
  int exec() { return statement_.exec(); }
  bool executeStep() { return statement_.executeStep(); }
  SQLite::Column getColumn(int index) { return statement_.getColumn(index); }
  void reset() { statement_.reset(); }
  operator SQLite::Statement&() { return statement_; }

 private:
  // Points into Connection::statements. The map holds unique_ptrs, so the statement keeps its
  // address when the map grows.
  SQLite::Statement& statement_;
};

// Waiting for another process's write lock: SQLite's own busy timeout sleeps 1, 2, 5, 10 ... 100 ms between
// tries, far longer than another server's commit holds the lock (well under a millisecond), so two servers on
// one file would mostly wait for nothing. This one tries again every 100 microseconds, for up to 5 seconds.
int RetryBusy(void*, int attempts) {
  // The limit counts tries: 5,000,000 microseconds / 100 = 50,000.
  constexpr int kMaxAttempts = 5'000'000 / 100;
  // SQLite passes how often it has already asked for this same lock. Zero makes it give up and
  // fail the statement with SQLITE_BUSY; any other value makes it try again.
  if (attempts >= kMaxAttempts) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(100));
  return 1;
}

// Runs a step of opening the store again while another process holds a lock SQLite does not wait for
// itself, for up to 5 seconds.
template <typename Step>
void RetryWhileBusy(Step&& step) {
  // The steady clock, so a change of the system time neither shortens nor stretches the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    try {
      step();
      return;
    } catch (const SQLite::Exception& e) {
      // The low byte is the primary code, the rest says which kind of busy: SQLITE_BUSY_SNAPSHOT
      // is 517, and 517 & 0xff = 5 = SQLITE_BUSY. Other errors, and a busy one past the deadline,
      // go to the caller. Since the step is run again from its start, it must leave nothing half
      // done when it throws.
      if ((e.getErrorCode() & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) throw;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// One connection to the database file with its prepared statements (destroyed before the connection).
struct Connection {
  Connection(const std::string& path, bool fullSync, int flags) : db(path, flags) {
    sqlite3_busy_handler(db.getHandle(), RetryBusy, nullptr);
    db.exec(fullSync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    db.exec("PRAGMA foreign_keys=ON");
  }
  SQLite::Database db;
  std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements;
  std::unordered_map<const char*, std::unique_ptr<SQLite::Statement>> fixedStatements;
};

// The connection the calling thread is using inside Read() or Run().
thread_local Connection* current = nullptr;

class SqliteStore final : public Store {
 public:
  // The current connection's prepared statement for this text.
  SQLite::Statement& Prepared(const std::string& sql) {
    auto& slot = current->statements[sql];
    if (!slot) slot = std::make_unique<SQLite::Statement>(current->db, sql);
    return *slot;
  }
  SQLite::Statement& Prepared(const char* sql) {
    auto& slot = current->fixedStatements[sql];
    if (!slot) slot = std::make_unique<SQLite::Statement>(current->db, sql);
    return *slot;
  }

  SqliteStore(const std::string& path, bool fullSync, std::size_t readers)
      : path_(path), fullSync_(fullSync), maxReaders_(std::max<std::size_t>(readers, 1)) {
    writer_ = std::make_unique<Connection>(
        path, fullSync, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX);
    // Two servers opening one new file at the same moment: switching it to WAL and reading its schema can
    // report "database is locked" at once, without asking the busy handler, while the other one does the
    // same.
    RetryWhileBusy([&] { writer_->db.exec("PRAGMA journal_mode=WAL"); });
    RetryWhileBusy([&] { Migrate(); });
    // Checkpoints (copying the WAL into the database file, with its fsync) run on a thread and a connection
    // of their own, so no answer waits for one; a commit is durable once it is in the WAL either way.
    writer_->db.exec("PRAGMA wal_autocheckpoint=0");
    checkpointer_ = std::thread([this, path, fullSync] { Checkpoints(path, fullSync); });
    writerTarget_.emplace(*writer_);
    writes_.emplace(*writerTarget_);
  }

  ~SqliteStore() override {
    writes_.reset();
    {
      std::lock_guard lock(checkpointMutex_);
      stopping_ = true;
    }
    checkpointWake_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
  }

  int SchemaVersion() override {
    return Read([&] { return Db().execAndGet("PRAGMA user_version").getInt(); });
  }

  // An existing id changes no row, so exec() returns 0 and the answer is false. Check and insert
  // are one statement, which leaves no gap for a second caller with the same id.
  bool CreateProject(const std::string& id) override {
    return Run([&] {
      Cached q(*this, "INSERT OR IGNORE INTO projects (id, created) VALUES (?, ?)");
      q.bind(1, id);
      q.bind(2, Dates::Now());
      return q.exec() == 1;
    });
  }

  bool ProjectExists(const std::string& id) override {
    return Read([&] {
      Cached q(*this, "SELECT 1 FROM projects WHERE id = ?");
      q.bind(1, id);
      return q.executeStep();
    });
  }

  std::optional<Account> FindAccountByEmail(const std::string& project, const std::string& email) override {
    return Read([&] {
      Cached q(*this,
               "SELECT id, project, email, password_hash, last_student FROM accounts "
               "WHERE project = ? AND email_key = ?");
      q.bind(1, project);
      // The lookup goes by the derived key, not the address as typed; it has to be the same
      // EmailKey() that CreateAccount stores.
      q.bind(2, EmailKey(email));
      return ReadAccount(q);
    });
  }

  std::optional<Account> FindAccount(const std::string& id) override {
    return Read([&] {
      Cached q(*this, "SELECT id, project, email, password_hash, last_student FROM accounts WHERE id = ?");
      q.bind(1, id);
      return ReadAccount(q);
    });
  }

  // Looks across all projects: an address is unique within one project but may have an account in
  // several. The id settles the order of accounts with the same creation time.
  std::vector<Account> AccountsWithEmail(const std::string& email) override {
    return Read([&] {
      Cached q(*this,
               "SELECT id, project, email, password_hash, last_student FROM accounts "
               "WHERE email_key = ? ORDER BY created, id");
      q.bind(1, EmailKey(email));
      std::vector<Account> rows;
      while (auto a = ReadAccount(q)) rows.push_back(*a);
      return rows;
    });
  }

  bool CreateAccount(const Account& account, const std::vector<Student>& players,
                     const NewToken& token) override {
    return Run([&] {
      Cached exists(*this, "SELECT 1 FROM accounts WHERE project = ? AND email_key = ?");
      exists.bind(1, account.project);
      exists.bind(2, EmailKey(account.email));
      if (exists.executeStep()) return false;
      Cached q(*this,
               "INSERT INTO accounts (id, project, email, email_key, password_hash, last_student, "
               "created) VALUES (?, ?, ?, ?, ?, ?, ?)");
      q.bind(1, account.id);
      q.bind(2, account.project);
      q.bind(3, account.email);
      q.bind(4, EmailKey(account.email));
      q.bind(5, account.passwordHash);
      q.bind(6, account.lastStudentId);
      q.bind(7, Dates::Now());
      q.exec();
      int position = 0;
      for (const Student& s : players) InsertStudent(s, ++position);
      if (!token.digest.empty()) InsertToken(token.digest, account.id, token.deviceId, token.issuedUnix);
      return true;
    });
  }

  // Also ends the account's sessions, through ChangePassword. An unknown account id updates no row
  // and is not reported.
  void SetPassword(const std::string& accountId, const std::string& passwordHash) override {
    Run([&] {
      ChangePassword(accountId, passwordHash);
      return 0;
    });
  }

  void AddToken(const std::string& digest, const std::string& subject, const std::string& deviceId,
                std::int64_t issuedUnix) override {
    Run([&] {
      InsertToken(digest, subject, deviceId, issuedUnix);
      return 0;
    });
  }

  int DeleteTokens(const std::string& subject, const std::string& deviceId) override {
    return Run([&] {
      Cached q(*this, "DELETE FROM tokens WHERE subject = ? AND (device = ? OR device = '')");
      q.bind(1, subject);
      q.bind(2, deviceId);
      return q.exec();
    });
  }

  int DeleteAllTokens(const std::string& subject) override {
    return Run([&] {
      Cached q(*this, "DELETE FROM tokens WHERE subject = ?");
      q.bind(1, subject);
      return q.exec();
    });
  }

  bool TokenExists(const std::string& digest, std::int64_t issuedSinceUnix) override {
    return TokenSubject(digest, issuedSinceUnix).has_value();
  }

  std::optional<std::string> TokenSubject(const std::string& digest, std::int64_t issuedSinceUnix) override {
    return Read([&]() -> std::optional<std::string> {
      Cached q(*this, "SELECT subject, created FROM tokens WHERE digest = ?");
      q.bind(1, digest);
      if (!q.executeStep()) return std::nullopt;
      // An issue time that does not read counts as the oldest possible.
      const std::int64_t issued =
          TokenUnixTime(q.getColumn(1).getString()).value_or(std::numeric_limits<std::int64_t>::min());
      if (issued < issuedSinceUnix) return std::nullopt;
      return q.getColumn(0).getString();
    });
  }

  void DeleteToken(const std::string& digest) override {
    Run([&] {
      Cached q(*this, "DELETE FROM tokens WHERE digest = ?");
      q.bind(1, digest);
      return q.exec();
    });
  }

  // The insert fails if the digest exists already or the account does not, and the caller gets a
  // StoreError.
  void AddResetLink(const std::string& digest, const std::string& accountId,
                    std::int64_t expiresUnix) override {
    Run([&] {
      Cached q(*this, "INSERT INTO reset_links (digest, account, expires) VALUES (?, ?, ?)");
      q.bind(1, digest);
      q.bind(2, accountId);
      q.bind(3, static_cast<int64_t>(expiresUnix));
      return q.exec();
    });
  }

  // Checking the link, marking it used and changing the password are one transaction. Of two
  // requests with the same link the second finds used = 1 and gets nullopt, without a change to
  // the password. The expiry is exclusive: a link with expires = 1000 works at 999 and no longer
  // at 1000.
  std::optional<std::string> ResetPasswordWithLink(const std::string& digest, std::int64_t nowUnix,
                                                   const std::string& passwordHash) override {
    return Run([&]() -> std::optional<std::string> {
      Cached q(*this, "SELECT account FROM reset_links WHERE digest = ? AND used = 0 AND expires > ?");
      q.bind(1, digest);
      q.bind(2, static_cast<int64_t>(nowUnix));
      if (!q.executeStep()) return std::nullopt;
      // Copied before the reset, after which the column can no longer be read.
      std::string account = q.getColumn(0).getString();
      // Closes the read on this row before the update below changes it.
      q.reset();
      Cached u(*this, "UPDATE reset_links SET used = 1 WHERE digest = ?");
      u.bind(1, digest);
      u.exec();
      ChangePassword(account, passwordHash);
      return account;
    });
  }

  // Only a look, which does not reserve the link: it may be used up before the reset is sent, so
  // ResetPasswordWithLink checks again. The two conditions have to stay the same.
  bool ResetLinkUsable(const std::string& digest, std::int64_t nowUnix) override {
    return Read([&] {
      Cached q(*this, "SELECT 1 FROM reset_links WHERE digest = ? AND used = 0 AND expires > ?");
      q.bind(1, digest);
      q.bind(2, static_cast<int64_t>(nowUnix));
      return q.executeStep();
    });
  }

  std::optional<Student> FindStudent(const std::string& id) override {
    return Read([&]() -> std::optional<Student> {
      // The text is joined from constants, so it is the same each time and finds its prepared
      // statement again.
      Cached q(*this, std::string("SELECT ") + kStudentColumns + " FROM students WHERE id = ?");
      q.bind(1, id);
      if (!q.executeStep()) return std::nullopt;
      return ReadStudent(q);
    });
  }

  // The code column is UNIQUE, so at most one row matches. Students without a code hold NULL
  // there, which equals nothing.
  std::optional<Student> FindStudentByCode(const std::string& code) override {
    return Read([&]() -> std::optional<Student> {
      Cached q(*this, std::string("SELECT ") + kStudentColumns + " FROM students WHERE code = ?");
      q.bind(1, code);
      if (!q.executeStep()) return std::nullopt;
      return ReadStudent(q);
    });
  }

  std::vector<Student> StudentsOfAccount(const std::string& accountId) override {
    return StudentsWhere("account = ?", accountId);
  }

  std::vector<Student> StudentsOfSchool(const std::string& schoolId) override {
    return StudentsWhere("school = ?", schoolId);
  }

  std::vector<ProgressRow> Progress(const std::string& studentId) override {
    return Read([&] {
      Cached q(*this,
               "SELECT course, slot, stars, comodines, area, updated FROM progress WHERE student = ? "
               "ORDER BY course, slot");
      q.bind(1, studentId);
      std::vector<ProgressRow> rows;
      while (q.executeStep()) {
        rows.push_back({q.getColumn(0).getInt(), q.getColumn(1).getString(), q.getColumn(2).getInt(),
                        q.getColumn(3).getInt(), q.getColumn(4).getInt(), q.getColumn(5).getInt64()});
      }
      return rows;
    });
  }

  // The rowid gives the order in which the items were first won. SaveWonItem updates an existing
  // row in place, so an item won again keeps its position.
  std::vector<WonItem> WonItems(const std::string& studentId) override {
    return Read([&] {
      Cached q(*this,
               "SELECT item, category, date_won, equipped_default FROM won_items WHERE student = ? "
               "ORDER BY rowid");
      q.bind(1, studentId);
      std::vector<WonItem> rows;
      while (q.executeStep()) {
        rows.push_back({q.getColumn(0).getString(), q.getColumn(1).getInt(), q.getColumn(2).getString(),
                        q.getColumn(3).getInt()});
      }
      return rows;
    });
  }

  std::vector<Reinforcement> Reinforcements(const std::string& studentId) override {
    return Read([&] {
      Cached q(*this, "SELECT slot, course FROM reinforcements WHERE student = ? ORDER BY course, slot");
      q.bind(1, studentId);
      std::vector<Reinforcement> rows;
      while (q.executeStep()) rows.push_back({q.getColumn(0).getString(), q.getColumn(1).getInt()});
      return rows;
    });
  }

  int RobotSessionCount(const std::string& studentId) override {
    return Read([&] {
      Cached q(*this, "SELECT COUNT(*) FROM robot_sessions WHERE student = ?");
      q.bind(1, studentId);
      // COUNT(*) yields one row even when nothing matches, so the result of the step needs no
      // check.
      q.executeStep();
      return q.getColumn(0).getInt();
    });
  }

  WriteOutcome SaveProgress(const WriteHeader& h, const ProgressWrite& w) override {
    return Write(h, [&](const HeldDates& d) {
      std::optional<WriteRules::HeldProgress> held;
      if (h.date >= d.reset) {
        Cached cur(*this,
                   "SELECT updated, stars FROM progress WHERE student = ? AND course = ? AND slot = ?");
        cur.bind(1, h.studentId);
        cur.bind(2, w.row.course);
        cur.bind(3, w.row.slotId);
        if (cur.executeStep())
          held = WriteRules::HeldProgress{cur.getColumn(0).getInt64(), cur.getColumn(1).getInt()};
      }
      const Decision decision =
          WriteRules::Decide(Kind::Progress, h.date, d, held, w.row.stars, w.points.has_value());
      if (!decision.applied) return decision;
      Cached q(*this,
               "INSERT OR REPLACE INTO progress (student, course, slot, stars, comodines, area, "
               "updated) VALUES (?,?,?,?,?,?,?)");
      q.bind(1, h.studentId);
      q.bind(2, w.row.course);
      q.bind(3, w.row.slotId);
      q.bind(4, w.row.stars);
      q.bind(5, w.row.comodines);
      q.bind(6, w.row.areaId);
      q.bind(7, static_cast<int64_t>(h.date));
      q.exec();
      if (decision.setsPoints) SetPoints(h, *w.points);
      return decision;
    });
  }

  WriteOutcome SaveRobotSession(const WriteHeader& h, const RobotSessionWrite& w) override {
    return Write(h, [&](const HeldDates& d) {
      const Decision decision = WriteRules::Decide(Kind::RobotSession, h.date, d);
      if (!decision.applied) return decision;
      Cached q(*this,
               "INSERT INTO robot_sessions (student, points, success, failed_slots, date, date_text) "
               "VALUES (?,?,?,?,?,?)");
      q.bind(1, h.studentId);
      q.bind(2, w.points);
      q.bind(3, w.success);
      q.bind(4, w.failedSlots);
      q.bind(5, static_cast<int64_t>(h.date));
      q.bind(6, h.dateText);
      q.exec();
      if (decision.setsPoints) SetPoints(h, w.points);
      return decision;
    });
  }

  WriteOutcome UpdateRobotScore(const WriteHeader& h, int points) override {
    return Write(h, [&](const HeldDates& d) {
      const Decision decision = WriteRules::Decide(Kind::RobotScore, h.date, d);
      if (decision.setsPoints) SetPoints(h, points);
      return decision;
    });
  }

  WriteOutcome SaveProfile(const WriteHeader& h, const ProfileWrite& w) override {
    return Write(h, [&](const HeldDates& d) {
      const Decision decision = WriteRules::Decide(Kind::Profile, h.date, d);
      if (decision.applied) UpdateProfile(h, w);
      return decision;
    });
  }

  WriteOutcome SaveWonItem(const WriteHeader& h, const WonItem& item) override {
    return Write(h, [&](const HeldDates& d) {
      const Decision decision = WriteRules::Decide(Kind::WonItem, h.date, d);
      if (!decision.applied) return decision;
      Cached q(*this,
               "INSERT INTO won_items (student, item, category, date_won, equipped_default, updated) "
               "VALUES (?,?,?,?,?,?) ON CONFLICT (student, item) DO UPDATE SET "
               "category = excluded.category, updated = excluded.updated");
      q.bind(1, h.studentId);
      q.bind(2, item.item);
      q.bind(3, item.category);
      q.bind(4, item.dateWon);
      q.bind(5, item.equippedByDefault);
      q.bind(6, static_cast<int64_t>(h.date));
      q.exec();
      return decision;
    });
  }

  WriteOutcome ResetStudent(const WriteHeader& h, const ProfileWrite& w) override {
    return Write(h, [&](const HeldDates& d) {
      const Decision decision = WriteRules::Decide(Kind::Reset, h.date, d);
      if (!decision.applied) return decision;
      for (const char* table : {"progress", "won_items", "robot_sessions"}) {
        Cached del(*this, std::string("DELETE FROM ") + table + " WHERE student = ?");
        del.bind(1, h.studentId);
        del.exec();
      }
      Cached q(*this, "UPDATE students SET points = 0, points_date = ?, reset_date = ? WHERE id = ?");
      q.bind(1, static_cast<int64_t>(h.date));
      q.bind(2, static_cast<int64_t>(h.date));
      q.bind(3, h.studentId);
      q.exec();
      UpdateProfile(h, w);
      return decision;
    });
  }

  // Counts superseded writes too, since Write() journals both outcomes, and a reset does not lower
  // the number.
  int JournalCount(const std::string& studentId) override {
    return Read([&] {
      Cached q(*this, "SELECT COUNT(*) FROM journal WHERE student = ?");
      q.bind(1, studentId);
      q.executeStep();
      return q.getColumn(0).getInt();
    });
  }

  WriteStats Writes() override { return {writes_->commits(), writes_->waiting()}; }

  // The id is made here and returned in the School. An unknown project is refused by the foreign
  // key and comes out as a StoreError.
  School CreateSchool(const std::string& project, const std::string& name) override {
    return Run([&] {
      School s{Crypto::NewId(), project, name};
      Cached q(*this, "INSERT INTO schools (id, project, name) VALUES (?, ?, ?)");
      q.bind(1, s.id);
      q.bind(2, s.project);
      q.bind(3, s.name);
      q.exec();
      return s;
    });
  }

  std::optional<School> FindSchool(const std::string& id) override {
    return Read([&]() -> std::optional<School> {
      Cached q(*this, "SELECT id, project, name FROM schools WHERE id = ?");
      q.bind(1, id);
      if (!q.executeStep()) return std::nullopt;
      return School{q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString()};
    });
  }

  Teacher CreateTeacher(const Teacher& teacher) override {
    return Run([&] {
      Teacher t = teacher;
      // An id passed in by the caller is ignored; the returned copy carries the real one.
      t.id = Crypto::NewId();
      Cached q(*this, "INSERT INTO teachers (id, school, name, email, password_hash) VALUES (?,?,?,?,?)");
      q.bind(1, t.id);
      q.bind(2, t.schoolId);
      q.bind(3, t.name);
      q.bind(4, t.email);
      q.bind(5, t.passwordHash);
      q.exec();
      return t;
    });
  }

  // Teachers have no email_key column, so the stored address is lowered in the query, which reads
  // the whole table. SQLite's own lower() changes ASCII letters only. The address is not unique,
  // hence a list.
  std::vector<Teacher> TeachersWithEmail(const std::string& email) override {
    return Read([&] {
      Cached q(*this,
               "SELECT id, school, name, email, password_hash FROM teachers WHERE lower(email) = ? "
               "ORDER BY id");
      q.bind(1, EmailKey(email));
      std::vector<Teacher> rows;
      while (q.executeStep()) rows.push_back(ReadTeacher(q));
      return rows;
    });
  }

  std::optional<Teacher> FindTeacher(const std::string& id) override {
    return Read([&]() -> std::optional<Teacher> {
      Cached q(*this, "SELECT id, school, name, email, password_hash FROM teachers WHERE id = ?");
      q.bind(1, id);
      if (!q.executeStep()) return std::nullopt;
      return ReadTeacher(q);
    });
  }

  Student CreateSchoolStudent(const std::string& schoolId, const std::string& name,
                              const std::string& surname) override {
    return Run([&] {
      Cached school(*this, "SELECT project FROM schools WHERE id = ?");
      school.bind(1, schoolId);
      // A throw inside a change rolls the change back. Run() carries the exception to the calling
      // thread, whichever thread was committing.
      if (!school.executeStep()) throw StoreError("no existe el colegio " + schoolId);
      Student s;
      s.id = Crypto::NewId();
      s.project = school.getColumn(0).getString();
      s.schoolId = schoolId;
      s.name = name;
      s.surname = surname;
      // A fresh code; a clash with an existing one (vanishingly rare) draws again.
      for (int attempt = 0;; ++attempt) {
        // The write lock is held until the commit, so a code found free here is still free when
        // InsertStudent uses it.
        s.code = Crypto::NewStudentCode();
        Cached taken(*this, "SELECT 1 FROM students WHERE code = ?");
        taken.bind(1, s.code);
        if (!taken.executeStep()) break;
        // Attempts count from 0, so the first 21 clashes draw again and the 22nd gives up.
        if (attempt > 20) throw StoreError("no se ha podido generar un codigo libre");
      }
      // School students share position 0, so StudentsOfSchool orders them by creation time and id.
      InsertStudent(s, 0);
      return s;
    });
  }

  // Replaces the whole list; an empty one clears it. Repeated slot and course pairs are dropped by
  // OR IGNORE, but that does not cover the foreign key: a slot for an unknown student fails the
  // change, and the deletion is undone with it.
  void SetReinforcements(const std::string& studentId, const std::vector<Reinforcement>& slots) override {
    Run([&] {
      Cached del(*this, "DELETE FROM reinforcements WHERE student = ?");
      del.bind(1, studentId);
      del.exec();
      for (const Reinforcement& r : slots) {
        Cached q(*this, "INSERT OR IGNORE INTO reinforcements (student, slot, course) VALUES (?,?,?)");
        q.bind(1, studentId);
        q.bind(2, r.slotId);
        q.bind(3, r.course);
        q.exec();
      }
      return 0;
    });
  }

  void Backup(const std::filesystem::path& target) override {
    WriteBackup(target, path_, [&](const std::filesystem::path& temporary) {
      Read([&] {
        SQLite::Statement q(Db(), "VACUUM INTO ?");
        q.bind(1, temporary.string());
        return q.exec();
      });
    });
  }

  std::vector<RobotSessionRow> RobotSessions(const std::string& studentId) override {
    return Read([&] {
      Cached q(*this,
               "SELECT points, success, failed_slots, date_text FROM robot_sessions WHERE student = ? "
               "ORDER BY date, id");
      q.bind(1, studentId);
      std::vector<RobotSessionRow> rows;
      while (q.executeStep()) {
        rows.push_back({q.getColumn(0).getInt(), q.getColumn(1).getInt(), q.getColumn(2).getString(),
                        q.getColumn(3).getString()});
      }
      return rows;
    });
  }

  bool RenameStudent(const std::string& studentId, const std::string& name,
                     const std::string& surname) override {
    return Run([&] {
      Cached q(*this, "UPDATE students SET name = ?, surname = ? WHERE id = ?");
      q.bind(1, name);
      q.bind(2, surname);
      q.bind(3, studentId);
      return q.exec() > 0;
    });
  }

  bool DeleteStudent(const std::string& studentId) override {
    return Run([&] { return RemoveStudent(studentId); });
  }

  bool DeleteAccount(const std::string& accountId) override {
    return Run([&] {
      std::vector<std::string> players;
      {
        Cached q(*this, "SELECT id FROM students WHERE account = ?");
        q.bind(1, accountId);
        while (q.executeStep()) players.push_back(q.getColumn(0).getString());
      }
      for (const std::string& id : players) RemoveStudent(id);
      for (const char* sql :
           {"DELETE FROM tokens WHERE subject = ?", "DELETE FROM reset_links WHERE account = ?"}) {
        Cached q(*this, sql);
        q.bind(1, accountId);
        q.exec();
      }
      Cached q(*this, "DELETE FROM accounts WHERE id = ?");
      q.bind(1, accountId);
      return q.exec() > 0;
    });
  }

  void SetTeacherPassword(const std::string& teacherId, const std::string& passwordHash) override {
    Run([&] {
      SetTeacherHash(teacherId, passwordHash);
      return 0;
    });
  }

  std::vector<JournalEntry> Journal(const std::string& studentId) override {
    return Read([&] {
      Cached q(
          *this,
          "SELECT kind, date_text, applied, fields, received FROM journal WHERE student = ? ORDER BY id");
      q.bind(1, studentId);
      std::vector<JournalEntry> rows;
      while (q.executeStep()) {
        rows.push_back({q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getInt() != 0,
                        q.getColumn(3).getString(), q.getColumn(4).getString()});
      }
      return rows;
    });
  }

 private:
  // Inside a change: the student's rows in every table, then the student.
  bool RemoveStudent(const std::string& studentId) {
    for (const char* sql :
         {"DELETE FROM progress WHERE student = ?", "DELETE FROM won_items WHERE student = ?",
          "DELETE FROM robot_sessions WHERE student = ?", "DELETE FROM reinforcements WHERE student = ?",
          "DELETE FROM journal WHERE student = ?", "DELETE FROM tokens WHERE subject = ?"}) {
      Cached q(*this, sql);
      q.bind(1, studentId);
      q.exec();
    }
    Cached q(*this, "DELETE FROM students WHERE id = ?");
    q.bind(1, studentId);
    return q.exec() > 0;
  }

  // Inside a change: the teacher's new password, and the end of the teacher's sessions.
  void SetTeacherHash(const std::string& teacherId, const std::string& passwordHash) {
    Cached q(*this, "UPDATE teachers SET password_hash = ? WHERE id = ?");
    q.bind(1, passwordHash);
    q.bind(2, teacherId);
    q.exec();
    Cached del(*this, "DELETE FROM tokens WHERE subject = ?");
    del.bind(1, teacherId);
    del.exec();
  }

 private:
  void InsertToken(const std::string& digest, const std::string& subject, const std::string& deviceId,
                   std::int64_t issuedUnix) {
    Cached q(*this, "INSERT OR REPLACE INTO tokens (digest, subject, device, created) VALUES (?,?,?,?)");
    q.bind(1, digest);
    q.bind(2, subject);
    q.bind(3, deviceId);
    q.bind(4, TokenTime(issuedUnix));
    q.exec();
  }

  void ChangePassword(const std::string& accountId, const std::string& passwordHash) {
    Cached q(*this, "UPDATE accounts SET password_hash = ? WHERE id = ?");
    q.bind(1, passwordHash);
    q.bind(2, accountId);
    q.exec();
    Cached del(*this, "DELETE FROM tokens WHERE subject = ?");
    del.bind(1, accountId);
    del.exec();
    Cached links(*this, "UPDATE reset_links SET used = 1 WHERE account = ? AND used = 0");
    links.bind(1, accountId);
    links.exec();
  }

  using HeldDates = WriteRules::HeldDates;
  using Decision = WriteRules::Decision;
  using Kind = WriteRules::Kind;

  // Valid only inside Read() or Run(); elsewhere the thread has no current connection.
  SQLite::Database& Db() { return current->db; }

  // A read on one of the reader connections (WAL: readers never wait for the writer). Each read sees every
  // write committed before it began, in this process or another.
  template <class F>
  auto Read(F&& body) -> decltype(body()) {
    // Stays null if no idle connection was found. The slot is then reserved but not yet opened,
    // and the code below tells the two cases apart by this.
    std::unique_ptr<Connection> connection;
    {
      std::unique_lock lock(readersMutex_);
      // Waits while all the allowed connections are in use. This ends when one is given back, or
      // when a failed opening frees its slot.
      readerFree_.wait(lock, [&] { return !idleReaders_.empty() || openReaders_ < maxReaders_; });
      if (!idleReaders_.empty()) {
        // The connection returned last is taken first, so under light load the same few, with
        // their statements already prepared, do the work.
        connection = std::move(idleReaders_.back());
        idleReaders_.pop_back();
      } else {
        // Counted before it is opened, so other threads cannot pass the limit in the meantime; the
        // opening itself happens outside the lock.
        ++openReaders_;
      }
    }
    // Gives the connection back however the body ends. It runs after the body's Cached objects
    // have reset their statements, so a connection in the pool has no read open. If opening
    // failed, there is no connection to return and the reserved slot is released instead.
    struct Return {
      SqliteStore& store;
      std::unique_ptr<Connection>& connection;
      // Restored at the end, so a Read() called inside another body leaves the outer one with its
      // own connection.
      Connection* previous = current;
      ~Return() {
        current = previous;
        std::lock_guard lock(store.readersMutex_);
        if (connection)
          store.idleReaders_.push_back(std::move(connection));
        else
          --store.openReaders_;
        // One place became free, so waking one waiter is enough.
        store.readerFree_.notify_one();
      }
    } giveBack{*this, connection};
    try {
      if (!connection) {
        connection =
            std::make_unique<Connection>(path_, fullSync_, SQLite::OPEN_READWRITE | SQLite::OPEN_NOMUTEX);
      }
      current = connection.get();
      return body();
    } catch (const SQLite::Exception& e) {
      throw StoreError(e.what());
    }
  }

  // A change, as one transaction of its own as far as any caller can tell: it runs on the writer thread, in
  // the next batch of changes committed together (see WriteQueue.h), and returns once that batch's commit
  // is done.
  template <class F>
  auto Run(F&& body) -> decltype(body()) {
    return writes_->Run(std::forward<F>(body));
  }

  // The writer connection as the write queue drives it. Its transaction statements are prepared once.
  class Writer final : public WriteTarget {
   public:
    explicit Writer(Connection& connection)
        : connection_(connection),
          // IMMEDIATE takes the write lock up front: another process's write between this transaction's
          // read and its write would otherwise fail it instead of waiting.
          begin_(connection.db, "BEGIN IMMEDIATE"),
          savepoint_(connection.db, "SAVEPOINT change"),
          release_(connection.db, "RELEASE change"),
          rollbackTo_(connection.db, "ROLLBACK TO change"),
          commit_(connection.db, "COMMIT") {}
    void Begin() override {
      current = &connection_;
      Exec(begin_);
    }
    void Savepoint() override { Exec(savepoint_); }
    void ReleaseSavepoint() override { Exec(release_); }
    void RollbackToSavepoint() override {
      Exec(rollbackTo_);
      Exec(release_);
    }
    void Commit() override { Exec(commit_); }
    void Abandon() noexcept override {
      if (sqlite3_get_autocommit(connection_.db.getHandle())) return;
      try {
        connection_.db.exec("ROLLBACK");
      } catch (const SQLite::Exception&) {
      }
    }
    // A failure that ends the transaction shows as a failed rollback to the savepoint or commit, which
    // fails the batch; nothing is tried again (the write lock is held, so there is no deadlock to escape).
    Failure Classify(const std::exception_ptr&) override { return Failure::Change; }
    std::exception_ptr CallerError(const std::exception_ptr& error) override {
      try {
        std::rethrow_exception(error);
      } catch (const SQLite::Exception& e) {
        return std::make_exception_ptr(StoreError(e.what()));
      } catch (...) {
        return std::current_exception();
      }
    }

   private:
    static void Exec(SQLite::Statement& statement) {
      statement.tryReset();
      statement.exec();
      statement.tryReset();
    }

    Connection& connection_;
    SQLite::Statement begin_, savepoint_, release_, rollbackTo_, commit_;
  };

  // One write: the student's dates read, the change applied or not, the journal row and the student's
  // newest date, all in one transaction.
  template <class F>
  WriteOutcome Write(const WriteHeader& h, F&& apply) {
    return Run([&] {
      Cached cur(*this,
                 "SELECT points_date, profile_date, reset_date, last_update_date FROM students WHERE id = ?");
      cur.bind(1, h.studentId);
      if (!cur.executeStep()) throw StoreError("no existe el alumno");
      const HeldDates d{cur.getColumn(0).getInt64(), cur.getColumn(1).getInt64(), cur.getColumn(2).getInt64(),
                        cur.getColumn(3).getInt64()};
      cur.reset();
      const Decision decision = apply(d);
      const bool applied = decision.applied;
      if (decision.setsLastUpdate) {
        Cached u(*this, "UPDATE students SET last_update = ?, last_update_date = ? WHERE id = ?");
        u.bind(1, h.dateText);
        u.bind(2, static_cast<int64_t>(h.date));
        u.bind(3, h.studentId);
        u.exec();
      }
      Cached j(
          *this,
          "INSERT INTO journal (student, kind, date_text, applied, fields, received) VALUES (?,?,?,?,?,?)");
      j.bind(1, h.studentId);
      j.bind(2, h.kind);
      j.bind(3, h.sentDateText.empty() ? h.dateText : h.sentDateText);
      j.bind(4, applied ? 1 : 0);
      j.bind(5, h.fieldsJson);
      j.bind(6, Dates::Now());
      j.exec();
      return applied ? WriteOutcome::Applied : WriteOutcome::Superseded;
    });
  }

  void SetPoints(const WriteHeader& h, int points) {
    Cached q(*this, "UPDATE students SET points = ?, points_date = ? WHERE id = ?");
    q.bind(1, points);
    q.bind(2, static_cast<int64_t>(h.date));
    q.bind(3, h.studentId);
    q.exec();
  }

  // Checks no dates itself; both callers have compared them before.
  void UpdateProfile(const WriteHeader& h, const ProfileWrite& w) {
    Cached q(*this,
             "UPDATE students SET name = ?, surname = ?, zurdo = ?, profile_date = ?, cara = ?, "
             "cuerpo = ?, traje = ?, pelo = ?, barba = ?, gafas = ?, gorro = ?, accesorio = ? "
             "WHERE id = ?");
    q.bind(1, w.name);
    q.bind(2, w.surname);
    q.bind(3, w.zurdo);
    q.bind(4, static_cast<int64_t>(h.date));
    // Parameters 5 to 12 take worn[0] to worn[7], in the column order of the statement; the id
    // follows as 13.
    for (int i = 0; i < 8; ++i) q.bind(5 + i, w.worn[static_cast<std::size_t>(i)]);
    q.bind(13, h.studentId);
    q.exec();
  }

  // Points and dates are left to the column defaults, so values for them in `s` are not stored.
  void InsertStudent(const Student& s, int position) {
    Cached q(*this,
             "INSERT INTO students (id, project, account, school, code, position, name, surname, "
             "zurdo, cara, cuerpo, traje, pelo, barba, gafas, gorro, accesorio, created) "
             "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    q.bind(1, s.id);
    q.bind(2, s.project);
    // Bind with an index alone binds NULL. An empty string in account or school would be checked
    // against the referenced table and refused, and in the UNIQUE code column a second student
    // without a code would clash with the first. NULL is exempt from both rules.
    if (s.accountId.empty())
      q.bind(3);
    else
      q.bind(3, s.accountId);
    if (s.schoolId.empty())
      q.bind(4);
    else
      q.bind(4, s.schoolId);
    if (s.code.empty())
      q.bind(5);
    else
      q.bind(5, s.code);
    q.bind(6, position);
    q.bind(7, s.name);
    q.bind(8, s.surname);
    q.bind(9, s.zurdo);
    // Parameters 10 to 17 take worn[0] to worn[7]; the creation time is 18.
    for (int i = 0; i < 8; ++i) q.bind(10 + i, s.worn[static_cast<std::size_t>(i)]);
    q.bind(18, Dates::Now());
    q.exec();
  }

  // The condition becomes part of the SQL text, so it must be a literal with exactly one
  // placeholder; the value is bound.
  std::vector<Student> StudentsWhere(const char* condition, const std::string& value) {
    return Read([&] {
      Cached q(*this, std::string("SELECT ") + kStudentColumns + " FROM students WHERE " + condition +
                          " ORDER BY position, created, id");
      q.bind(1, value);
      std::vector<Student> rows;
      while (q.executeStep()) rows.push_back(ReadStudent(q));
      return rows;
    });
  }

  static Teacher ReadTeacher(SQLite::Statement& q) {
    return Teacher{q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString(),
                   q.getColumn(3).getString(), q.getColumn(4).getString()};
  }

  // Takes the step itself, unlike ReadStudent and ReadTeacher, so a caller that stepped first
  // would skip a row. That is also what lets AccountsWithEmail loop until it returns nullopt.
  static std::optional<Account> ReadAccount(SQLite::Statement& q) {
    if (!q.executeStep()) return std::nullopt;
    return Account{q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString(),
                   q.getColumn(3).getString(), q.getColumn(4).getString()};
  }

  // Under the write lock, so that two servers starting on one new file do not both create the schema.
  void Migrate() {
    SQLite::Database& db = writer_->db;
    SQLite::Transaction tx(db, SQLite::TransactionBehavior::IMMEDIATE);
    const int version = db.execAndGet("PRAGMA user_version").getInt();
    const int latest = static_cast<int>(Migrations(SqlDialect::Sqlite).size());
    if (version > latest) {
      throw StoreError("la base de datos tiene el esquema " + std::to_string(version) +
                       ", mas nuevo que el de este servidor (" + std::to_string(latest) + ")");
    }
    for (int v = version; v < latest; ++v) {
      db.exec(Migrations(SqlDialect::Sqlite)[static_cast<std::size_t>(v)]);
      db.exec("PRAGMA user_version = " + std::to_string(v + 1));
    }
    tx.commit();
  }

  void Checkpoints(const std::string& path, bool fullSync) {
    try {
      SQLite::Database checkpoint(path, SQLite::OPEN_READWRITE | SQLite::OPEN_FULLMUTEX);
      // For the final TRUNCATE, which waits for readers and writers up to this second; a PASSIVE
      // checkpoint does not wait.
      checkpoint.setBusyTimeout(1000);
      checkpoint.exec(fullSync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
      std::unique_lock lock(checkpointMutex_);
      while (!stopping_) {
        // Every half second, or at once when the store closes. An early wake-up does no harm, it
        // only brings a checkpoint forward.
        checkpointWake_.wait_for(lock, std::chrono::milliseconds(500));
        // Not held during the checkpoint, so the destructor can set the flag without waiting for
        // the disk.
        lock.unlock();
        try {
          // PASSIVE copies what it can without holding up readers or writers and leaves the rest
          // for a later round.
          checkpoint.exec("PRAGMA wal_checkpoint(PASSIVE)");
        } catch (const SQLite::Exception&) {
          // Busy: the next round copies what this one could not.
        }
        lock.lock();
      }
      lock.unlock();
      try {
        // A last round at shutdown copies the remainder and cuts the WAL file to zero length. If
        // it fails, the commits are still in the WAL, and the next opening reads them from there.
        checkpoint.exec("PRAGMA wal_checkpoint(TRUNCATE)");
      } catch (const SQLite::Exception&) {
      }
    } catch (const SQLite::Exception&) {
      // Without the second connection the WAL only grows until the next start; nothing is lost.
    }
  }

  const std::string path_;
  const bool fullSync_;
  const std::size_t maxReaders_;
  std::unique_ptr<Connection> writer_;
  std::optional<Writer> writerTarget_;
  std::optional<WriteQueue> writes_;  // started last, stopped first
  std::mutex readersMutex_;
  std::condition_variable readerFree_;
  std::vector<std::unique_ptr<Connection>> idleReaders_;  // guarded by readersMutex_
  // Counts idle and lent connections and those being opened; it does not exceed maxReaders_.
  std::size_t openReaders_ = 0;                           // guarded by readersMutex_
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool stopping_ = false;  // guarded by checkpointMutex_
  std::thread checkpointer_;
};

Cached::Cached(SqliteStore& store, const std::string& sql) : statement_(store.Prepared(sql)) {}
Cached::Cached(SqliteStore& store, const char* sql) : statement_(store.Prepared(sql)) {}

// Reader connections per store: a read holds one only while its statements run.
constexpr std::size_t kReaders = 8;

}  // namespace

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, bool fullSync) {
  if (path.empty()) throw StoreError("ruta de base de datos vacia");
  // SQLite's memory statistics take one mutex for every allocation of every connection, which the writer
  // and the readers then queue for; nothing here reads them. Only possible before SQLite starts (it fails,
  // harmlessly, when something else in the process started it first).
  static std::once_flag noMemoryStatistics;
  std::call_once(noMemoryStatistics, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
  try {
    return std::make_unique<SqliteStore>(path, fullSync, kReaders);
  } catch (const SQLite::Exception& e) {
    throw StoreError("no se puede abrir la base de datos " + path + ": " + e.what());
  }
}

}  // namespace tavol_backend
