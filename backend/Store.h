#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavol_backend {

// The eight worn-item fields, in the order of the game's avatar parts (Cara = 0 ... Extra = 7).
inline constexpr std::array<const char*, 8> kWornFields = {"cara",  "cuerpo", "traje", "pelo",
                                                           "barba", "gafas",  "gorro", "accesorio"};
using WornItems = std::array<std::string, 8>;

struct Account {
  std::string id;
  std::string project;
  std::string email;  // as registered
  std::string passwordHash;
  std::string lastStudentId;
};

struct Student {
  std::string id;  // random, unguessable
  std::string project;
  std::string accountId;  // empty for a school student
  std::string schoolId;   // empty for a family player
  std::string code;       // school students only
  std::string name;
  std::string surname;
  int zurdo = 0;
  int points = 0;
  std::string lastUpdate;      // the newest "lastUpdate" the game sent, as sent
  std::int64_t resetDate = 0;  // the date of the reset that holds, as seconds (see Dates); 0 for none
  WornItems worn;
};

struct ProgressRow {
  int course = 0;
  std::string slotId;
  int stars = 0;
  int comodines = 0;
  int areaId = 0;
  std::int64_t updated = 0;  // the date of the write that holds, as seconds (see Dates)
};

struct WonItem {
  std::string item;
  int category = 0;
  std::string dateWon;
  int equippedByDefault = 0;
};

struct Reinforcement {
  std::string slotId;
  int course = 0;
};

struct School {
  std::string id;
  std::string project;
  std::string name;
};

struct Teacher {
  std::string id;
  std::string schoolId;
  std::string name;
  std::string email;
  std::string passwordHash;
};

// One write the game sent for a student. `date` is its "lastUpdate" (seconds since 01/01/0001) and
// `dateText` the text as sent. Writes older than what the server already holds for the same thing are
// kept in the journal but do not replace it (newer wins across devices).
struct WriteHeader {
  std::string studentId;
  std::string kind;  // the path, e.g. "fenda/saveProgress"
  std::int64_t date = 0;
  std::string dateText;
  // When the server replaced a date it would not take as sent (see Api::Upload): the text the game sent,
  // which the journal keeps. Empty otherwise.
  std::string sentDateText;
  std::string fieldsJson;  // what the game sent, for the journal
};

struct ProgressWrite {
  ProgressRow row;
  std::optional<int> points;
};

struct RobotSessionWrite {
  int points = 0;
  int success = 0;
  std::string failedSlots;  // as sent: "[a,b]"
};

struct ProfileWrite {
  std::string name;
  std::string surname;
  int zurdo = 0;
  WornItems worn;
};

// One robot session as the game sent it.
struct RobotSessionRow {
  int points = 0;
  int success = 0;
  std::string failedSlots;  // as sent: "[a,b]"
  std::string dateText;
};

// One write as the journal keeps it.
struct JournalEntry {
  std::string kind;
  std::string dateText;
  bool applied = false;
  std::string fieldsJson;
  std::string received;  // the server's clock, UTC
};

enum class WriteOutcome { Applied, Superseded };

// A session token to store with a new account: the digest ("" for none), the device it was given to (""
// when the call named none) and when it was issued (Unix seconds).
struct NewToken {
  std::string digest;
  std::string deviceId;
  std::int64_t issuedUnix = 0;
};

struct WriteStats {
  std::uint64_t commits = 0;
  std::size_t waiting = 0;
};

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Everything the server keeps. One implementation per database; every method is safe to call from several
// threads and each is one transaction as far as its caller can tell (writes that arrive together may be
// committed together, each in a savepoint of its own, and answered after that commit). Errors of the
// database itself throw StoreError.
class Store {
 public:
  virtual ~Store() = default;

  virtual int SchemaVersion() = 0;

  virtual bool CreateProject(const std::string& id) = 0;  // false when it exists
  virtual bool ProjectExists(const std::string& id) = 0;

