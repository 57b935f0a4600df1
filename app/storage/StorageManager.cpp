/*
 * Keeps the players' progress, costume items, robot and accounts in the local SQLite database and
 * passes changes on to the server. A local save goes through Keep, whose write stores the row with
 * its not-uploaded mark and then usually starts the upload; the answer comes back through Guard
 * and clears the mark or leaves it for a later synchronisation. A change the database refuses for
 * now waits in unsaved_, and meanwhile the getters answer from unsavedProgress_ and
 * unsavedPlayers_. Server data flows the other way, range-checked, and replaces or merges with the
 * local rows. Init must build databaseManager_ before the getters and account calls run.
 */
#include "app/storage/StorageManager.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace Tavol_Storage {
namespace {

using Tavol_Server::ServerResponse;
using Tavol_Utils::AppConnectionType;
using Tavol_Utils::DateTime;
using Tavol_Utils::Utils;

// Avatar parts run from 0 to 7, the keys of the uploader's CostumeMap; a category outside that
// range has no place on the avatar.
constexpr int kCostumeParts = 8;

// A superseded answer need not be an error, so it gets its own text here, and ErrorMessage() is
// read only for the others.
std::string ErrorMessageOf(const ServerResponse& response) {
  return response.superseded ? std::string("el servidor ya tenia datos mas recientes")
                             : response.ErrorMessage();
}

// What a change that may wait reads first, to show in its place meanwhile; nothing when the database cannot
// even be read (the change itself then reports why).
template <class Read>
auto ReadIfPossible(Read read) -> decltype(read()) {
  // The handler's nullopt must convert to what read() returns, so Read has to yield a
  // std::optional. The caller then sees a failed read exactly like a missing row.
  try {
    return read();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The ranges a value from the server may take; rows outside them are left out (and logged) so that a
// damaged answer can neither overflow a counter nor show a negative star.
constexpr int kMaxCurso = 99;
constexpr int kMaxArea = 99;
// Taken from DatabaseManager, so rows from the server and rows written by the database share one
// limit for stars and comodines.
constexpr int kMaxStars = DatabaseManager::kMaxStars;
constexpr int kMaxComodines = DatabaseManager::kMaxComodines;
constexpr int kMaxRobotScore = 1000000;

// The numbers arrive as the server sent them (64 bits wide, see JsonRead::Wide), so a value past 32 bits
// is refused here like any other out of range, never cut to a valid-looking one on the way.
bool ValidFromServer(const Tavol_Server::ProgressData& progress) {
  // Both ends of each range are included: curso 0 and 99 pass, -1 and 100 are refused. An empty
  // slotId refuses the row whatever its numbers are.
  const bool valid = progress.curso >= 0 && progress.curso <= kMaxCurso && progress.areaId >= 0 &&
                     progress.areaId <= kMaxArea && progress.numExercisesCompleted >= 0 &&
                     progress.numExercisesCompleted <= kMaxStars && progress.numComodines >= 0 &&
                     progress.numComodines <= kMaxComodines && !progress.slotId.empty();
  // The refusal is logged here, so callers just skip the row and go on storing the rest of the
  // answer.
  if (!valid) {
    engine::Log::Error(
        "[StorageManager] ERROR: Progreso del server fuera de rango; no se guarda: " + progress.slotId +
        " (curso " + std::to_string(progress.curso) + ", area " + std::to_string(progress.areaId) +
        ", estrellas " + std::to_string(progress.numExercisesCompleted) + ", comodines " +
        std::to_string(progress.numComodines) + ")");
  }
  return valid;
}

// Stores one checked row of the server's progress.
void SaveProgressFromServer(DatabaseManager& database, int idUser,
                            const Tavol_Server::ProgressData& progress) {
  // Call this only after ValidFromServer: that check bounds the 64-bit numbers, which is why the
  // casts to int cannot lose anything. Mark::Clear is used because a value that came from the
  // server does not have to be sent back to it.
  database.SaveProgress(idUser, static_cast<int>(progress.areaId), static_cast<int>(progress.curso),
                        progress.slotId, static_cast<int>(progress.numExercisesCompleted),
                        static_cast<int>(progress.numComodines), DatabaseManager::Mark::Clear);
}

// Category 7 is the last one accepted and 8 is refused. The item's date is not checked here.
bool ValidFromServer(const Tavol_Server::CostumesAvailablesData& item) {
  const bool valid = !item.idCostumeItem.empty() && item.category >= 0 && item.category < kCostumeParts;
  if (!valid) {
    engine::Log::Error("[StorageManager] ERROR: Item de disfraz del server no valido; no se guarda: " +
                       item.idCostumeItem);
  }
  return valid;
}

// Accepts 0 to 1000000, both included. What a refusal leads to is the caller's choice:
// UpdatePlayerDataAfterLogin stores 0 instead, while UpdatePlayerFromServerData leaves the robot
// as it is.
bool ValidRobotScoreFromServer(std::int64_t score) {
  const bool valid = score >= 0 && score <= kMaxRobotScore;
  if (!valid) {
    engine::Log::Error("[StorageManager] ERROR: Puntuacion del robot del server fuera de rango: " +
                       std::to_string(score));
  }
  return valid;
}

}  // namespace

// When RegisterInstance() refuses this object, nothing is started and no database is opened. With
// a defaultUserLoader, Init runs at the end of a task, so databaseManager_ may still be null when
// Awake returns; without one, Init has finished by then.
void StorageManager::Awake() {
  if (!RegisterInstance()) {
    return;
  }
  if (defaultUserLoader) {
    StartTask(LoadDefaultUserThenInit());
    return;
  }
  Init();
}

// The loader fills defaultUserInfo in place, and Init both tests its lists and hands it to
// DatabaseManager, so the load has to finish first. An empty result is reported but does not stop
// Init, because start-up waits for the manager to become loaded either way.
engine::Task StorageManager::LoadDefaultUserThenInit() {
  engine::Task load = defaultUserLoader(&defaultUserInfo);
  co_await load;
  if (defaultUserInfo.listDefaultUsers.empty()) {
    engine::Log::Error(
        "[StorageManager] ERROR: No hay jugadores por defecto; una BBDD nueva se crea sin jugadores.");
  }
  Init();
}

// The order matters: the last retry needs databaseManager_, then *alive_ turns false so that late
// answers are ignored, and only then the base class's OnDestroy runs.
void StorageManager::OnDestroy() {
  // A clean exit is the last chance for changes still waiting; what cannot be written even now is named.
  if (!unsaved_.empty() && databaseManager_) {
    // No BusyTimeoutScope is set here, so unlike RetryUnsavedChanges this attempt waits for
    // another program's lock up to the usual time-out.
    unsaved_.Retry();
    if (!unsaved_.empty()) {
      std::string lost;
      // Joins the names with commas: two waiting changes give "el progreso, el premio".
      for (const std::string& what : unsaved_.Waiting()) lost += (lost.empty() ? "" : ", ") + what;
      engine::Log::Error("[StorageManager] ERROR: Se cierra sin poder guardar: " + lost + " (" +
                         unsaved_.lastError() + ")");
      unsaved_.Clear();
    }
  }
  *alive_ = false;
  Singleton<StorageManager>::OnDestroy();
}

// With a holder attached, connectionType_ is neither read here nor written by SetConnectionType.
// Attaching a holder later therefore switches to the holder's own value; the type kept here is not
// copied over to it.
AppConnectionType StorageManager::GetConnectionType() const {
  return connectionHolder != nullptr ? connectionHolder->GetConnectionType() : connectionType_;
}

void StorageManager::SetConnectionType(AppConnectionType type) {
  if (connectionHolder != nullptr) {
    connectionHolder->SetConnectionType(type);
  } else {
    connectionType_ = type;
  }
}

// This speaks of the account, not of the network: a connected player can be offline. It decides
// whether a change is marked for upload, while IsOnline decides whether the upload can start at
// once.
bool StorageManager::IsConnected() const {
  const AppConnectionType type = GetConnectionType();
  return type == AppConnectionType::CONNECTED_TO_SCHOOL || type == AppConnectionType::REGISTERED_WITH_PARENTS;
}

bool StorageManager::IsOnline() const {
  return uploader != nullptr ? uploader->IsOnline() : offlineUploader_.IsOnline();
}

// OfflineUploader's calls drop their callback without ever firing it, so nothing that depends on
// an answer may go through here before IsOnline() has said yes. PrepareUpload and LogoutAtServer
// make that check.
IStorageUploader& StorageManager::Uploader() { return uploader != nullptr ? *uploader : offlineUploader_; }

// Wraps the callbacks handed to the uploader. The handlers capture `this`, and an answer may
// arrive after the manager has gone, so the wrapper holds only a weak reference to alive_ and
// tests it before the handler touches the object. Passing an unwrapped lambda to the uploader
// would lose that check.
IStorageUploader::Callback StorageManager::Guard(std::function<void(const ServerResponse&)> handler) {
  std::weak_ptr<bool> alive = alive_;
  return [alive, handler = std::move(handler)](const ServerResponse& response) {
    const auto live = alive.lock();
    // Two endings are covered: the lock fails once alive_ was freed together with the manager, and
    // *live is false when OnDestroy has run but the object still exists.
    if (!live || !*live) {
      return;
    }
    // A database that cannot be written when the answer arrives keeps the row's mark as it was.
    try {
      handler(response);
    } catch (const std::exception& e) {
      engine::Log::Error(
          std::string("[StorageManager] ERROR: No se ha podido guardar la respuesta del server: ") +
          e.what());
    }
  };
}

// Builds the key store, then the token protector on top of it, then the database manager that uses
// both the protector and the default players. Whatever fails while the database is created or read
// is logged, and the method still ends in SetLoaded(), so being loaded does not prove that the
// database works; databaseUsable_ tells that.
void StorageManager::Init() {
  engine::Log::Info("Soy el storageManager y estoy en init!!!");
  const std::filesystem::path folder = dataFolder.empty() ? world().platform().dataFolder() : dataFolder;
  // A copy is moved into the key store, so the public keyStoreOptions keep their values.
  engine::KeyStore::Options keyOptions = keyStoreOptions;
  keyStore_ = std::make_unique<engine::KeyStore>(std::move(keyOptions));
  tokenProtector_ = std::make_unique<TokenProtector>(*keyStore_);
  databaseManager_ = std::make_unique<DatabaseManager>(folder, defaultUserInfo, *tokenProtector_);

  // A database that cannot be created or read still lets start-up go on; the error line says why, and
  // later operations report the SQLite error to their callers.
  bool usable = false;
  try {
    // Both conditions are needed: an empty costume list blocks only a database that still has to
    // be built. When nothing needs building, CreateDatabase() is called even if the list could not
    // be read.
    if (defaultUserInfo.listCostumeItemsAvailablesFromStart.empty() && databaseManager_->NeedsBuilding()) {
      // Players without costume items cannot be shown; the next start, with the catalogue read, creates it.
      engine::Log::Error(
          "[StorageManager] ERROR: No se crea la BBDD: no se han podido leer los items de disfraz "
          "iniciales.");
    } else {
      usable = databaseManager_->CreateDatabase();
    }
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("[StorageManager] ERROR: No se ha podido crear la BBDD: ") + e.what());
  }
  // WriteTogether reads this flag and opens no transaction on a database that failed here.
  databaseUsable_ = usable;
  if (usable) {
    engine::Log::Info("He creado la BBDD!!!");
    try {
      // The repairs come before the account checks because restoring the default players also
      // signs the device out. Checked the other way round, the type would stay
      // REGISTERED_WITH_PARENTS although only default players are left.
      databaseManager_->RepairFromStartItems();
      RestoreDefaultPlayersWhenNoneExist();
      std::string email;
      if (IsAnyUserLogged(email)) {
        SetConnectionType(AppConnectionType::REGISTERED_WITH_PARENTS);
      }
      // Checked last, so a connected student wins when a signed-in parent account was found as
      // well. With neither found, the connection type stays as it was.
      if (IsAnyStudentConnected()) {
        SetConnectionType(AppConnectionType::CONNECTED_TO_SCHOOL);
      }
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("[StorageManager] ERROR: No se ha podido leer la BBDD: ") + e.what());
    }
  }
  SetLoaded();
  engine::Log::Info("StorageManager Inicializado!");
}

