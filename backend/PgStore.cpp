// The PostgreSQL implementation of the store: a small fixed pool of connections for reads and the other
// changes, each with every statement prepared, and one writer connection for the game's writes, so several
// server instances can share one database.
//
// The game's writes go through the store's write queue (WriteQueue.h): the writes that arrive together
// share one transaction on the writer connection, each inside a savepoint of its own, and nobody is answered
// before that transaction's commit. Every other method is one transaction on a pooled connection. Writes of
// the game lock the student's row first (SELECT ... FOR UPDATE), so two instances writing for the same
// student apply the newer-wins rule one after the other; a batch that two instances' locks deadlock (or
// that a serialization failure ends) runs again, one write per transaction. Unique keys (an account's
// e-mail in its project, a school student's code) are claimed with INSERT ... ON CONFLICT DO NOTHING, which
// waits for a competing transaction and then reports the loser without an error.
//
// A connection that breaks (PostgreSQL restarted, a network cut) is dropped with the idle ones beside it;
// the call (or the batch's writes, one by one) then runs again on a new connection when the break came
// before anything was committed, and otherwise fails with StoreError, which the game receives as its
// failure answer.
#include <SQLiteCpp/SQLiteCpp.h>
#include <poll.h>

#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <pqxx/pqxx>
#include <utility>

#include "backend/Crypto.h"
#include "backend/Dates.h"
#include "backend/Schema.h"
#include "backend/Store.h"
#include "backend/WriteQueue.h"
#include "backend/WriteRules.h"