  // Accounts. E-mails are matched without regard to letter case.
  virtual std::optional<Account> FindAccountByEmail(const std::string& project, const std::string& email) = 0;
  virtual std::optional<Account> FindAccount(const std::string& id) = 0;
  // Every account with this e-mail, in any project (the forgotten-password call names no project).
  virtual std::vector<Account> AccountsWithEmail(const std::string& email) = 0;
  // Creates the account with its players and, unless the token's digest is empty, the registering device's
  // session token; false (nothing written) when the e-mail is taken.
  virtual bool CreateAccount(const Account& account, const std::vector<Student>& players,
                             const NewToken& token) = 0;
  // The same with a token for no device ("" when the call named none), issued now.
  bool CreateAccount(const Account& account, const std::vector<Student>& players,
                     const std::string& tokenDigest);
  // Sets the password and, together, ends every session of the account and every reset link not used yet.
  virtual void SetPassword(const std::string& accountId, const std::string& passwordHash) = 0;

  // Session tokens by digest; subject is an account id or a school student's id. A token records when it
  // was issued (whole seconds); the caller, who knows the kind of session, says how old one may be.
  virtual void AddToken(const std::string& digest, const std::string& subject, const std::string& deviceId,
                        std::int64_t issuedUnix) = 0;
  // Ends the subject's tokens of that device and those issued for no device (a registration's).
  virtual int DeleteTokens(const std::string& subject, const std::string& deviceId) = 0;
  virtual int DeleteAllTokens(const std::string& subject) = 0;
  // Whether the token exists and was issued at or after issuedSinceUnix (an older one has expired).
  virtual bool TokenExists(const std::string& digest, std::int64_t issuedSinceUnix) = 0;
  // Whether the token exists at all, however old.
  bool TokenExists(const std::string& digest);
  // The subject of a token issued at or after issuedSinceUnix, when there is one.
  virtual std::optional<std::string> TokenSubject(const std::string& digest,
                                                  std::int64_t issuedSinceUnix) = 0;
  virtual void DeleteToken(const std::string& digest) = 0;

  // One-time password links by digest.
  virtual void AddResetLink(const std::string& digest, const std::string& accountId,
                            std::int64_t expiresUnix) = 0;
  // When the link exists, is unused and has not expired: marks it used, sets its account's password, ends
  // the account's sessions and its other reset links, together, and returns the account.
  virtual std::optional<std::string> ResetPasswordWithLink(const std::string& digest, std::int64_t nowUnix,
                                                           const std::string& passwordHash) = 0;
  virtual bool ResetLinkUsable(const std::string& digest, std::int64_t nowUnix) = 0;

  // Students.
  virtual std::optional<Student> FindStudent(const std::string& id) = 0;
  virtual std::optional<Student> FindStudentByCode(const std::string& code) = 0;
  virtual std::vector<Student> StudentsOfAccount(const std::string& accountId) = 0;
  virtual std::vector<Student> StudentsOfSchool(const std::string& schoolId) = 0;
  virtual std::vector<ProgressRow> Progress(const std::string& studentId) = 0;
  virtual std::vector<WonItem> WonItems(const std::string& studentId) = 0;
  virtual std::vector<Reinforcement> Reinforcements(const std::string& studentId) = 0;
  virtual int RobotSessionCount(const std::string& studentId) = 0;

  // Writes from the game.
  virtual WriteOutcome SaveProgress(const WriteHeader& header, const ProgressWrite& write) = 0;
  virtual WriteOutcome SaveRobotSession(const WriteHeader& header, const RobotSessionWrite& write) = 0;
  virtual WriteOutcome UpdateRobotScore(const WriteHeader& header, int points) = 0;
  virtual WriteOutcome SaveProfile(const WriteHeader& header, const ProfileWrite& write) = 0;
  virtual WriteOutcome SaveWonItem(const WriteHeader& header, const WonItem& item) = 0;
  virtual WriteOutcome ResetStudent(const WriteHeader& header, const ProfileWrite& write) = 0;
  virtual int JournalCount(const std::string& studentId) = 0;
  // The store's writer: the transactions it has committed so far (writes that arrive together share one)
  // and the writes handed to it and not yet answered.
  virtual WriteStats Writes() = 0;