// Signing in or out empties the player tables and then refills them, one statement at a time. A run that
// ended between the two leaves no player at all; the next start then comes back signed out with the
// default players rather than with an empty player list.
void StorageManager::RestoreDefaultPlayersWhenNoneExist() {
  // Without presets there would be nothing to create after the delete, so the tables are then left
  // untouched.
  if (defaultUserInfo.listDefaultUsers.empty() || !databaseManager_->GetAllUserIds().empty()) {
    return;
  }
  engine::Log::Warning(
      "[StorageManager] ATENCION: No hay jugadores en la BBDD; se restauran los jugadores por defecto.");
  // The tables are emptied even though no player exists, since others can still hold rows, such as
  // the signed-in account, which must not stay beside the default players.
  databaseManager_->DeleteAllTablesData();
  databaseManager_->CreateDefaultUsers();
}

// Runs `work` exactly once, grouped in one transaction when that can be opened and write by write
// when it cannot. An exception thrown by `work` reaches the caller, and the transaction is then
// destroyed without a commit.
void StorageManager::WriteTogether(const std::function<void()>& work) {
  std::optional<DatabaseManager::Transaction> transaction;
  if (databaseUsable_ && databaseManager_) {
    try {
      transaction.emplace(*databaseManager_);
    } catch (const std::exception& e) {
      // Each write then commits by itself, as outside a batch.
      engine::Log::Warning(std::string("[StorageManager] ATENCION: No se pueden agrupar las escrituras: ") +
                           e.what());
    }
  }
  work();
  if (!transaction) {
    return;
  }
  // A failed commit is only logged. The method returns nothing, so a caller cannot tell from it
  // whether the batch was stored.
  try {
    transaction->Commit();
  } catch (const std::exception& e) {
    // Rolled back: the marks the answers would have cleared stay, so the rows are sent again later.
    engine::Log::Error(std::string("[StorageManager] ERROR: No se han podido guardar las escrituras: ") +
                       e.what());
  }
}

// ---------------------------------------------------------------------------------------------------
// Changes the database refused for now

bool StorageManager::Keep(std::string what, std::function<void()> write) {
  // The result is true only while the change waits in memory. False covers three cases: it was
  // written, it was refused for good, or there is no database. Callers therefore add what the
  // getters should show meanwhile only after a true.
  if (!databaseManager_) {
    engine::Log::Error("[StorageManager] ERROR: No se ha podido guardar " + what + ": no hay BBDD.");
    return false;
  }
  // Read before Save alters the queue. It tells the first refusal from later ones, so the error
  // below is logged once for a whole spell of waiting and not again for each change that joins the
  // queue.
  const bool wasWaiting = !unsaved_.empty();
  if (wasWaiting) {
    // Earlier changes already wait: the database is tried once without waiting for a lock, so a child
    // who keeps answering is not held 2 s at every answer.
    const DatabaseManager::BusyTimeoutScope noWait(*databaseManager_, 0);
    unsaved_.Save(what, std::move(write));
  } else {
    // The write may run now or much later, after the caller has returned, and more than once if it
    // is refused again. That is why callers capture their arguments by value and why a write must
    // be complete in itself.
    unsaved_.Save(what, std::move(write));
  }
  // An empty queue means that this change and those before it are settled. If others had been
  // waiting, listeners may hold old rows and are told; if not, only the note made just before this
  // attempt (see NoteUnsavedProgress) has to go.
  if (unsaved_.empty()) {
    if (wasWaiting) {
      OnUnsavedChangesWritten();
    } else {
      ForgetUnsavedReads();
    }
    return false;
  }
  if (!wasWaiting) {
    engine::Log::Error("[StorageManager] ERROR: No se ha podido guardar " + what +
                       "; se guarda en memoria y se reintentara: " + unsaved_.lastError());
  }
  // One task serves the whole queue. Without the flag every refused change would start a retry
  // loop of its own.
  if (!retryRunning_) {
    retryRunning_ = true;
    StartTask(RetryUnsavedLater());
  }
  return true;
}

bool StorageManager::RetryUnsavedChanges() {
  if (unsaved_.empty()) return true;
  {
    // A file that was read-only is opened afresh: the idle connection keeps the mode it was opened with.
    if (unsaved_.lastErrorCode() == SQLITE_READONLY) databaseManager_->ReopenIdleConnection();
    // The zero wait applies to the retry alone: the scope closes before OnUnsavedChangesWritten,
    // so listeners that read the database from the event do so with the usual time-out.
    const DatabaseManager::BusyTimeoutScope noWait(*databaseManager_, 0);
    unsaved_.Retry();
  }
  if (!unsaved_.empty()) return false;
  OnUnsavedChangesWritten();
  return true;
}

void StorageManager::OnUnsavedChangesWritten() {
  // Cleared before the event is raised, so that listeners reading through the getters get the rows
  // just written and not the copies held in memory.
  ForgetUnsavedReads();
  engine::Log::Info("[StorageManager] Se han guardado los cambios pendientes.");
  // What the managers read before (the robot's score, the player's items) may have been the old rows.
  eventOnUserDataChangedAtBBDD.Invoke();
}