namespace tavol_backend {

namespace {

// Any number: the lock that keeps two instances starting at once from migrating together.
constexpr long long kMigrationLock = 0x7461766f6cLL;

constexpr const char* kStudentColumns =
    "id, project, COALESCE(account,''), COALESCE(school,''), COALESCE(code,''), name, surname, zurdo, "
    "points, last_update, cara, cuerpo, traje, pelo, barba, gafas, gorro, accesorio, reset_date";

// Every statement, prepared on each connection under its name.
const std::map<std::string, std::string>& Statements() {
  static const std::map<std::string, std::string> statements = {
      {"create_project", "INSERT INTO projects (id, created) VALUES ($1, $2) ON CONFLICT DO NOTHING"},
      {"project_exists", "SELECT 1 FROM projects WHERE id = $1"},
      {"account_by_email",
       "SELECT id, project, email, password_hash, last_student FROM accounts WHERE project = $1 AND "
       "email_key = $2"},
      {"account", "SELECT id, project, email, password_hash, last_student FROM accounts WHERE id = $1"},
      {"accounts_with_email",
       "SELECT id, project, email, password_hash, last_student FROM accounts WHERE email_key = $1 "
       "ORDER BY created, id"},
      {"insert_account",
       "INSERT INTO accounts (id, project, email, email_key, password_hash, last_student, created) "
       "VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (project, email_key) DO NOTHING RETURNING id"},
      {"set_password", "UPDATE accounts SET password_hash = $1 WHERE id = $2"},
      {"add_token",
       "INSERT INTO tokens (digest, subject, device, created) VALUES ($1, $2, $3, $4) ON CONFLICT (digest) "
       "DO UPDATE SET subject = excluded.subject, device = excluded.device, created = excluded.created"},
      {"delete_tokens", "DELETE FROM tokens WHERE subject = $1 AND (device = $2 OR device = '')"},
      {"delete_all_tokens", "DELETE FROM tokens WHERE subject = $1"},
      {"token_subject", "SELECT subject, created FROM tokens WHERE digest = $1"},
      {"end_reset_links", "UPDATE reset_links SET used = 1 WHERE account = $1 AND used = 0"},
      {"delete_token", "DELETE FROM tokens WHERE digest = $1"},
      {"add_reset_link", "INSERT INTO reset_links (digest, account, expires) VALUES ($1, $2, $3)"},
      {"consume_reset_link",
       "UPDATE reset_links SET used = 1 WHERE digest = $1 AND used = 0 AND expires > $2 RETURNING account"},
      {"reset_link_usable", "SELECT 1 FROM reset_links WHERE digest = $1 AND used = 0 AND expires > $2"},
      {"student", std::string("SELECT ") + kStudentColumns + " FROM students WHERE id = $1"},
      {"student_by_code", std::string("SELECT ") + kStudentColumns + " FROM students WHERE code = $1"},
      {"students_of_account", std::string("SELECT ") + kStudentColumns +
                                  " FROM students WHERE account = $1 ORDER BY position, created, id"},
      {"students_of_school", std::string("SELECT ") + kStudentColumns +
                                 " FROM students WHERE school = $1 ORDER BY position, created, id"},
      {"insert_student",
       "INSERT INTO students (id, project, account, school, code, position, name, surname, zurdo, cara, "
       "cuerpo, traje, pelo, barba, gafas, gorro, accesorio, created) VALUES ($1, $2, NULLIF($3, ''), "
       "NULLIF($4, ''), NULLIF($5, ''), $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18) "
       "ON CONFLICT (code) DO NOTHING RETURNING id"},
      {"progress",
       "SELECT course, slot, stars, comodines, area, updated FROM progress WHERE student = $1 ORDER BY "
       "course, "
       "slot"},
      {"won_items",
       "SELECT item, category, date_won, equipped_default FROM won_items WHERE student = $1 ORDER BY seq"},
      {"reinforcements", "SELECT slot, course FROM reinforcements WHERE student = $1 ORDER BY course, slot"},
      {"robot_session_count", "SELECT COUNT(*) FROM robot_sessions WHERE student = $1"},
      {"journal_count", "SELECT COUNT(*) FROM journal WHERE student = $1"},
      {"lock_student",
       "SELECT points_date, profile_date, reset_date, last_update_date FROM students WHERE id = $1 FOR "
       "UPDATE"},
      {"set_last_update", "UPDATE students SET last_update = $1, last_update_date = $2 WHERE id = $3"},
      {"journal",
       "INSERT INTO journal (student, kind, date_text, applied, fields, received) VALUES ($1, $2, $3, $4, "
       "$5, "
       "$6)"},
      {"progress_updated",
       "SELECT updated, stars FROM progress WHERE student = $1 AND course = $2 AND slot = $3"},
      {"upsert_progress",
       "INSERT INTO progress (student, course, slot, stars, comodines, area, updated) VALUES ($1, $2, $3, "
       "$4, "
       "$5, $6, $7) ON CONFLICT (student, course, slot) DO UPDATE SET stars = excluded.stars, comodines = "
       "excluded.comodines, area = excluded.area, updated = excluded.updated"},
      {"set_points", "UPDATE students SET points = $1, points_date = $2 WHERE id = $3"},
      {"insert_robot_session",
       "INSERT INTO robot_sessions (student, points, success, failed_slots, date, date_text) VALUES ($1, $2, "
       "$3, $4, $5, $6)"},
      {"update_profile",
       "UPDATE students SET name = $1, surname = $2, zurdo = $3, profile_date = $4, cara = $5, cuerpo = $6, "
       "traje = $7, pelo = $8, barba = $9, gafas = $10, gorro = $11, accesorio = $12 WHERE id = $13"},
      {"upsert_won_item",
       "INSERT INTO won_items (student, item, category, date_won, equipped_default, updated) VALUES ($1, $2, "
       "$3, $4, $5, $6) ON CONFLICT (student, item) DO UPDATE SET category = excluded.category, updated = "
       "excluded.updated"},
      {"delete_progress", "DELETE FROM progress WHERE student = $1"},
      {"delete_won_items", "DELETE FROM won_items WHERE student = $1"},
      {"delete_robot_sessions", "DELETE FROM robot_sessions WHERE student = $1"},
      {"reset_points", "UPDATE students SET points = 0, points_date = $1, reset_date = $1 WHERE id = $2"},
      {"insert_school", "INSERT INTO schools (id, project, name) VALUES ($1, $2, $3)"},
      {"school", "SELECT id, project, name FROM schools WHERE id = $1"},
      {"insert_teacher",
       "INSERT INTO teachers (id, school, name, email, password_hash) VALUES ($1, $2, $3, $4, $5)"},
      {"teachers_with_email",
       "SELECT id, school, name, email, password_hash FROM teachers WHERE lower(email) = $1 ORDER BY id"},
      {"teacher", "SELECT id, school, name, email, password_hash FROM teachers WHERE id = $1"},
      {"delete_reinforcements", "DELETE FROM reinforcements WHERE student = $1"},
      {"insert_reinforcement",
       "INSERT INTO reinforcements (student, slot, course) VALUES ($1, $2, $3) ON CONFLICT DO NOTHING"},
  };
  return statements;
}

// A NULL becomes an empty string here and zero in the two readers below, so the row readers need
// no checks of their own.
std::string Text(const pqxx::field& f) { return f.is_null() ? std::string() : f.as<std::string>(); }
int Int(const pqxx::field& f) { return f.is_null() ? 0 : f.as<int>(); }
long long Int64(const pqxx::field& f) { return f.is_null() ? 0 : f.as<long long>(); }

Student ReadStudent(const pqxx::row& r) {
  Student s;
  s.id = Text(r[0]);
  s.project = Text(r[1]);
  s.accountId = Text(r[2]);
  s.schoolId = Text(r[3]);
  s.code = Text(r[4]);
  s.name = Text(r[5]);
  s.surname = Text(r[6]);
  s.zurdo = Int(r[7]);
  s.points = Int(r[8]);
  s.lastUpdate = Text(r[9]);
  for (int i = 0; i < 8; ++i) s.worn[static_cast<std::size_t>(i)] = Text(r[10 + i]);
  s.resetDate = Int64(r[18]);
  return s;
}

// Relies on the three account queries selecting id, project, email, password_hash and last_student
// in this order, because the values fill Account by position.
Account ReadAccount(const pqxx::row& r) {
  return Account{Text(r[0]), Text(r[1]), Text(r[2]), Text(r[3]), Text(r[4])};
}

// Filled by position as well: both teacher queries select id, school, name, email and
// password_hash in this order.
Teacher ReadTeacher(const pqxx::row& r) {
  return Teacher{Text(r[0]), Text(r[1]), Text(r[2]), Text(r[3]), Text(r[4])};
}

// The URL split into what libpq reads and the pool size, which is ours.
struct PgUrl {
  // The URL as given but without pool_size, which libpq would refuse as an unknown parameter.
  std::string conninfo;
  // Stays at 8 when the URL does not name a size; otherwise ParseUrl has checked that it lies
  // between 1 and 256.
  int poolSize = 8;
};

// Takes pool_size out of the query part and keeps the other parameters in their order. For
// example, BASE?pool_size=4&sslmode=require gives poolSize 4 and the conninfo
// BASE?sslmode=require. If pool_size appears twice, the last one counts.
PgUrl ParseUrl(const std::string& url) {
  PgUrl out;
  const auto query = url.find('?');
  if (query == std::string::npos) {
    out.conninfo = url;
    return out;
  }
  std::string kept;
  std::size_t start = query + 1;
  // The last parameter sets end to url.size(), so start becomes size + 1 and the loop stops. When
  // the URL ends in a question mark, start equals size, substr gives an empty parameter and
  // nothing is kept.
  while (start <= url.size()) {
    auto end = url.find('&', start);
    if (end == std::string::npos) end = url.size();
    const std::string param = url.substr(start, end - start);
    if (param.rfind("pool_size=", 0) == 0) {
      const std::string value = param.substr(10);
      int n = 0;
      try {
        std::size_t used = 0;
        n = std::stoi(value, &used);
        // stoi stops at the first character that is not a digit, so 8x would pass as 8. Here used
        // is 1 and the length 2, so the value becomes 0 and is refused by the range check.
        if (used != value.size()) n = 0;
      } catch (...) {
        // Covers both text without a number and a number too large for int; each ends in the range
        // check below.
        n = 0;
      }
      // A size of 0 must not get through: Acquire would find neither an idle connection nor room
      // for a new one, and would wait forever.
      if (n < 1 || n > 256) throw StoreError("pool_size no valido (1 a 256): " + value);
      out.poolSize = n;
    } else if (!param.empty()) {
      // The first parameter kept brings back the question mark and later ones get an ampersand, so
      // removing pool_size from any position leaves a well-formed query.
      kept += (kept.empty() ? "?" : "&") + param;
    }
    start = end + 1;
  }
  out.conninfo = url.substr(0, query) + kept;
  return out;
}

// Connections kept open and lent one at a time; at most `size` exist. A broken one is not returned.
class Pool {
 public:
  // Opens nothing yet; Acquire makes connections as they are needed, up to the size.
  Pool(std::string conninfo, std::string shownUrl, int size)
      : conninfo_(std::move(conninfo)), shownUrl_(std::move(shownUrl)), size_(size) {}

  struct Lease {
    // The holder owns the connection, and must end the lease with exactly one Return or Broken.
    // Otherwise its place stays counted in open_ and the pool is one connection smaller from then
    // on.
    std::unique_ptr<pqxx::connection> connection;
    bool fresh = false;  // made for this lease, so not a survivor of an earlier break
  };