  // Schools (administration).
  virtual School CreateSchool(const std::string& project, const std::string& name) = 0;
  virtual std::optional<School> FindSchool(const std::string& id) = 0;
  virtual Teacher CreateTeacher(const Teacher& teacher) = 0;
  // Teachers by e-mail (any letter case), and by id.
  virtual std::vector<Teacher> TeachersWithEmail(const std::string& email) = 0;
  virtual std::optional<Teacher> FindTeacher(const std::string& id) = 0;
  // Creates a school student with a fresh code; the code is unique across the server.
  virtual Student CreateSchoolStudent(const std::string& schoolId, const std::string& name,
                                      const std::string& surname) = 0;
  virtual void SetReinforcements(const std::string& studentId, const std::vector<Reinforcement>& slots) = 0;

  // A consistent copy of the whole database while it is in use, as a SQLite file. It is written beside the
  // target under a temporary name and renamed onto the target only when complete, so a failed backup
  // leaves an older copy there as it was. A target that is the database itself (or one of its files), by
  // any path or link, is refused with StoreError.
  virtual void Backup(const std::filesystem::path& target) = 0;

  // The web pages' reads and changes.
  // A student's robot sessions, oldest first.
  virtual std::vector<RobotSessionRow> RobotSessions(const std::string& studentId) = 0;
  // False when the student does not exist.
  virtual bool RenameStudent(const std::string& studentId, const std::string& name,
                             const std::string& surname) = 0;
  // Removes the student and everything of it: progress, prizes, robot sessions, reinforcement, its write
  // journal and its sessions. False when it did not exist.
  virtual bool DeleteStudent(const std::string& studentId) = 0;
  // Removes the account, each of its players as DeleteStudent does, its sessions and its password links.
  virtual bool DeleteAccount(const std::string& accountId) = 0;
  // Sets a teacher's password and ends every session of the teacher, together.
  virtual void SetTeacherPassword(const std::string& teacherId, const std::string& passwordHash) = 0;
  // A student's write journal, oldest first.
  virtual std::vector<JournalEntry> Journal(const std::string& studentId) = 0;
};

// Opens the database named by a URL: "sqlite:PATH" (or a plain path; "?synchronous=full" for the full
// durability) or "postgresql://..." (also "postgres://"). Creates and migrates the schema. Throws StoreError
// with a readable reason.
std::unique_ptr<Store> OpenStore(const std::string& url);

// The SQLite store on a file.
std::unique_ptr<Store> OpenSqliteStore(const std::string& path, bool fullSync);

// The PostgreSQL store for "postgresql://USER[:PASSWORD]@HOST[:PORT]/DATABASE[?PARAMS]". The parameters are
// libpq's, plus "pool_size=N" (the connections kept open for reads and the other changes, 8 unless given;
// the game's writes have one more connection of their own). Without a password in the URL,
// libpq takes it from PGPASSWORD or ~/.pgpass. Its messages never contain the password.
std::unique_ptr<Store> OpenPgStore(const std::string& url);

// The URL with its password, if any, replaced by "***" (for messages and logs).
std::string RedactedUrl(const std::string& url);

// E-mails are compared by this key: the address in ASCII lower case.
std::string EmailKey(const std::string& email);

// How both stores write a backup: refuses a target that is the live database file (or its -wal, -shm or
// -journal file), by any path or link (live may be empty: nothing to compare); lets `write` make the copy
// at a fresh temporary path beside the target; then makes it durable and renames it onto the target. On
// any failure the temporary files are removed and StoreError says why; the target is untouched.
void WriteBackup(const std::filesystem::path& target, const std::filesystem::path& live,
                 const std::function<void(const std::filesystem::path& temporary)>& write);

// A token's issue time as stored (the server's date form, UTC), and back; none when the text is not one.
std::string TokenTime(std::int64_t unixSeconds);
std::optional<std::int64_t> TokenUnixTime(const std::string& stored);

}  // namespace tavol_backend