engine::Task StorageManager::RetryUnsavedLater() {
  // Waits first, because Keep starts this task right after a refused attempt. Keep may also empty
  // the queue during the wait; RetryUnsavedChanges then returns at once and the loop ends.
  while (!unsaved_.empty()) {
    co_await engine::WaitForSeconds(kRetryUnsavedSeconds);
    RetryUnsavedChanges();
  }
  // Reset only after the loop has ended, so that the next refused change can start a new task.
  retryRunning_ = false;
}

// Answers false when there is no storage manager at all. With one, a waiting change of another
// kind counts too, since later progress would have to queue behind it.
bool ProgressCannotBeSaved() {
  const StorageManager* storage = StorageManager::Instance();
  return storage != nullptr && storage->HasUnsavedChanges();
}

// Called before Keep, so the slot already reads as played when the write is refused. A second note
// for the same slot replaces the first: with 3 stars waiting and 5 played later, the slot reads 5.
void StorageManager::NoteUnsavedProgress(SlotKey key, RecordSlotProgress progress) {
  // Dropped again as soon as nothing waits (see Keep).
  unsavedProgress_[std::move(key)] = progress;
}

// Drops the notes of all players at once, which is right only when the queue is empty. Called
// earlier, it would make the getters fall back to old rows while newer changes still wait.
void StorageManager::ForgetUnsavedReads() {
  unsavedProgress_.clear();
  unsavedPlayers_.clear();
}

// The pointer leads into unsavedPlayers_ and dies when the entries are cleared, so it must not be
// kept across a call that can reach Keep or a retry.
const StorageManager::UnsavedPlayer* StorageManager::UnsavedPlayerFor(int idUser) const {
  const auto found = unsavedPlayers_.find(idUser);
  return found != unsavedPlayers_.end() ? &found->second : nullptr;
}

// Lays the player's waiting edit over the row just read. A player with no stored row stays absent:
// a waiting edit alone never makes one appear.
std::optional<RecordUser> StorageManager::Shown(std::optional<RecordUser> stored) const {
  if (!stored) return stored;
  const UnsavedPlayer* waiting = UnsavedPlayerFor(stored->id);
  if (waiting == nullptr || !waiting->info) return stored;
  RecordUser shown = *waiting->info;
  // What the player's edits do not touch is read as stored.
  shown.idUserAtServer = stored->idUserAtServer;
  shown.connectedToSchool = stored->connectedToSchool;
  shown.dateLastUpdate = stored->dateLastUpdate;
  shown.listCostumeItemsAvailables = stored->listCostumeItemsAvailables;
  return shown;
}

// ---------------------------------------------------------------------------------------------------
// Upload batches

StorageManager::UploadBatch::UploadBatch(StorageManager& storage) : storage_(storage) {
  // Batches can nest. The depth counts the open ones, and the reads kept in batchReads_ outlive an
  // inner batch: going from 2 to 1 keeps them, going from 1 to 0 clears them.
  ++storage_.uploadBatchDepth_;
}

StorageManager::UploadBatch::~UploadBatch() {
  if (--storage_.uploadBatchDepth_ == 0) {
    storage_.batchReads_.clear();
  }
}

// The member pointer names the PlayerReads field that holds this value, and the lambda is the
// database read behind it. RobotFor and LastUpdateTextFor follow the same pattern with their own
// fields.
std::string StorageManager::ServerIdFor(int idUser) {
  return BatchedRead(idUser, &PlayerReads::serverId,
                     [&] { return databaseManager_->GetIdStudentForUser(idUser); });
}

std::optional<RecordRobot> StorageManager::RobotFor(int idUser) {
  return BatchedRead(idUser, &PlayerReads::robot, [&] { return databaseManager_->GetRobotData(idUser); });
}

std::string StorageManager::LastUpdateTextFor(int idUser) {
  return BatchedRead(idUser, &PlayerReads::lastUpdate,
                     [&] { return databaseManager_->GetLastUpdateForUser(idUser); });
}

// ---------------------------------------------------------------------------------------------------
// Reads

std::vector<RecordExercise> StorageManager::GetExercisesSavedForSlot(int idUser, int area, int curso,
                                                                     const std::string& slotId) {
  // A reset that waits has already taken the player's answers away.
  if (const UnsavedPlayer* waiting = UnsavedPlayerFor(idUser); waiting != nullptr && waiting->reset) {
    return {};
  }
  return databaseManager_->GetExercises(idUser, area, curso, slotId);
}

// Three sources are asked in a fixed order: the noted slot, then a waiting reset, then the
// database. A slot played after the reset is thus found by the first check, while the player's
// other slots read as never played. Asking about the reset first would hide that new progress.
std::optional<RecordSlotProgress> StorageManager::GetProgressForSlot(int idUser, int area, int curso,
                                                                     const std::string& slotId) {
  // A slot whose progress is still waiting to be written reads as it was played.
  if (auto kept = unsavedProgress_.find(SlotKey{idUser, area, curso, slotId});
      kept != unsavedProgress_.end()) {
    return kept->second;
  }
  if (const UnsavedPlayer* waiting = UnsavedPlayerFor(idUser); waiting != nullptr && waiting->reset) {
    return std::nullopt;
  }
  return databaseManager_->GetProgress(idUser, area, curso, slotId);
}

std::optional<RecordUser> StorageManager::GetCurrentUserInfo() {
  return Shown(databaseManager_->GetCurrentUserInfo());
}

std::optional<RecordUser> StorageManager::GetUserInfo(int userId) {
  return Shown(databaseManager_->GetUserInfo(userId));
}

std::vector<RecordUser> StorageManager::GetAllUsersInfo() {
  std::vector<RecordUser> users = databaseManager_->GetAllUsersInfo();
  // Shown returns nothing only when it is given nothing, so the result can be dereferenced here.
  // Each player is moved out and the merged record is put back in the same place, which keeps the
  // list's order.
  for (RecordUser& user : users) user = *Shown(std::move(user));
  return users;
}

std::vector<std::string> StorageManager::GetAllCostumesIdsAvailablesForUser(int idUser) {
  const UnsavedPlayer* waiting = UnsavedPlayerFor(idUser);
  if (waiting == nullptr) return databaseManager_->GetAvailableCostumeIdsForUser(idUser);
  std::vector<std::string> ids;
  // A waiting reset makes the stored items obsolete, so the list starts from the catalogue's
  // initial ones. Any wonItems found next to it were won after the reset, because the reset begins
  // a fresh UnsavedPlayer.
  if (waiting->reset) {
    for (const DefaultCostumeItem& item : defaultUserInfo.listCostumeItemsAvailablesFromStart) {
      ids.push_back(item.id);
    }
  } else {
    ids = databaseManager_->GetAvailableCostumeIdsForUser(idUser);
  }
  for (const std::string& won : waiting->wonItems) {
    // Avoids listing an item twice when it is already owned or was won again: stored [a, b] with
    // won [b, c] gives [a, b, c].
    if (std::find(ids.begin(), ids.end(), won) == ids.end()) ids.push_back(won);
  }
  return ids;
}

// waiting->robot has two levels. Unset, no robot change waits and the database is asked; set but
// holding nothing, the player reads as having no robot, which is what a waiting reset leaves.
std::optional<RecordRobot> StorageManager::GetRobotData(int idUser) {
  if (const UnsavedPlayer* waiting = UnsavedPlayerFor(idUser); waiting != nullptr && waiting->robot) {
    return *waiting->robot;
  }
  return databaseManager_->GetRobotData(idUser);
}

int StorageManager::GetIdForCurrentUser() { return databaseManager_->GetIdUserForCurrentUser(); }

std::string StorageManager::GetIdUserAtServerForIdUser(int idUser) {
  return databaseManager_->GetIdStudentForUser(idUser);
}

std::string StorageManager::GetIdUserAtServerForCurrentUser() {
  return databaseManager_->GetIdStudentForUser(databaseManager_->GetIdUserForCurrentUser());
}

DateTime StorageManager::GetDateLastUpdateForUser(int idUser) {
  return Utils::GetDateFromString(LastUpdateTextFor(idUser));
}

// The map always carries all eight parts, with an empty text where nothing is worn, so the
// receiver sees an uncovered part as empty and not as missing.
StorageManager::CostumeMap StorageManager::BuildCostumeMap(const std::vector<std::string>& listIds) {
  CostumeMap map;
  for (int part = 0; part < kCostumeParts; ++part) {
    map[part] = std::string();
  }
  // When two ids share a category the later one wins: [A, B], both of category 2, leave B in
  // map[2]. An id whose category is outside 0 to 7 is left out.
  for (const std::string& id : listIds) {
    const int category = databaseManager_->GetCategoryForCostumeItem(id);
    if (category >= 0 && category < kCostumeParts) {
      map[category] = id;
    }
  }
  return map;
}

// A player who does not exist gives a map of eight empty parts. Going through GetUserInfo makes a
// waiting edit count as well.
StorageManager::CostumeMap StorageManager::GetAvatarItemsEquippedForUser(int idUser) {
  const auto user = GetUserInfo(idUser);
  return BuildCostumeMap(user ? user->listCostumeItemsEquipped : std::vector<std::string>{});
}