  // Lends an idle connection if there is one, and otherwise makes a new one. While all places are
  // lent it waits with no time limit, so code that holds a lease must not ask for another: with
  // pool_size=1 it would wait for itself.
  Lease Acquire() {
    std::unique_lock lock(mutex_);
    for (;;) {
      available_.wait(lock, [this] { return !idle_.empty() || open_ < size_; });
      // Nothing idle means the wait ended because open_ is below size_, and the mutex is still
      // held, so the place can be taken below.
      if (idle_.empty()) break;
      // Taken from the front while Return adds at the back, so the idle connections are used in
      // turn and one that the server has closed comes up sooner.
      Lease lease{std::move(idle_.front()), false};
      idle_.pop_front();
      if (!Closed(*lease.connection)) return lease;
      // The server ended it while it lay idle (a restart says so on every connection): this one and the
      // others are replaced without sending them a statement first.
      std::deque<std::unique_ptr<pqxx::connection>> dropped;
      dropped.swap(idle_);
      // The extra 1 is the connection already taken out of idle_. With 8 open, 5 lent and 3 idle,
      // one is popped and 2 are dropped, so open_ goes from 8 to 5, the lent ones.
      open_ -= static_cast<int>(dropped.size()) + 1;
      // Closing connections can take time, so it happens without the mutex; the counts are already
      // right for other threads. The loop then looks again from the start, because another thread
      // may have returned a connection or taken a place meanwhile.
      lock.unlock();
      dropped.clear();
      lease.connection.reset();
      lock.lock();
    }
    // The place is reserved before the mutex is released. Connecting can be slow and runs
    // unlocked, and without the reservation several threads could each see the same free place and
    // go over the size.
    ++open_;
    lock.unlock();
    try {
      return Lease{Connect(), true};
    } catch (...) {
      // The reserved place is given back, or each failed attempt to connect would shrink the pool
      // for good.
      Forget();
      throw;
    }
  }

  // Takes the connection back for the next caller. Its transaction must have ended by now, since
  // another thread may receive it at once; Run sees to that.
  void Return(std::unique_ptr<pqxx::connection> connection) {
    {
      std::lock_guard lock(mutex_);
      idle_.push_back(std::move(connection));
    }
    available_.notify_one();
  }

  // A new connection with every statement prepared, outside the pool's count (the writer's own).
  std::unique_ptr<pqxx::connection> Open() { return Connect(); }

  // A lent connection broke: it is gone, and the idle ones very likely broke with it.
  void Broken() {
    // Declared outside the locked block, so the connections are closed after the mutex is
    // released.
    std::deque<std::unique_ptr<pqxx::connection>> dropped;
    {
      std::lock_guard lock(mutex_);
      dropped.swap(idle_);
      // Counts the idle ones and the broken one, which its holder destroys. Connections lent to
      // other threads stay counted until their own holders return them or report them broken.
      open_ -= static_cast<int>(dropped.size()) + 1;
    }
    // Several places may have become free at once, so every waiting thread is woken, where Return
    // and Forget wake one for their single place.
    available_.notify_all();
  }

 public:
  // An idle connection has nothing to read unless the server sent its goodbye or closed it.
  static bool Closed(pqxx::connection& c) {
    // No descriptor means that the connection is closed already on this side.
    const int fd = c.sock();
    if (fd < 0) return true;
    pollfd p{fd, POLLIN, 0};
    // A timeout of 0 makes this a check without waiting. poll reports a hang-up or an error even
    // though only POLLIN was asked for, and a failed poll gives -1; any of these counts as closed,
    // at the cost of one new connection at worst.
    return ::poll(&p, 1, 0) != 0;
  }

 private:
  // Undoes the ++open_ in Acquire when no connection came of it, and wakes a waiting thread that
  // can now try the place itself.
  void Forget() {
    {
      std::lock_guard lock(mutex_);
      --open_;
    }
    available_.notify_one();
  }

  // Runs without the mutex. A failure to connect is reported with shownUrl_, not conninfo_, so the
  // text in the message is the one meant for display.
  std::unique_ptr<pqxx::connection> Connect() {
    std::unique_ptr<pqxx::connection> c;
    try {
      c = std::make_unique<pqxx::connection>(conninfo_);
    } catch (const std::exception& e) {
      throw StoreError("no se puede conectar con " + shownUrl_ + ": " + Trimmed(e.what()));
    }
    for (const auto& [name, sql] : Statements()) c->prepare(name, sql);
    return c;
  }

  static std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }

  const std::string conninfo_;
  const std::string shownUrl_;
  const int size_;
  // Guards idle_ and open_. The three fields above are const and are read without it.
  std::mutex mutex_;
  std::condition_variable available_;
  std::deque<std::unique_ptr<pqxx::connection>> idle_;
  // A connection still being made counts too. It changes only under mutex_, and the wait in
  // Acquire compares it with size_.
  int open_ = 0;  // lent plus idle
};

// The game's most frequent write as one function of the writer's session (pg_temp: it lives as long as the
// connection, so the schema and its migrations know nothing of it), called with its parameters in one round
// trip to the database: WriteRules::Decide's for Kind::Progress, written in SQL here to keep the one round
// trip (backend/tests/WriteRulesTest.cpp runs the rule book's whole case table through this function too).
// Its body is its own savepoint: a failure rolls back what it wrote and comes back as "error: REASON" (a
// transaction lost to a deadlock or a serialization failure is not caught, so its batch runs again).
// Otherwise "applied", "superseded", or "unknown" when the student does not exist (nothing written).
constexpr const char* kSaveProgressFunction = R"SQL(
CREATE FUNCTION pg_temp.tavol_save_progress(p_student text, p_course integer, p_slot text, p_stars integer,
  p_comodines integer, p_area integer, p_date bigint, p_date_text text, p_has_points boolean, p_points integer,
  p_kind text, p_journal_date text, p_fields text, p_received text) RETURNS text LANGUAGE plpgsql AS $f$
DECLARE
  s record;
  held bigint;
  held_stars integer;
  applied boolean;
BEGIN
  SELECT points_date, reset_date, last_update_date INTO s FROM students WHERE id = p_student FOR UPDATE;
  IF NOT FOUND THEN
    RETURN 'unknown';
  END IF;
  SELECT updated, stars INTO held, held_stars FROM progress
    WHERE student = p_student AND course = p_course AND slot = p_slot;
  -- Newer wins; of two writes dated the same second, the one that would lower the stars loses.
  applied := p_date >= s.reset_date AND
    (held IS NULL OR held < p_date OR (held = p_date AND p_stars >= held_stars));
  IF applied THEN
    INSERT INTO progress (student, course, slot, stars, comodines, area, updated)
      VALUES (p_student, p_course, p_slot, p_stars, p_comodines, p_area, p_date)
      ON CONFLICT (student, course, slot) DO UPDATE SET stars = excluded.stars, comodines = excluded.comodines,
      area = excluded.area, updated = excluded.updated;
    UPDATE students SET
      points = CASE WHEN p_has_points AND p_date >= s.points_date THEN p_points ELSE points END,
      points_date = CASE WHEN p_has_points AND p_date >= s.points_date THEN p_date ELSE points_date END,
      last_update = CASE WHEN p_date >= s.last_update_date THEN p_date_text ELSE last_update END,
      last_update_date = CASE WHEN p_date >= s.last_update_date THEN p_date ELSE last_update_date END
      WHERE id = p_student;
  END IF;
  INSERT INTO journal (student, kind, date_text, applied, fields, received)
    VALUES (p_student, p_kind, p_journal_date, CASE WHEN applied THEN 1 ELSE 0 END, p_fields, p_received);
  RETURN CASE WHEN applied THEN 'applied' ELSE 'superseded' END;
EXCEPTION
  WHEN transaction_rollback THEN
    RAISE;
  WHEN OTHERS THEN
    RETURN 'error: ' || SQLERRM;
END
$f$)SQL";