// `email` is overwritten in either case, with an empty text when nobody is signed in.
bool StorageManager::IsAnyUserLogged(std::string& email) {
  const auto logged = databaseManager_->GetLoggedUser();
  email = logged ? logged->email : std::string();
  return logged.has_value();
}

std::string StorageManager::GetCurrentLoggedUserId() {
  const auto logged = databaseManager_->GetLoggedUser();
  return logged ? logged->idUser : std::string();
}

// Looks only at the current player. Reading the database directly is enough here, because waiting
// edits do not change connectedToSchool.
bool StorageManager::IsAnyStudentConnected() {
  const auto current = databaseManager_->GetCurrentUserInfo();
  return current && current->connectedToSchool;
}

// ---------------------------------------------------------------------------------------------------
// Local changes

// While an account is connected a change is stored together with its not-uploaded mark and the player's
// new last update date, in one transaction, before anything is sent; only the server's confirmation of the
// row's current values clears the mark. A run that ends while the answer is on the way leaves the row
// marked, and the next synchronisation sends it.

DateTime StorageManager::WriteProgress(int idUser, int area, int curso, const std::string& slotId,
                                       int numExercisesCompleted, int numComodines) {
  // Without an account the row gets no new mark and the last update date does not move. The
  // minimum date that is returned then stands for no date; SaveProgressForSlot tests the
  // connection again before it uses it.
  if (!IsConnected()) {
    databaseManager_->SaveProgress(idUser, area, curso, slotId, numExercisesCompleted, numComodines,
                                   DatabaseManager::Mark::Keep);
    return Utils::GetDateMinValue();
  }
  // Read once and returned, so the upload carries the very date that was stored. As this runs
  // inside the kept write, a change that waited in memory is dated when it finally reaches the
  // database, not when it was played.
  const DateTime now = Utils::GetServerDate();
  DatabaseManager::Transaction transaction(*databaseManager_);
  databaseManager_->SaveProgress(idUser, area, curso, slotId, numExercisesCompleted, numComodines,
                                 DatabaseManager::Mark::Pending);
  databaseManager_->SaveLastUpdateDateForUser(idUser, Utils::GetDateAsString(now));
  transaction.Commit();
  return now;
}

// The upload is part of the kept write: a change that has to wait is sent only once it is stored,
// and a WriteProgress that throws skips the upload.
void StorageManager::SaveProgressForSlot(int idUser, int area, int curso, const std::string& slotId,
                                         int numExercisesCompleted, int numComodines) {
  NoteUnsavedProgress({idUser, area, curso, slotId}, {numExercisesCompleted, numComodines});
  Keep("el progreso", [=, this] {
    const DateTime date = WriteProgress(idUser, area, curso, slotId, numExercisesCompleted, numComodines);
    if (IsConnected()) {
      UploadProgressForSlotToServer(idUser, area, curso, slotId, numExercisesCompleted, numComodines, date);
    }
  });
}

// Stores and marks like SaveProgressForSlot but sends nothing; while an account is connected, the
// marked row is left for a later synchronisation. The date from WriteProgress is therefore not
// used.
void StorageManager::KeepProgressForSlot(int idUser, int area, int curso, const std::string& slotId,
                                         int numExercisesCompleted, int numComodines) {
  NoteUnsavedProgress({idUser, area, curso, slotId}, {numExercisesCompleted, numComodines});
  Keep("el progreso",
       [=, this] { WriteProgress(idUser, area, curso, slotId, numExercisesCompleted, numComodines); });
}

// An answered card is only stored: nothing here marks it for the server or moves the player's last
// update date.
void StorageManager::SaveExerciseResult(int idUser, int area, int curso, const std::string& slotId,
                                        const std::string& idExercise, bool successful) {
  Keep("el resultado de la ficha",
       [=, this] { databaseManager_->SaveExercise(idUser, area, curso, slotId, idExercise, successful); });
}

void StorageManager::SaveUserInfo(int idUser, const std::string& name, const std::string& surname,
                                  bool leftHanded, const std::vector<std::string>& listCostumes) {
  // Read before the change is tried: the player as shown so far, which the edit then changes.
  const std::optional<RecordUser> before = ReadIfPossible([&] { return GetUserInfo(idUser); });
  const bool waits = Keep("los datos del jugador",
                          [=, this] { WriteUserInfo(idUser, name, surname, leftHanded, listCostumes); });
  // When the earlier player could not be read there is nothing to lay the edit over. The edit
  // still waits in the queue, but it is not shown until it is written.
  if (!waits || !before) return;
  RecordUser shown = *before;
  shown.name = name;
  shown.surname = surname;
  shown.leftHanded = leftHanded;
  // An empty list leaves the worn items as they are (as the database's write does).
  if (!listCostumes.empty()) {
    // Empty ids are skipped, so ["a", "", "b"] is shown as [a, b].
    shown.listCostumeItemsEquipped.clear();
    for (const std::string& id : listCostumes) {
      if (!id.empty()) shown.listCostumeItemsEquipped.push_back(id);
    }
  }
  // `before` came from GetUserInfo, which already includes an earlier waiting edit, so a second
  // edit builds on the first. Only the info part of the entry is replaced; waiting won items and
  // the robot stay.
  unsavedPlayers_[idUser].info = std::move(shown);
}

// The upload starts after the transaction's block has closed. If a statement or the commit throws,
// nothing is sent and Keep decides whether the whole write is tried again.
void StorageManager::WriteUserInfo(int idUser, const std::string& name, const std::string& surname,
                                   bool leftHanded, const std::vector<std::string>& listCostumes) {
  if (!IsConnected()) {
    databaseManager_->SaveUserInfo(idUser, name, surname, leftHanded, listCostumes);
    return;
  }
  const DateTime now = Utils::GetServerDate();
  {
    DatabaseManager::Transaction transaction(*databaseManager_);
    databaseManager_->SaveUserInfo(idUser, name, surname, leftHanded, listCostumes);
    // The flag tells whether the server has the data: false sets the not-uploaded mark and true
    // clears it. The other Set...NotUploaded calls in this class read the same way.
    databaseManager_->SetUserInfoNotUploaded(idUser, false);
    databaseManager_->SaveLastUpdateDateForUser(idUser, Utils::GetDateAsString(now));
    transaction.Commit();
  }
  UploadUserInfoToServer(idUser, name, surname, leftHanded, listCostumes, now);
}

// The item is noted only when the write has to wait; otherwise the stored row already shows it.
// The event is not raised here.
void StorageManager::SaveNewCostume(int idUser, const std::string& idCostumeItem, int categoriaAvatarItem) {
  if (Keep("el premio", [=, this] { WriteNewCostume(idUser, idCostumeItem, categoriaAvatarItem); })) {
    unsavedPlayers_[idUser].wonItems.push_back(idCostumeItem);
  }
}

void StorageManager::WriteNewCostume(int idUser, const std::string& idCostumeItem, int categoriaAvatarItem) {
  // Won on the child's day (the device's date); the change is stamped in the server's time.
  const DateTime now = Utils::GetCurrentDate();
  const DateTime stamp = Utils::GetServerDate();
  if (!IsConnected()) {
    databaseManager_->SaveNewCostumeItemForUser(idUser, idCostumeItem, categoriaAvatarItem,
                                                Utils::GetDateAsString(now), DatabaseManager::Mark::Keep);
    return;
  }
  {
    DatabaseManager::Transaction transaction(*databaseManager_);
    databaseManager_->SaveNewCostumeItemForUser(idUser, idCostumeItem, categoriaAvatarItem,
                                                Utils::GetDateAsString(now), DatabaseManager::Mark::Pending);
    databaseManager_->SaveLastUpdateDateForUser(idUser, Utils::GetDateAsString(stamp));
    transaction.Commit();
  }
  // Sends the same two dates that were stored: `now` as the day the item was won and `stamp` as
  // the time of the change.
  UploadNewCostumeItemToServer(idUser, idCostumeItem, categoriaAvatarItem, now, stamp);
}

void StorageManager::SaveRobotSession(int userId, int curso, int numExercisesCompletedWithSuccess,
                                      const std::string& idSlotRefuerzo, int score,
                                      const std::vector<std::string>& listSlotsWithFails) {
  // Read before the attempt, as the base for what is shown if it waits. An absent robot and an
  // unreadable one both give nothing, and value_or below then starts from an empty record.
  const std::optional<RecordRobot> before = ReadIfPossible([&] { return GetRobotData(userId); });
  const bool waits = Keep("la sesion del robot", [=, this] {
    WriteRobotSession(userId, curso, numExercisesCompletedWithSuccess, idSlotRefuerzo, score,
                      listSlotsWithFails);
  });
  if (!waits) return;
  // The robot as the session leaves it (its id is given when the row is written).
  RecordRobot shown = before.value_or(RecordRobot{});
  shown.idUser = userId;
  shown.score = score;
  shown.dateLastSession = Utils::GetCurrentDate();
  shown.dateLastScoreCheck = Utils::GetDateMinValue();
  // Only the robot part of the entry is replaced, so a waiting name edit, won items or a reset of
  // the same player stay in force.
  unsavedPlayers_[userId].robot = shown;
}