// The store's one writer connection, as the write queue drives it: the game's writes that arrive together
// share one transaction there, each inside a savepoint. The connection is opened at the first write and
// again after it broke.
class PgWriter final : public WriteTarget {
 public:
  explicit PgWriter(Pool& pool) : pool_(pool) {}

  // The transaction the current change runs in, its savepoint set first unless the change is its own
  // savepoint (a call of kSaveProgressFunction).
  pqxx::transaction_base& Transaction(bool setSavepoint = true) {
    if (setSavepoint && savepointDue_) {
      tx_->exec0("SAVEPOINT change");
      savepointDue_ = false;
    }
    return *tx_;
  }

  void Begin() override {
    if (connection_ && (!connection_->is_open() || Pool::Closed(*connection_))) connection_.reset();
    if (!connection_) {
      fresh_ = true;
      connection_ = pool_.Open();
      {
        pqxx::nontransaction t(*connection_);
        t.exec0(kSaveProgressFunction);
      }
      connection_->prepare(
          "save_progress",
          "SELECT pg_temp.tavol_save_progress($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, "
          "$13, $14)");
    }
    savepointDue_ = false;
    tx_.emplace(*connection_);
  }
  // A change's savepoint is set when its first statement goes out, and left in place once the change is done
  // (a savepoint of the same name shadows it, the commit ends them all): one round trip less per change.
  void Savepoint() override { savepointDue_ = true; }
  void ReleaseSavepoint() override { savepointDue_ = false; }
  void RollbackToSavepoint() override {
    if (savepointDue_) {
      savepointDue_ = false;  // the change sent nothing
      return;
    }
    tx_->exec0("ROLLBACK TO SAVEPOINT change");
  }
  void Commit() override {
    tx_->commit();
    tx_.reset();
    fresh_ = false;
  }
  void Abandon() noexcept override {
    tx_.reset();
    if (connection_ && !connection_->is_open()) connection_.reset();
  }

  // A break before the commit leaves nothing behind, so the changes run again on a new connection as long
  // as the broken one was an old one (the server restarted since it was opened); a new connection
  // breaking means the database is away. A lost commit is never tried again: it may have been kept.
  Failure Classify(const std::exception_ptr& error) override {
    try {
      std::rethrow_exception(error);
    } catch (const pqxx::in_doubt_error&) {
      return Failure::Batch;
    } catch (const pqxx::broken_connection&) {
      return fresh_ ? Failure::Batch : Failure::Retry;
    } catch (const pqxx::transaction_rollback&) {
      // deadlock_detected, serialization_failure: the transaction is gone, the changes themselves are fine.
      return Failure::Retry;
    } catch (const pqxx::sql_error& e) {
      // The rest of class 40, which ends the transaction the same way.
      if (e.sqlstate().rfind("40", 0) == 0) return Failure::Retry;
      if (connection_ && !connection_->is_open()) return fresh_ ? Failure::Batch : Failure::Retry;
      return Failure::Change;
    } catch (...) {
      return Failure::Change;
    }
  }

  std::exception_ptr CallerError(const std::exception_ptr& error) override {
    try {
      std::rethrow_exception(error);
    } catch (const StoreError&) {
      return std::current_exception();
    } catch (const pqxx::in_doubt_error& e) {
      return std::make_exception_ptr(StoreError(std::string("conexion perdida al confirmar: ") + e.what()));
    } catch (const pqxx::broken_connection& e) {
      return std::make_exception_ptr(
          StoreError(std::string("conexion perdida con la base de datos: ") + e.what()));
    } catch (const std::exception& e) {
      return std::make_exception_ptr(StoreError(e.what()));
    } catch (...) {
      return std::current_exception();
    }
  }

 private:
  Pool& pool_;
  std::unique_ptr<pqxx::connection> connection_;
  bool fresh_ = false;         // opened for the current transaction, so not a survivor of an earlier break
  bool savepointDue_ = false;  // the current change's savepoint is still to be sent
  std::optional<pqxx::work> tx_;
};

class PgStore final : public Store {
 public:
  PgStore(const PgUrl& url, const std::string& shownUrl)
      : pool_(url.conninfo, shownUrl, url.poolSize), writer_(pool_) {
    Migrate();
    writes_.emplace(writer_);
  }

  int SchemaVersion() override {
    return Read([&](pqxx::nontransaction& t) {
      return Int(t.exec("SELECT COALESCE(MAX(version), 0) FROM schema_version")[0][0]);
    });
  }

  bool CreateProject(const std::string& id) override {
    return Change([&](pqxx::work& t) {
      // One affected row means that the project is new; with ON CONFLICT DO NOTHING an existing id
      // gives 0 and no error.
      const bool created = t.exec_prepared("create_project", id, Dates::Now()).affected_rows() == 1;
      t.commit();
      return created;
    });
  }

  bool ProjectExists(const std::string& id) override {
    return Read([&](pqxx::nontransaction& t) { return !t.exec_prepared("project_exists", id).empty(); });
  }

  std::optional<Account> FindAccountByEmail(const std::string& project, const std::string& email) override {
    return Read([&](pqxx::nontransaction& t) -> std::optional<Account> {
      // The lookup uses the same EmailKey that CreateAccount stores in email_key, so both sides
      // must keep using it. The key is unique within a project, so there is one row at most.
      const auto r = t.exec_prepared("account_by_email", project, EmailKey(email));
      if (r.empty()) return std::nullopt;
      return ReadAccount(r[0]);
    });
  }

  std::optional<Account> FindAccount(const std::string& id) override {
    return Read([&](pqxx::nontransaction& t) -> std::optional<Account> {
      const auto r = t.exec_prepared("account", id);
      if (r.empty()) return std::nullopt;
      return ReadAccount(r[0]);
    });
  }

  // One address may have an account in each of several projects, so this returns a list, the
  // oldest account first.
  std::vector<Account> AccountsWithEmail(const std::string& email) override {
    return Read([&](pqxx::nontransaction& t) {
      std::vector<Account> rows;
      for (const auto& r : t.exec_prepared("accounts_with_email", EmailKey(email)))
        rows.push_back(ReadAccount(r));
      return rows;
    });
  }

  bool CreateAccount(const Account& account, const std::vector<Student>& players,
                     const NewToken& token) override {
    return Change([&](pqxx::work& t) {
      // The e-mail is claimed first: a second creation waits here for the first and then finds it taken.
      const auto claimed =
          t.exec_prepared("insert_account", account.id, account.project, account.email,
                          EmailKey(account.email), account.passwordHash, account.lastStudentId, Dates::Now());
      if (claimed.empty()) return false;
      int position = 0;
      for (const Student& s : players) InsertStudent(t, s, ++position);
      if (!token.digest.empty())
        t.exec_prepared("add_token", token.digest, account.id, token.deviceId, TokenTime(token.issuedUnix));
      t.commit();
      return true;
    });
  }