void StorageManager::WriteRobotSession(int userId, int curso, int numExercisesCompletedWithSuccess,
                                       const std::string& idSlotRefuerzo, int score,
                                       const std::vector<std::string>& listSlotsWithFails) {
  // The session's own date is the device's (the robot's daily rules count in the child's days); the
  // change is stamped in the server's time.
  const DateTime now = Utils::GetCurrentDate();
  const DateTime stamp = Utils::GetServerDate();
  if (!IsConnected()) {
    databaseManager_->SaveRobotSession(userId, now, curso, numExercisesCompletedWithSuccess, idSlotRefuerzo,
                                       score, listSlotsWithFails, DatabaseManager::Mark::Keep);
    return;
  }
  {
    DatabaseManager::Transaction transaction(*databaseManager_);
    databaseManager_->SaveRobotSession(userId, now, curso, numExercisesCompletedWithSuccess, idSlotRefuerzo,
                                       score, listSlotsWithFails, DatabaseManager::Mark::Pending);
    databaseManager_->SaveLastUpdateDateForUser(userId, Utils::GetDateAsString(stamp));
    transaction.Commit();
  }
  // Must follow the commit: UploadRobotSessionToServer finds the session's id through the player's
  // robot row, which the write above has just updated.
  UploadRobotSessionToServer(userId, curso, numExercisesCompletedWithSuccess, idSlotRefuerzo, score,
                             listSlotsWithFails, now, stamp);
}

// The player's data is read first because the copy shown during a wait keeps what a reset does not
// touch, such as the id. The reset joins the same queue as the other changes, so saves made before
// it are written before it and cannot bring old progress back.
void StorageManager::ResetUserDataToDefaults(int idUser) {
  const std::optional<RecordUser> before = ReadIfPossible([&] { return GetUserInfo(idUser); });
  const bool waits = Keep("el reinicio del jugador", [=, this] { WriteReset(idUser); });
  if (waits) {
    // Until it is written the player reads as reset: the default name and items, nothing played or won.
    for (auto slot = unsavedProgress_.begin(); slot != unsavedProgress_.end();) {
      // Erasing hands back the next element, so the loop never steps on from an erased one. Only
      // this player's slots go; the others keep their notes.
      slot = slot->first.idUser == idUser ? unsavedProgress_.erase(slot) : std::next(slot);
    }
    UnsavedPlayer& shown = unsavedPlayers_[idUser];
    // A fresh entry throws away the edits, won items and robot noted before the reset. Changes
    // made afterwards add to this one, in the same order in which they will be written.
    shown = UnsavedPlayer{};
    shown.reset = true;
    shown.robot.emplace();  // no robot
    if (before) {
      RecordUser info = *before;
      const auto& defaults = defaultUserInfo.listDefaultUsers;
      // Player ids count from 1 and the presets from 0, so player 3 takes defaults[2]. An id of 0
      // or beyond the list keeps its name and worn items, though its progress still reads as
      // reset.
      if (idUser >= 1 && static_cast<std::size_t>(idUser) <= defaults.size()) {
        const DefaultUserInfo& preset = defaults[static_cast<std::size_t>(idUser) - 1];
        // A preset without a name leaves both name and surname as they were. The worn items are
        // taken from the preset in either case.
        if (!preset.userName.empty()) {
          info.name = preset.userName;
          info.surname.clear();
        }
        info.listCostumeItemsEquipped = preset.listCostumeItemsEquiped;
      }
      shown.info = std::move(info);
    }
  }
  // Raised either way: the screens read the player as reset.
  if (idUser == databaseManager_->GetIdUserForCurrentUser()) {
    eventOnUserDataChangedAtBBDD.Invoke();
  }
}

void StorageManager::WriteReset(int idUser) {
  // Read once, so that marking the row and sending it follow the same answer. Without an account
  // the reset stays on the device, unmarked and unsent.
  const bool connected = IsConnected();
  const DateTime now = Utils::GetServerDate();
  {
    DatabaseManager::Transaction transaction(*databaseManager_);
    databaseManager_->ResetUserDataToDefaults(idUser);
    if (connected) {
      databaseManager_->SetUserInfoNotUploaded(idUser, false);
      databaseManager_->SaveLastUpdateDateForUser(idUser, Utils::GetDateAsString(now));
    }
    transaction.Commit();
  }
  if (connected) {
    // Comes after the commit because ResetUserDataAtServer takes the values to send by reading the
    // player back from the database.
    ResetUserDataAtServer(idUser, now);
  }
}

// The daily penalty lowers the stored score at start-up, before the synchronisation has compared this
// device's data with the server's. So the score is only stored and marked here, without moving the
// player's last update date: the synchronisation's download step takes the server's data when it is newer
// (dropping the mark), and otherwise its upload step sends the marked score.
void StorageManager::UpdateRobotScore(int userId, int score) {
  const std::optional<RecordRobot> before = ReadIfPossible([&] { return GetRobotData(userId); });
  const bool waits = Keep("la puntuacion del robot", [=, this] {
    DatabaseManager::Transaction transaction(*databaseManager_);
    // The connection is tested when the write runs, not when the change was asked for, so a score
    // that waited is marked according to the account in place by then. Nothing is uploaded from
    // here.
    databaseManager_->UpdateRobotScoreForUser(
        userId, score, IsConnected() ? DatabaseManager::Mark::Pending : DatabaseManager::Mark::Keep);
    databaseManager_->UpdateLastUpdateWithCurrentDate();
    transaction.Commit();
  });
  // The write changes an existing robot only.
  if (waits && before) {
    // Without an earlier robot nothing is noted, so a waiting score cannot make one appear that
    // the database would not have.
    RecordRobot shown = *before;
    shown.score = score;
    shown.dateLastScoreCheck = Utils::GetCurrentDate();
    unsavedPlayers_[userId].robot = shown;
  }
}

// Clears the mark only while the stored player still equals what was sent. If the player was
// renamed while the answer was on its way, the names differ, the mark stays and the new name is
// still due to be sent.
void StorageManager::ClearUserInfoMarkIfUnchanged(int idUser, const std::string& name,
                                                  const std::string& surname, bool leftHanded,
                                                  const std::vector<std::string>& listCostumes) {
  const auto user = databaseManager_->GetUserInfo(idUser);
  if (!user || user->name != name || user->surname != surname || user->leftHanded != leftHanded) {
    return;
  }
  // An empty list means the worn items were not part of the change, so they are not compared.
  if (!listCostumes.empty()) {
    std::vector<std::string> sent = listCostumes;
    std::vector<std::string> stored = databaseManager_->GetEquippedCostumeIds(idUser);
    // Order, empty ids and repeats must not count as differences: a sent ["b", "", "a", "b"]
    // becomes [a, b] and matches a stored [b, a]. The sort has to come before unique, which
    // removes only neighbouring repeats.
    std::sort(sent.begin(), sent.end());
    sent.erase(std::remove(sent.begin(), sent.end(), std::string()), sent.end());
    sent.erase(std::unique(sent.begin(), sent.end()), sent.end());
    std::sort(stored.begin(), stored.end());
    if (sent != stored) {
      return;
    }
  }
  databaseManager_->SetUserInfoNotUploaded(idUser, true);
}

// Written directly and not through Keep: an error from the database goes to the caller, and the
// event is then not raised.
void StorageManager::ChangeCurrentUser(int idUser) {
  databaseManager_->UpdateCurrentUser(idUser);
  eventOnUserDataChangedAtBBDD.Invoke();
}

// Uses the device's date, because the robot's daily rules count in the child's days. Like
// ChangeCurrentUser it does not queue, so a refusal reaches the caller.
void StorageManager::UpdateRobotLastScoreCheckForUser(int userId) {
  databaseManager_->UpdateRobotLastScoreCheckForUser(userId, Utils::GetCurrentDate());
}

// ---------------------------------------------------------------------------------------------------
// Uploads

namespace {

void LogMissingServerId(int idUser) {
  engine::Log::Error("[StorageManager] ERROR: No se ha recuperado el id de alumno para el usuario: " +
                     std::to_string(idUser));
}

}  // namespace

// The gate that the uploads of player data pass. A player without a server id is only logged, and
// markNotUploaded is not called; when offline, the row is marked so that a later synchronisation
// sends it. Only a returned id allows the caller to send.
std::optional<std::string> StorageManager::PrepareUpload(int idUser,
                                                         const std::function<void()>& markNotUploaded) {
  std::string serverId = ServerIdFor(idUser);
  if (serverId.empty()) {
    LogMissingServerId(idUser);
    return std::nullopt;
  }
  if (!IsOnline()) {
    markNotUploaded();
    return std::nullopt;
  }
  return serverId;
}

void StorageManager::UploadProgressForSlotToServer(int idUser, int area, int curso, const std::string& slotId,
                                                   int numExercisesCompleted, int numComodines,
                                                   DateTime dateUpdate) {
  const auto serverId = PrepareUpload(
      idUser, [&] { databaseManager_->SetProgressNotUploaded(idUser, area, curso, slotId, false); });
  if (!serverId) {
    return;
  }
  // One upload of a row at a time: two in flight could arrive in either order, and with the same date (to
  // the second) the older value could be applied last. A newer value waits for the answer and replaces
  // any that waited before it.
  const SlotKey key{idUser, area, curso, slotId};
  // A steady clock, so changing the device's time neither shortens nor stretches the wait for an
  // answer.
  const auto now = std::chrono::steady_clock::now();
  if (auto flying = progressInFlight_.find(key);
      flying != progressInFlight_.end() && now - flying->second.sentAt < kUploadGiveUp) {
    // Overwriting the waiting value skips the ones in between: with 3 stars on the way, saving 4
    // and then 5 sends only 5 after the answer. Once kUploadGiveUp has passed, the old upload no
    // longer holds back new ones.
    flying->second.next = WaitingProgress{numExercisesCompleted, numComodines, dateUpdate};
    return;
  }
  // Replaces an entry that was given up as a whole, including any value that waited behind it.
  progressInFlight_[key] = ProgressInFlight{now, std::nullopt};
  engine::Log::Warning(
      "ATENCION: Estamos enviando la puntuacion del robot con el progreso del slot. No se si tiene sentido.");
  const auto robot = RobotFor(idUser);
  // A player with no robot yet sends a score of 0.
  const int robotScore = robot ? robot->score : 0;
  Uploader().SaveProgress(
      *serverId, robotScore, numExercisesCompleted, slotId, curso, numComodines,
      Utils::GetDateAsString(dateUpdate),
      Guard([this, key, numExercisesCompleted, numComodines](const ServerResponse& response) {
        std::optional<WaitingProgress> next;
        // The entry is removed before the follow-up below. If it were still there, the next
        // UploadProgressForSlotToServer would take the slot as busy and only park its value again.
        if (auto flying = progressInFlight_.find(key); flying != progressInFlight_.end()) {
          next = flying->second.next;
          progressInFlight_.erase(flying);
        }
        // A superseded answer counts as not stored, even without an error: the mark stays, so a
        // later synchronisation can compare both sides.
        if (response.HasErrors() || response.superseded) {
          engine::Log::Warning(
              "[StorageManager] ERROR: No se ha podido enviar la info de progreso al server: " +
              ErrorMessageOf(response));
          databaseManager_->SetProgressNotUploaded(key.idUser, key.area, key.curso, key.slotId, false);
        } else {
          // Compares the row with the numbers that were sent. If 3 stars were sent and the row
          // holds 4 by now, the mark stays and the 4 is still due.
          databaseManager_->ClearProgressMarkIfUnchanged(key.idUser, key.area, key.curso, key.slotId,
                                                         numExercisesCompleted, numComodines);
        }
        // The waiting value is sent after a failure as well as after a success, with the date of
        // its own change. It passes PrepareUpload again, so if the device has gone offline it is
        // marked instead.
        if (next) {
          UploadProgressForSlotToServer(key.idUser, key.area, key.curso, key.slotId,
                                        next->numExercisesCompleted, next->numComodines, next->date);
        }
      }));
}

void StorageManager::UploadUserInfoToServer(int idUser, const std::string& name, const std::string& surname,
                                            bool leftHanded,
                                            const std::vector<std::string>& listIdsCostumeItems,
                                            DateTime dateUpdate) {
  const auto serverId =
      PrepareUpload(idUser, [&] { databaseManager_->SetUserInfoNotUploaded(idUser, false); });
  if (!serverId) {
    return;
  }
  Uploader().SavePlayerInfo(
      *serverId, name, surname, leftHanded, BuildCostumeMap(listIdsCostumeItems),
      Utils::GetDateAsString(dateUpdate),
      Guard([this, idUser, name, surname, leftHanded, listIdsCostumeItems](const ServerResponse& response) {
        if (response.HasErrors() || response.superseded) {
          engine::Log::Warning(
              "[StorageManager] ERROR: No se ha podido guardar el avataritem conseguido en el "
              "server: " +
              ErrorMessageOf(response));
          // Sets the mark again even where WriteUserInfo has already set it, so the player stays
          // due for sending whoever started this upload.
          databaseManager_->SetUserInfoNotUploaded(idUser, false);
          return;
        }
        // Checked against the values captured when the request left, since the player may have
        // been edited while the answer was on its way.
        ClearUserInfoMarkIfUnchanged(idUser, name, surname, leftHanded, listIdsCostumeItems);
      }));
}

void StorageManager::UploadNewCostumeItemToServer(int idUser, const std::string& idAvatar, int category,
                                                  DateTime dateWhenAvailable, DateTime dateUpdate) {
  const auto serverId =
      PrepareUpload(idUser, [&] { databaseManager_->SetCostumeItemNotUploaded(idUser, idAvatar, false); });
  if (!serverId) {
    return;
  }
  Uploader().SaveCostumeItemAvailableForUser(
      *serverId, idAvatar, category, Utils::GetDateAsString(dateWhenAvailable),
      Utils::GetDateAsString(dateUpdate), Guard([this, idUser, idAvatar](const ServerResponse& response) {
        if (response.HasErrors()) {
          engine::Log::Warning(
              "[StorageManager] ERROR: No se ha podido guardar el avataritem conseguido en el server: " +
              ErrorMessageOf(response));
        }
        // The item's mark follows the answer directly, with no check for later edits as names and
        // progress have. A plain success clears it; an error or a superseded answer keeps it, the
        // latter without a log line.
        databaseManager_->SetCostumeItemNotUploaded(idUser, idAvatar,
                                                    !response.HasErrors() && !response.superseded);
      }));
}

void StorageManager::UploadRobotSessionToServer(int userId, int /*curso*/,
                                                int numExercisesCompletedWithSuccess,
                                                const std::string& /*idSlotRefuerzo*/, int score,
                                                const std::vector<std::string>& listSlotsWithFails,
                                                DateTime /*dateSession*/, DateTime dateUpdate) {
  // Read before PrepareUpload because the mark belongs to a session id, not to the player. The id
  // is also captured for the answer: a session played meanwhile has an id of its own and keeps its
  // mark. Curso, idSlotRefuerzo and the session's date are not sent, as the uploader's call does
  // not take them.
  const auto robot = RobotFor(userId);
  const int idLastSession = robot ? robot->idLastSession : 0;
  const auto serverId =
      PrepareUpload(userId, [&] { databaseManager_->SetRobotSessionNotUploaded(idLastSession, false); });
  if (!serverId) {
    return;
  }
  Uploader().SaveRobotSession(*serverId, score, numExercisesCompletedWithSuccess, listSlotsWithFails,
                              Utils::GetDateAsString(dateUpdate),
                              Guard([this, idLastSession](const ServerResponse& response) {
                                databaseManager_->SetRobotSessionNotUploaded(
                                    idLastSession, !response.HasErrors() && !response.superseded);
                              }));
}

void StorageManager::UploadRobotScoreToServer(int idUser, int robotScore, DateTime dateUpdate) {
  const auto serverId =
      PrepareUpload(idUser, [&] { databaseManager_->SetRobotScoreNotUploaded(idUser, false); });
  if (!serverId) {
    return;
  }
  Uploader().UpdateRobotScore(*serverId, robotScore, Utils::GetDateAsString(dateUpdate),
                              Guard([this, idUser, robotScore](const ServerResponse& response) {
                                if (response.HasErrors() || response.superseded) {
                                  databaseManager_->SetRobotScoreNotUploaded(idUser, false);
                                  return;
                                }
                                // If 40 was sent and the robot stands at 35 when the answer
                                // arrives, the mark stays and the 35 is still to be sent.
                                databaseManager_->ClearRobotScoreMarkIfUnchanged(idUser, robotScore);
                              }));
}