  void SetPassword(const std::string& accountId, const std::string& passwordHash) override {
    Change([&](pqxx::work& t) {
      t.exec_prepared("set_password", passwordHash, accountId);
      t.exec_prepared("delete_all_tokens", accountId);
      t.exec_prepared("end_reset_links", accountId);
      t.commit();
      return 0;
    });
  }

  void AddToken(const std::string& digest, const std::string& subject, const std::string& deviceId,
                std::int64_t issuedUnix) override {
    Change([&](pqxx::work& t) {
      t.exec_prepared("add_token", digest, subject, deviceId, TokenTime(issuedUnix));
      t.commit();
      return 0;
    });
  }

  // Returns how many tokens were removed, which is 0 when the subject has none for this device.
  int DeleteTokens(const std::string& subject, const std::string& deviceId) override {
    return Change([&](pqxx::work& t) {
      const int n = static_cast<int>(t.exec_prepared("delete_tokens", subject, deviceId).affected_rows());
      t.commit();
      return n;
    });
  }

  int DeleteAllTokens(const std::string& subject) override {
    return Change([&](pqxx::work& t) {
      const int n = static_cast<int>(t.exec_prepared("delete_all_tokens", subject).affected_rows());
      t.commit();
      return n;
    });
  }

  bool TokenExists(const std::string& digest, std::int64_t issuedSinceUnix) override {
    return TokenSubject(digest, issuedSinceUnix).has_value();
  }

  std::optional<std::string> TokenSubject(const std::string& digest, std::int64_t issuedSinceUnix) override {
    return Read([&](pqxx::nontransaction& t) -> std::optional<std::string> {
      const auto r = t.exec_prepared("token_subject", digest);
      if (r.empty()) return std::nullopt;
      // An issue time that does not read counts as the oldest possible.
      const std::int64_t issued =
          TokenUnixTime(Text(r[0][1])).value_or(std::numeric_limits<std::int64_t>::min());
      if (issued < issuedSinceUnix) return std::nullopt;
      return Text(r[0][0]);
    });
  }

  void DeleteToken(const std::string& digest) override {
    Change([&](pqxx::work& t) {
      t.exec_prepared("delete_token", digest);
      t.commit();
      return 0;
    });
  }

  void AddResetLink(const std::string& digest, const std::string& accountId,
                    std::int64_t expiresUnix) override {
    Change([&](pqxx::work& t) {
      t.exec_prepared("add_reset_link", digest, accountId, static_cast<long long>(expiresUnix));
      t.commit();
      return 0;
    });
  }

  std::optional<std::string> ResetPasswordWithLink(const std::string& digest, std::int64_t nowUnix,
                                                   const std::string& passwordHash) override {
    return Change([&](pqxx::work& t) -> std::optional<std::string> {
      const auto r = t.exec_prepared("consume_reset_link", digest, static_cast<long long>(nowUnix));
      if (r.empty()) return std::nullopt;
      std::string account = Text(r[0][0]);
      t.exec_prepared("set_password", passwordHash, account);
      t.exec_prepared("delete_all_tokens", account);
      t.exec_prepared("end_reset_links", account);
      t.commit();
      return account;
    });
  }

  // Applies the same conditions as consume_reset_link but only looks, so the link is not spent. It
  // can still be used or expire afterwards, which is why ResetPasswordWithLink decides again for
  // itself.
  bool ResetLinkUsable(const std::string& digest, std::int64_t nowUnix) override {
    return Read([&](pqxx::nontransaction& t) {
      return !t.exec_prepared("reset_link_usable", digest, static_cast<long long>(nowUnix)).empty();
    });
  }

  std::optional<Student> FindStudent(const std::string& id) override { return OneStudent("student", id); }

  std::optional<Student> FindStudentByCode(const std::string& code) override {
    return OneStudent("student_by_code", code);
  }

  std::vector<Student> StudentsOfAccount(const std::string& accountId) override {
    return Students("students_of_account", accountId);
  }

  std::vector<Student> StudentsOfSchool(const std::string& schoolId) override {
    return Students("students_of_school", schoolId);
  }

  std::vector<ProgressRow> Progress(const std::string& studentId) override {
    return Read([&](pqxx::nontransaction& t) {
      std::vector<ProgressRow> rows;
      for (const auto& r : t.exec_prepared("progress", studentId))
        rows.push_back({Int(r[0]), Text(r[1]), Int(r[2]), Int(r[3]), Int(r[4]), Int64(r[5])});
      return rows;
    });
  }

  std::vector<WonItem> WonItems(const std::string& studentId) override {
    return Read([&](pqxx::nontransaction& t) {
      std::vector<WonItem> rows;
      for (const auto& r : t.exec_prepared("won_items", studentId))
        rows.push_back({Text(r[0]), Int(r[1]), Text(r[2]), Int(r[3])});
      return rows;
    });
  }

  std::vector<Reinforcement> Reinforcements(const std::string& studentId) override {
    return Read([&](pqxx::nontransaction& t) {
      std::vector<Reinforcement> rows;
      for (const auto& r : t.exec_prepared("reinforcements", studentId))
        rows.push_back({Text(r[0]), Int(r[1])});
      return rows;
    });
  }

  int RobotSessionCount(const std::string& studentId) override {
    return Count("robot_session_count", studentId);
  }

  int JournalCount(const std::string& studentId) override { return Count("journal_count", studentId); }

  WriteStats Writes() override { return {writes_->commits(), writes_->waiting()}; }

  // The game's most frequent write, in one round trip to the database (kSaveProgressFunction).
  WriteOutcome SaveProgress(const WriteHeader& h, const ProgressWrite& w) override {
    return writes_->Run([&] {
      pqxx::transaction_base& t = writer_.Transaction(false);
      const std::string outcome = Text(t.exec_prepared(
          "save_progress", h.studentId, w.row.course, w.row.slotId, w.row.stars, w.row.comodines,
          w.row.areaId, static_cast<long long>(h.date), h.dateText, w.points.has_value(),
          w.points.value_or(0), h.kind, h.sentDateText.empty() ? h.dateText : h.sentDateText, h.fieldsJson,
          Dates::Now())[0][0]);
      if (outcome == "applied") return WriteOutcome::Applied;
      if (outcome == "superseded") return WriteOutcome::Superseded;
      if (outcome == "unknown") throw StoreError("no existe el alumno");
      throw StoreError(outcome);
    });
  }