void StorageManager::ResetUserDataAtServer(int idUser, DateTime dateUpdate) {
  const auto serverId =
      PrepareUpload(idUser, [&] { databaseManager_->SetUserInfoNotUploaded(idUser, false); });
  if (!serverId) {
    return;
  }
  const auto user = databaseManager_->GetUserInfo(idUser);
  // The player may no longer be on the device, for instance after a log-out; there is then nothing
  // to send.
  if (!user) {
    return;
  }
  Uploader().ResetUserData(
      *serverId, user->name, user->surname, user->leftHanded, BuildCostumeMap(user->listCostumeItemsEquipped),
      Utils::GetDateAsString(dateUpdate), Guard([this, idUser, sent = *user](const ServerResponse& response) {
        if (response.HasErrors() || response.superseded) {
          engine::Log::Warning(
              "[StorageManager] ERROR: No se ha podido resetear los datos del usuario en el "
              "server: " +
              ErrorMessageOf(response));
          databaseManager_->SetUserInfoNotUploaded(idUser, false);
          return;
        }
        // `sent` is a copy taken when the request left. A name or worn item changed since then
        // keeps the mark, so that the server's reset does not pass for the newest state.
        ClearUserInfoMarkIfUnchanged(idUser, sent.name, sent.surname, sent.leftHanded,
                                     sent.listCostumeItemsEquipped);
      }));
}

// ---------------------------------------------------------------------------------------------------
// Accounts

void StorageManager::OnStudentLogIn(const std::string& idStudent,
                                    const Tavol_Server::ServerResponseAllUserData& userData) {
  // Emptying the tables and creating the student belong together: if anything throws before the
  // commit, the players that were on the device remain. On success they are all gone, together
  // with whatever had not been sent.
  DatabaseManager::Transaction transaction(*databaseManager_);
  databaseManager_->DeleteAllTablesData();
  RecordUser record;
  record.idUserAtServer = idStudent;
  record.name = userData.name;
  record.surname = userData.surname;
  record.leftHanded = userData.zurdo == 1;
  databaseManager_->CreateUserWithInfo(record, true, true);
  // Must come after CreateUserWithInfo, since it looks the player up by the server id stored
  // there.
  UpdatePlayerDataAfterLogin(idStudent, userData);
  transaction.Commit();
}

void StorageManager::UpdatePlayerDataAfterLogin(const std::string& idUserAtServer,
                                                const Tavol_Server::ServerResponseAllUserData& data) {
  // The player must already be on the device: everything below is stored under the local id found
  // here. It adds to what is there and deletes nothing, unlike UpdatePlayerFromServerData.
  const int idUser = databaseManager_->GetIdUserForIdUserAtServer(idUserAtServer);
  databaseManager_->SaveLastUpdateDateForUser(idUser, data.lastUpdate);
  for (const auto& item : data.listCostumesAvailablesByUsers) {
    if (!ValidFromServer(item)) continue;
    databaseManager_->SaveNewCostumeItemForUser(idUser, item.idCostumeItem, item.category,
                                                item.dateWhenAvailable);
  }
  databaseManager_->SaveEquippedCostumeItems(idUser, data.listCostumesEquipped);
  // Runs after the worn items are stored; before that, a newly created player would count as
  // wearing nothing and be dressed over the server's choice.
  databaseManager_->DressPlayersWearingNothing();
  for (const auto& progress : data.listProgressData) {
    if (!ValidFromServer(progress)) continue;
    SaveProgressFromServer(*databaseManager_, idUser, progress);
  }
  // The score is brought in through a robot session dated at the minimum date, so no real day is
  // recorded as played. A score out of range is stored as 0, so the player still gets a robot.
  databaseManager_->SaveRobotSession(
      idUser, Utils::GetDateMinValue(), 1, 20, std::string(),
      ValidRobotScoreFromServer(data.robotScore) ? static_cast<int>(data.robotScore) : 0, {});
  // An id of 0 means that there is no current player. Data for a player who is not the current one
  // raises no event.
  const int current = databaseManager_->GetIdUserForCurrentUser();
  if (current != 0 && idUserAtServer == databaseManager_->GetIdStudentForUser(current)) {
    eventOnUserDataChangedAtBBDD.Invoke();
  }
}

void StorageManager::OnStudentLogOut() {
  // Must come first: the delete below removes the server id that the request needs. The answer is
  // not awaited, and offline no request is made, but the device is signed out in either case.
  LogoutAtServer(GetIdUserAtServerForCurrentUser(), world().platform().DeviceIdentifier());
  DatabaseManager::Transaction transaction(*databaseManager_);
  databaseManager_->DeleteAllTablesData();
  databaseManager_->CreateDefaultUsers();
  transaction.Commit();
  // Raised after the commit, so that listeners already read the default players.
  eventOnUserDataChangedAtBBDD.Invoke();
}

void StorageManager::OnUserRegistered(const std::string& idUserLogged, const std::string& email,
                                      const std::string& token,
                                      const Tavol_Server::PlayersInfoMap& dictPlayersInfo) {
  // All or nothing: a failure part-way leaves the device as it was before the registration.
  DatabaseManager::Transaction transaction(*databaseManager_);
  databaseManager_->DeleteAllTablesData();
  databaseManager_->InsertLoggedUser(idUserLogged, email, token);
  // The first player in the map's order becomes the current one and the rest do not. An empty map
  // leaves the account without players.
  bool first = true;
  for (const auto& [serverId, info] : dictPlayersInfo) {
    RecordUser record;
    record.idUserAtServer = serverId;
    record.name = info.name;
    record.surname = info.surname;
    record.leftHanded = info.leftHanded;
    record.listCostumeItemsEquipped = info.costumesEquipped;
    databaseManager_->CreateUserWithInfo(record, first, false);
    first = false;
  }
  // Called once after the loop; it covers each player whose list of worn items arrived empty.
  databaseManager_->DressPlayersWearingNothing();
  transaction.Commit();
  eventOnUserDataChangedAtBBDD.Invoke();
}

void StorageManager::OnUserLoggedIn(const std::string& idUserLogged, const std::string& email,
                                    const std::string& token, const std::string& idPlayerSelected,
                                    const std::vector<Tavol_Server::RegisterStudent>& listPlayersFromServer) {
  DatabaseManager::Transaction transaction(*databaseManager_);
  databaseManager_->DeleteAllTablesData();
  databaseManager_->InsertLoggedUser(idUserLogged, email, token);
  for (const auto& student : listPlayersFromServer) {
    RecordUser record;
    record.idUserAtServer = student.studentId.value_or("");
    record.name = student.name.value_or("");
    record.surname = student.surname.value_or("");
    record.leftHanded = student.zurdo == 1;
    record.dateLastUpdate = student.lastUpdate.value_or("");
    // A student without an id is stored with an empty server id and is never selected. The
    // has_value() test is what keeps an empty idPlayerSelected from matching such a student.
    databaseManager_->CreateUserWithInfo(
        record, student.studentId.has_value() && *student.studentId == idPlayerSelected, false);
  }
  databaseManager_->DressPlayersWearingNothing();
  transaction.Commit();
}

void StorageManager::OnUserLoggedOut() {
  // As in OnStudentLogOut, the request goes before the delete, but with the id of the signed-in
  // account and not that of a player.
  LogoutAtServer(GetCurrentLoggedUserId(), world().platform().DeviceIdentifier());
  DatabaseManager::Transaction transaction(*databaseManager_);
  databaseManager_->DeleteAllTablesData();
  databaseManager_->CreateDefaultUsers();
  transaction.Commit();
  eventOnUserDataChangedAtBBDD.Invoke();
}

// Offline, nothing is sent or remembered for later. A failed log-out is only logged, because the
// device's own sign-out does not depend on the answer.
void StorageManager::LogoutAtServer(const std::string& idUser, const std::string& deviceId) {
  if (!IsOnline()) {
    return;
  }
  Uploader().LogOut(
      idUser, deviceId, Guard([](const ServerResponse& response) {
        if (response.HasErrors()) {
          engine::Log::Warning("[StorageManager] ERROR: No se ha podido hacer logout en el server: " +
                               ErrorMessageOf(response));
        }
      }));
}

// ---------------------------------------------------------------------------------------------------
// Server data replacing local data