  WriteOutcome SaveRobotSession(const WriteHeader& h, const RobotSessionWrite& w) override {
    return Write(h, [&](pqxx::transaction_base& t, const HeldDates& d) {
      const Decision decision = WriteRules::Decide(Kind::RobotSession, h.date, d);
      if (!decision.applied) return decision;
      t.exec_prepared("insert_robot_session", h.studentId, w.points, w.success, w.failedSlots,
                      static_cast<long long>(h.date), h.dateText);
      if (decision.setsPoints) SetPoints(t, h, w.points);
      return decision;
    });
  }

  WriteOutcome UpdateRobotScore(const WriteHeader& h, int points) override {
    return Write(h, [&](pqxx::transaction_base& t, const HeldDates& d) {
      const Decision decision = WriteRules::Decide(Kind::RobotScore, h.date, d);
      if (decision.setsPoints) SetPoints(t, h, points);
      return decision;
    });
  }

  WriteOutcome SaveProfile(const WriteHeader& h, const ProfileWrite& w) override {
    return Write(h, [&](pqxx::transaction_base& t, const HeldDates& d) {
      const Decision decision = WriteRules::Decide(Kind::Profile, h.date, d);
      if (decision.applied) UpdateProfile(t, h, w);
      return decision;
    });
  }

  WriteOutcome SaveWonItem(const WriteHeader& h, const WonItem& item) override {
    return Write(h, [&](pqxx::transaction_base& t, const HeldDates& d) {
      const Decision decision = WriteRules::Decide(Kind::WonItem, h.date, d);
      if (!decision.applied) return decision;
      t.exec_prepared("upsert_won_item", h.studentId, item.item, item.category, item.dateWon,
                      item.equippedByDefault, static_cast<long long>(h.date));
      return decision;
    });
  }

  WriteOutcome ResetStudent(const WriteHeader& h, const ProfileWrite& w) override {
    return Write(h, [&](pqxx::transaction_base& t, const HeldDates& d) {
      const Decision decision = WriteRules::Decide(Kind::Reset, h.date, d);
      if (!decision.applied) return decision;
      for (const char* statement : {"delete_progress", "delete_won_items", "delete_robot_sessions"})
        t.exec_prepared(statement, h.studentId);
      t.exec_prepared("reset_points", static_cast<long long>(h.date), h.studentId);
      UpdateProfile(t, h, w);
      return decision;
    });
  }

  School CreateSchool(const std::string& project, const std::string& name) override {
    return Change([&](pqxx::work& t) {
      School s{Crypto::NewId(), project, name};
      t.exec_prepared("insert_school", s.id, s.project, s.name);
      t.commit();
      return s;
    });
  }

  std::optional<School> FindSchool(const std::string& id) override {
    return Read([&](pqxx::nontransaction& t) -> std::optional<School> {
      const auto r = t.exec_prepared("school", id);
      if (r.empty()) return std::nullopt;
      return School{Text(r[0][0]), Text(r[0][1]), Text(r[0][2])};
    });
  }

  // The id in the argument is ignored; the returned copy carries the new one.
  Teacher CreateTeacher(const Teacher& teacher) override {
    return Change([&](pqxx::work& t) {
      Teacher out = teacher;
      out.id = Crypto::NewId();
      t.exec_prepared("insert_teacher", out.id, out.schoolId, out.name, out.email, out.passwordHash);
      t.commit();
      return out;
    });
  }

  // The teachers table has no key column like that of accounts, so the query lowers the stored
  // e-mail and compares it with EmailKey of the one given. The index on lower(email) serves this
  // query.
  std::vector<Teacher> TeachersWithEmail(const std::string& email) override {
    return Read([&](pqxx::nontransaction& t) {
      std::vector<Teacher> rows;
      for (const auto& r : t.exec_prepared("teachers_with_email", EmailKey(email)))
        rows.push_back(ReadTeacher(r));
      return rows;
    });
  }

  std::optional<Teacher> FindTeacher(const std::string& id) override {
    return Read([&](pqxx::nontransaction& t) -> std::optional<Teacher> {
      const auto r = t.exec_prepared("teacher", id);
      if (r.empty()) return std::nullopt;
      return ReadTeacher(r[0]);
    });
  }

  // The student takes the project of the school. There is no account, and the empty accountId is
  // stored as NULL, so the foreign key does not apply to it.
  Student CreateSchoolStudent(const std::string& schoolId, const std::string& name,
                              const std::string& surname) override {
    return Change([&](pqxx::work& t) {
      // Read through this transaction and not with FindSchool, which would take a second
      // connection while this one is held and, with pool_size=1, wait forever.
      const auto school = t.exec_prepared("school", schoolId);
      if (school.empty()) throw StoreError("no existe el colegio " + schoolId);
      Student s;
      s.id = Crypto::NewId();
      s.project = Text(school[0][1]);
      s.schoolId = schoolId;
      s.name = name;
      s.surname = surname;
      // A fresh code; a clash with an existing one (vanishingly rare) draws again.
      for (int attempt = 0;; ++attempt) {
        s.code = Crypto::NewStudentCode();
        // A taken code inserts nothing and raises no error, so the transaction stays usable for
        // the next draw. Position 0 is the same for all school students, which leaves their order
        // to created and id.
        if (InsertStudent(t, s, 0)) break;
        // Attempts count from 0, so this gives up after the 22nd clash, when attempt is 21.
        if (attempt > 20) throw StoreError("no se ha podido generar un codigo libre");
      }
      t.commit();
      return s;
    });
  }

  // Replaces the student's whole list. An empty one clears it, and a slot and course given twice
  // are stored once. Because of the single commit, a reader sees the old list or the new one and
  // not a mixture.
  void SetReinforcements(const std::string& studentId, const std::vector<Reinforcement>& slots) override {
    Change([&](pqxx::work& t) {
      t.exec_prepared("delete_reinforcements", studentId);
      for (const Reinforcement& r : slots)
        t.exec_prepared("insert_reinforcement", studentId, r.slotId, r.course);
      t.commit();
      return 0;
    });
  }

  // The copy is a SQLite database with the same schema version, read in one snapshot of this database; it
  // opens with --database sqlite:FILE (or pg_dump makes a PostgreSQL copy).
  void Backup(const std::filesystem::path& target) override {
    WriteBackup(target, {}, [&](const std::filesystem::path& temporary) { CopyInto(temporary); });
  }

 private:
  void CopyInto(const std::filesystem::path& file) {
    OpenSqliteStore(file.string(), false).reset();
    try {
      SQLite::Database copy(file.string(), SQLite::OPEN_READWRITE);
      if (copy.execAndGet("PRAGMA user_version").getInt() !=
          static_cast<int>(Migrations(SqlDialect::Postgres).size()))
        throw StoreError("la copia de seguridad tendria otro esquema");
      Run<pqxx::transaction<pqxx::repeatable_read, pqxx::read_only>>([&](auto& t) {
        SQLite::Transaction tx(copy);
        for (const char* table :
             {"projects", "accounts", "tokens", "reset_links", "schools", "teachers", "students", "progress",
              "won_items", "robot_sessions", "reinforcements", "journal"}) {
          CopyTable(t, copy, table);
        }
        tx.commit();
        return 0;
      });
    } catch (const SQLite::Exception& e) {
      throw StoreError(e.what());
    }
  }

  std::vector<RobotSessionRow> RobotSessions(const std::string& studentId) override {
    return Read([&](pqxx::nontransaction& t) {
      std::vector<RobotSessionRow> rows;
      for (const auto& r :
           t.exec_params("SELECT points, success, failed_slots, date_text FROM robot_sessions "
                         "WHERE student = $1 ORDER BY date, id",
                         studentId))
        rows.push_back({Int(r[0]), Int(r[1]), Text(r[2]), Text(r[3])});
      return rows;
    });
  }

  bool RenameStudent(const std::string& studentId, const std::string& name,
                     const std::string& surname) override {
    return Change([&](pqxx::work& t) {
      const bool found =
          t.exec_params("UPDATE students SET name = $1, surname = $2 WHERE id = $3", name, surname, studentId)
              .affected_rows() > 0;
      t.commit();
      return found;
    });
  }

  bool DeleteStudent(const std::string& studentId) override {
    return Change([&](pqxx::work& t) {
      const bool found = RemoveStudent(t, studentId);
      t.commit();
      return found;
    });
  }

  bool DeleteAccount(const std::string& accountId) override {
    return Change([&](pqxx::work& t) {
      for (const auto& r : t.exec_params("SELECT id FROM students WHERE account = $1", accountId))
        RemoveStudent(t, Text(r[0]));
      t.exec_params("DELETE FROM tokens WHERE subject = $1", accountId);
      t.exec_params("DELETE FROM reset_links WHERE account = $1", accountId);
      const bool found = t.exec_params("DELETE FROM accounts WHERE id = $1", accountId).affected_rows() > 0;
      t.commit();
      return found;
    });
  }

  void SetTeacherPassword(const std::string& teacherId, const std::string& passwordHash) override {
    Change([&](pqxx::work& t) {
      SetTeacherHash(t, teacherId, passwordHash);
      t.commit();
      return 0;
    });
  }

  std::vector<JournalEntry> Journal(const std::string& studentId) override {
    return Read([&](pqxx::nontransaction& t) {
      std::vector<JournalEntry> rows;
      for (const auto& r : t.exec_params("SELECT kind, date_text, applied, fields, received FROM journal "
                                         "WHERE student = $1 ORDER BY id",
                                         studentId))
        rows.push_back({Text(r[0]), Text(r[1]), Int(r[2]) != 0, Text(r[3]), Text(r[4])});
      return rows;
    });
  }

 private:
  // Inside a change: the student's rows in every table, then the student.
  static bool RemoveStudent(pqxx::work& t, const std::string& studentId) {
    for (const char* sql :
         {"DELETE FROM progress WHERE student = $1", "DELETE FROM won_items WHERE student = $1",
          "DELETE FROM robot_sessions WHERE student = $1", "DELETE FROM reinforcements WHERE student = $1",
          "DELETE FROM journal WHERE student = $1", "DELETE FROM tokens WHERE subject = $1"}) {
      t.exec_params(sql, studentId);
    }
    return t.exec_params("DELETE FROM students WHERE id = $1", studentId).affected_rows() > 0;
  }

  // Inside a change: the teacher's new password, and the end of the teacher's sessions.
  static void SetTeacherHash(pqxx::work& t, const std::string& teacherId, const std::string& passwordHash) {
    t.exec_params("UPDATE teachers SET password_hash = $1 WHERE id = $2", passwordHash, teacherId);
    t.exec_params("DELETE FROM tokens WHERE subject = $1", teacherId);
  }

 private:
  using HeldDates = WriteRules::HeldDates;
  using Decision = WriteRules::Decision;
  using Kind = WriteRules::Kind;

  // Runs one transaction of type T on a pooled connection. A break before the commit leaves nothing behind,
  // so the body runs again on another connection as long as the broken one was an old one (the server
  // restarted since it was opened); a new connection breaking means the database is away.
  template <class T, class F>
  auto Run(F&& body) -> decltype(body(std::declval<T&>())) {
    // Each round ends in a result, an exception or another try after an old connection broke.
    // Every such break also drops the idle connections, so the tries soon reach a new one, where a
    // break is final.
    for (;;) {
      // Outside the try block, since a failed Acquire has already given its place back; reporting
      // it through Broken as well would count it twice.
      Pool::Lease lease = pool_.Acquire();
      try {
        // The inner function ends the transaction before the connection goes back. The destructor
        // of T rolls back what was not committed and needs the connection for that, so it must not
        // run while another thread already uses it.
        auto result = [&] {
          T t(*lease.connection);
          return body(t);
        }();
        pool_.Return(std::move(lease.connection));
        return result;
      } catch (const pqxx::in_doubt_error& e) {
        // The commit was sent but its answer was lost, so the change may be stored. The body is
        // not run again even on an old connection: SaveRobotSession, for instance, could then add
        // its session twice.
        pool_.Broken();
        throw StoreError(std::string("conexion perdida al confirmar: ") + e.what());
      } catch (const pqxx::broken_connection& e) {
        pool_.Broken();
        // When the connection was an old one, the catch ends here and the loop goes round again.
        // This means that a body may run more than once, so it must build its result inside
        // itself, as the lists in the Read bodies do.
        if (lease.fresh) throw StoreError(std::string("conexion perdida con la base de datos: ") + e.what());
      } catch (const StoreError&) {
        // Thrown by a body that refuses its input, such as an unknown student. The transaction has
        // been rolled back by now and the connection is normally still good for the next caller.
        Release(std::move(lease.connection));
        throw;
      } catch (const pqxx::sql_error& e) {
        Release(std::move(lease.connection));
        throw StoreError(e.what());
      } catch (const std::exception& e) {
        Release(std::move(lease.connection));
        throw StoreError(e.what());
      }
    }
  }

  // A connection whose statement failed goes back only while it is still usable.
  void Release(std::unique_ptr<pqxx::connection> connection) {
    // Either branch settles the lease: a usable connection goes back to idle_, and a closed one is
    // taken out of the count together with the idle ones.
    if (connection && connection->is_open())
      pool_.Return(std::move(connection));
    else
      pool_.Broken();
  }

  // For bodies that run a single query. A nontransaction opens no transaction block, so there is
  // nothing to commit; a body with several queries that must agree with each other needs a real
  // transaction, as Backup uses.
  template <class F>
  auto Read(F&& body) -> decltype(body(std::declval<pqxx::nontransaction&>())) {
    return Run<pqxx::nontransaction>(std::forward<F>(body));
  }

  // A change in a transaction; the body commits (a body that returns without committing rolls back).
  template <class F>
  auto Change(F&& body) -> decltype(body(std::declval<pqxx::work&>())) {
    return Run<pqxx::work>(std::forward<F>(body));
  }