bool StorageManager::UpdatePlayerFromServerData(const std::string& idUserAtServer,
                                                const Tavol_Server::ServerResponseAllUserData& data) {
  // An answer about another player (or about no player on this device) must not replace anything.
  const int idUser = idUserAtServer.empty() || data.studentId != idUserAtServer
                         ? 0
                         : databaseManager_->GetIdUserForIdUserAtServer(idUserAtServer);
  // A 0 gathers three cases: no id was asked for, the answer names another student, or this
  // student is not on the device. In each of them the local data stays as it is and the caller
  // gets false.
  if (idUser == 0) {
    engine::Log::Error("[StorageManager] ERROR: Los datos del server son de otro alumno (" + data.studentId +
                       ") y no se guardan; se esperaba: " + idUserAtServer);
    return false;
  }
  // All or nothing: a failure part-way leaves the player as before, and the dates still differ, so the
  // next synchronisation tries again.
  DatabaseManager::Transaction transaction(*databaseManager_);
  UpdateUserWithDataFromServer(idUser, data);
  // Deleted before the server's rows are stored, so that rows the server does not list disappear;
  // overwriting alone would leave them. The available and the worn items below are replaced in the
  // same way.
  databaseManager_->DeleteProgressForUser(idUser);
  UpdateProgressWithDataFromServer(idUser, data.listProgressData);
  // A score of 0 or out of range leaves the local robot alone. The robot is not deleted first,
  // unlike progress and items.
  if (data.robotScore > 0 && ValidRobotScoreFromServer(data.robotScore)) {
    UpdateRobotWithDataFromServer(idUser, static_cast<int>(data.robotScore));
  }
  databaseManager_->DeleteCostumesAvailablesForUser(idUser);
  UpdateCostumesAvailablesWithDataFromServer(idUser, data.listCostumesAvailablesByUsers);
  databaseManager_->DeleteCostumesEquippedByUser(idUser);
  databaseManager_->SaveEquippedCostumeItems(idUser, data.listCostumesEquipped);
  databaseManager_->DressPlayersWearingNothing();
  transaction.Commit();
  if (idUser == databaseManager_->GetIdUserForCurrentUser()) {
    eventOnUserDataChangedAtBBDD.Invoke();
  }
  return true;
}

void StorageManager::UpdateUserWithDataFromServer(int idUser,
                                                  const Tavol_Server::ServerResponseAllUserData& data) {
  RecordUser record;
  record.id = idUser;
  record.idUserAtServer = data.studentId;
  record.name = data.name;
  record.surname = data.surname;
  // The flags tell a value that did not arrive from one that is empty. Each part is settled by
  // itself: with only the surname missing, the server's name is taken and the held surname stays.
  // Without this, a partial answer would blank the player's name.
  if (data.nameMissing || data.surnameMissing) {
    if (const auto held = databaseManager_->GetUserInfo(idUser)) {
      if (data.nameMissing) record.name = held->name;
      if (data.surnameMissing) record.surname = held->surname;
    }
  }
  record.leftHanded = data.zurdo == 1;
  record.dateLastUpdate = data.lastUpdate;
  databaseManager_->UpdateUser(record);
}

void StorageManager::UpdateProgressWithDataFromServer(
    int idUser, const std::vector<Tavol_Server::ProgressData>& listProgressData) {
  for (const auto& progress : listProgressData) {
    if (!ValidFromServer(progress)) continue;
    SaveProgressFromServer(*databaseManager_, idUser, progress);
  }
}

void StorageManager::UpdateRobotWithDataFromServer(int idUser, int robotScore) {
  const auto robot = databaseManager_->GetRobotData(idUser);
  if (robot) {
    // An equal score changes nothing, not even the date of the last check. A different one is the
    // server's own, so its mark is cleared, and today becomes the last check.
    if (robot->score != robotScore) {
      databaseManager_->UpdateRobotScoreForUser(idUser, robotScore, DatabaseManager::Mark::Clear);
      databaseManager_->UpdateRobotLastScoreCheckForUser(idUser, Utils::GetCurrentDate());
    }
    return;
  }
  // Without a robot there is no row to update, so a session dated today creates one with this
  // score.
  databaseManager_->SaveRobotSession(idUser, Utils::GetCurrentDate(), 1, 10, std::string(), robotScore, {});
}

void StorageManager::UpdateCostumesAvailablesWithDataFromServer(
    int idUser, const std::vector<Tavol_Server::CostumesAvailablesData>& list) {
  for (const auto& item : list) {
    if (!ValidFromServer(item)) continue;
    databaseManager_->SaveNewCostumeItemForUser(idUser, item.idCostumeItem, item.category,
                                                item.dateWhenAvailable);
  }
}

// Takes the server's data and then puts back what this device had not sent yet. The order is
// fixed: read the unsent rows, replace the player, clear the marks, store the surviving rows as
// Pending. Only progress and won items are put back; for the name, the worn items and the robot,
// the server's data stands.
bool StorageManager::MergePlayerFromServerData(const std::string& idUserAtServer,
                                               const Tavol_Server::ServerResponseAllUserData& data) {
  const int idUser =
      idUserAtServer.empty() ? 0 : databaseManager_->GetIdUserForIdUserAtServer(idUserAtServer);
  // What this device changed and the server has not confirmed yet, read before the server's data replaces it.
  const DateTime localDate = GetDateLastUpdateForUser(idUser);
  std::vector<RecordProgressNotUploaded> unsent;
  for (auto& row : databaseManager_->GetProgressNotUploadedToServer()) {
    if (row.idUser == idUser) unsent.push_back(std::move(row));
  }
  std::vector<RecordCostumeItemNotUploaded> unsentItems;
  for (auto& item : databaseManager_->GetCostumeItemsNotUploaded()) {
    if (item.idUser == idUser) unsentItems.push_back(std::move(item));
  }
  // Data that cannot be compared row by row is taken whole, as it comes; so is data reset (on another
  // device) after this device's changes.
  const std::optional<DateTime> resetDate = Utils::TryGetDateFromString(data.resetDate);
  // For example, with the last local change at 11:00, a reset at 12:00 discards the unsent rows,
  // while one at 10:00 lets them be compared. A reset date that is missing or unreadable counts as
  // no reset.
  if (!data.progressDated || (resetDate && *resetDate > localDate)) {
    unsent.clear();
    unsentItems.clear();
  }
  DatabaseManager::Transaction transaction(*databaseManager_);
  // Leaving here destroys the transaction without a commit, so a refused answer changes nothing.
  if (!UpdatePlayerFromServerData(idUserAtServer, data)) return false;
  // Has to come before the loops below. Afterwards it would also clear the marks of the rows they
  // put back, and those would never be sent.
  IgnoreDataNotUploadToServerForUser(idUser);
  // A row the server holds with a change dated after this device's last one is the server's; any other
  // unsent row is newer than what the server has (or the server has none) and stays, marked, to be sent.
  bool kept = false;
  for (const auto& row : unsent) {
    // Rows are matched by curso and slot; the area plays no part.
    const auto held = std::find_if(
        data.listProgressData.begin(), data.listProgressData.end(),
        [&](const Tavol_Server::ProgressData& p) { return p.curso == row.curso && p.slotId == row.idSlot; });
    if (held != data.listProgressData.end()) {
      // The comparison uses the player's last change, since an unsent row carries no date of its
      // own. With that at 11:00, a server row of 12:00 wins, and one of 10:00 or of exactly 11:00
      // gives way to the local row. A server row whose date cannot be read wins as well.
      const std::optional<DateTime> heldDate = Utils::TryGetDateFromString(held->lastUpdate);
      if (!heldDate || *heldDate > localDate) continue;
    }
    databaseManager_->SaveProgress(idUser, row.area, row.curso, row.idSlot, row.numExercisesCompleted,
                                   row.numComodines, DatabaseManager::Mark::Pending);
    kept = true;
  }
  // Won items only add up: one the server does not list yet stays won here and is sent.
  for (const auto& item : unsentItems) {
    // An item the server already lists was stored with its data above; storing it again as Pending
    // would only send it once more.
    const bool listed =
        std::any_of(data.listCostumesAvailablesByUsers.begin(), data.listCostumesAvailablesByUsers.end(),
                    [&](const Tavol_Server::CostumesAvailablesData& won) {
                      return won.idCostumeItem == item.idCostumeItem;
                    });
    if (listed) continue;
    databaseManager_->SaveNewCostumeItemForUser(idUser, item.idCostumeItem, item.category,
                                                item.dateWhenAvailable, DatabaseManager::Mark::Pending);
    kept = true;
  }
  // What stays is sent now, as the newest change of the player on every side.
  if (kept)
    databaseManager_->SaveLastUpdateDateForUser(idUser, Utils::GetDateAsString(Utils::GetServerDate()));
  // Commits the replacement and the rows put back together. A failure before this point leaves the
  // unsent rows marked as they were.
  transaction.Commit();
  return true;
}

// Clears the player's upload marks without changing the data: here true stands for nothing left to
// send. The transaction keeps the marks together, so a failure cannot leave the player partly due
// for upload. Local changes still unsent are given up, so a caller that wants to keep them must
// read them first, as MergePlayerFromServerData does.
void StorageManager::IgnoreDataNotUploadToServerForUser(int idUser) {
  DatabaseManager::Transaction transaction(*databaseManager_);
  databaseManager_->SetUserInfoNotUploaded(idUser, true);
  databaseManager_->SetAllProgressNotUploaded(idUser, true);
  databaseManager_->SetAllCostumeItemsNotUploaded(idUser, true);
  databaseManager_->SetAllRobotSessionNotUploaded(idUser, true);
  databaseManager_->SetAllRobotScoreNotUploaded(idUser, true);
  transaction.Commit();
}

}  // namespace Tavol_Storage