  // One write of the game: the student's row locked and its dates read, the change applied or not, the
  // journal row and the student's newest date, all in one savepoint of the writer's next transaction.
  template <class F>
  WriteOutcome Write(const WriteHeader& h, F&& apply) {
    return writes_->Run([&] {
      pqxx::transaction_base& t = writer_.Transaction();
      const auto cur = t.exec_prepared("lock_student", h.studentId);
      if (cur.empty()) throw StoreError("no existe el alumno");
      const HeldDates d{Int64(cur[0][0]), Int64(cur[0][1]), Int64(cur[0][2]), Int64(cur[0][3])};
      const Decision decision = apply(t, d);
      const bool applied = decision.applied;
      if (decision.setsLastUpdate)
        t.exec_prepared("set_last_update", h.dateText, static_cast<long long>(h.date), h.studentId);
      t.exec_prepared("journal", h.studentId, h.kind, h.sentDateText.empty() ? h.dateText : h.sentDateText,
                      applied ? 1 : 0, h.fieldsJson, Dates::Now());
      return applied ? WriteOutcome::Applied : WriteOutcome::Superseded;
    });
  }

  void SetPoints(pqxx::transaction_base& t, const WriteHeader& h, int points) {
    t.exec_prepared("set_points", points, static_cast<long long>(h.date), h.studentId);
  }

  void UpdateProfile(pqxx::transaction_base& t, const WriteHeader& h, const ProfileWrite& w) {
    t.exec_prepared("update_profile", w.name, w.surname, w.zurdo, static_cast<long long>(h.date), w.worn[0],
                    w.worn[1], w.worn[2], w.worn[3], w.worn[4], w.worn[5], w.worn[6], w.worn[7], h.studentId);
  }

  // False when the student's code is taken.
  bool InsertStudent(pqxx::transaction_base& t, const Student& s, int position) {
    return !t.exec_prepared("insert_student", s.id, s.project, s.accountId, s.schoolId, s.code, position,
                            s.name, s.surname, s.zurdo, s.worn[0], s.worn[1], s.worn[2], s.worn[3], s.worn[4],
                            s.worn[5], s.worn[6], s.worn[7], Dates::Now())
                .empty();
  }

  // The statement must take one parameter and select kStudentColumns. Both id and code are unique,
  // so the first row is the only one.
  std::optional<Student> OneStudent(const char* statement, const std::string& value) {
    return Read([&](pqxx::nontransaction& t) -> std::optional<Student> {
      const auto r = t.exec_prepared(statement, value);
      if (r.empty()) return std::nullopt;
      return ReadStudent(r[0]);
    });
  }

  std::vector<Student> Students(const char* statement, const std::string& value) {
    return Read([&](pqxx::nontransaction& t) {
      std::vector<Student> rows;
      for (const auto& r : t.exec_prepared(statement, value)) rows.push_back(ReadStudent(r));
      return rows;
    });
  }

  int Count(const char* statement, const std::string& studentId) {
    // COUNT gives one row even when nothing matches, so the first field exists and an unknown
    // student gives 0.
    return Read([&](pqxx::nontransaction& t) { return Int(t.exec_prepared(statement, studentId)[0][0]); });
  }

  // Copies the rows of one table into the SQLite copy, column by column as the copy's table names them.
  template <class T>
  static void CopyTable(T& t, SQLite::Database& copy, const std::string& table) {
    // The names come from the copy, and one list serves both the SELECT and the INSERT, so the two
    // databases may order their columns differently. Each column of the copy must exist under the
    // same name here.
    std::vector<std::string> columns;
    {
      SQLite::Statement info(copy, "SELECT name FROM pragma_table_info(?) ORDER BY cid");
      info.bind(1, table);
      while (info.executeStep()) columns.push_back(info.getColumn(0).getString());
    }
    // For projects, with the columns id and created, list becomes "id, created" and marks becomes
    // "?, ?".
    std::string list, marks;
    for (const auto& c : columns) {
      list += (list.empty() ? "" : ", ") + c;
      marks += marks.empty() ? "?" : ", ?";
    }
    // The names are the copy's own columns and tables, fixed in this program.
    const std::string order = table == "won_items" ? " ORDER BY seq" : "";
    const pqxx::result rows = t.exec("SELECT " + list + " FROM " + table + order);
    SQLite::Statement insert(copy, "INSERT INTO " + table + " (" + list + ") VALUES (" + marks + ")");
    constexpr pqxx::oid kInt2 = 21, kInt4 = 23, kInt8 = 20;
    for (const auto& row : rows) {
      for (pqxx::row::size_type i = 0; i < row.size(); ++i) {
        // SQLite numbers its parameters from 1, while the columns of the row count from 0.
        const int index = static_cast<int>(i) + 1;
        const pqxx::oid type = rows.column_type(i);
        // NULL stays NULL, so a school student without an account does not turn into one that
        // refers to an account with an empty id. The integer types are bound as 64-bit numbers and
        // everything else as text.
        if (row[i].is_null())
          insert.bind(index);
        else if (type == kInt2 || type == kInt4 || type == kInt8)
          insert.bind(index, static_cast<int64_t>(row[i].as<long long>()));
        else
          insert.bind(index, row[i].as<std::string>());
      }
      insert.exec();
      // SQLite refuses new values for a statement that has been run and not reset, so this must
      // come before the next row is bound.
      insert.reset();
      insert.clearBindings();
    }
  }

  void Migrate() {
    Run<pqxx::work>([&](pqxx::work& t) {
      t.exec("SELECT pg_advisory_xact_lock(" + std::to_string(kMigrationLock) + ")");
      t.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
      const int version = Int(t.exec("SELECT COALESCE(MAX(version), 0) FROM schema_version")[0][0]);
      const int latest = static_cast<int>(Migrations(SqlDialect::Postgres).size());
      if (version > latest) {
        throw StoreError("la base de datos tiene el esquema " + std::to_string(version) +
                         ", mas nuevo que el de este servidor (" + std::to_string(latest) + ")");
      }
      for (int v = version; v < latest; ++v) {
        t.exec(Migrations(SqlDialect::Postgres)[static_cast<std::size_t>(v)]);
        t.exec("DELETE FROM schema_version");
        t.exec("INSERT INTO schema_version (version) VALUES (" + std::to_string(v + 1) + ")");
      }
      t.commit();
      return 0;
    });
  }

  Pool pool_;
  PgWriter writer_;
  std::optional<WriteQueue> writes_;  // started last, stopped first
};

}  // namespace

// Returns a store whose schema is already up to date. Throws StoreError for a pool_size that is
// not valid or when the database cannot be reached. The redacted form of the URL is handed over
// separately, for use in error messages.
std::unique_ptr<Store> OpenPgStore(const std::string& url) {
  const std::string shown = RedactedUrl(url);
  const PgUrl parsed = ParseUrl(url);
  return std::make_unique<PgStore>(parsed, shown);
}

}  // namespace tavol_backend
