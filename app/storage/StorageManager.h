#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/core/AppConnectionType.h"
#include "app/core/AppIdentity.h"
#include "app/core/Singleton.h"
#include "app/core/Utils.h"
#include "app/protocol/ServerResponsesAccount.h"
#include "app/protocol/ServerResponsesDownload.h"
#include "app/storage/DatabaseManager.h"
#include "app/storage/DefaultUser_SO.h"
#include "app/storage/IStorageUploader.h"
#include "app/storage/Records.h"
#include "app/storage/SaveRetryQueue.h"
#include "app/storage/TokenProtector.h"
#include "engine/core/Event.h"
#include "engine/core/Task.h"
#include "engine/platform/KeyStore.h"

namespace Tavol_Storage {

// The one way screens and managers store and read player data. It creates the database when it wakes,
// derives the account connection from what is stored, sends every local change made while an account is
// connected to the server at once (marking what cannot be sent for the next synchronisation), and
// rebuilds the local tables when an account signs in or out or the server's data replaces the local data.
// Database errors (SQLite::Exception) pass to the caller.
class StorageManager : public Tavol_Utils::Singleton<StorageManager> {
 public:
  using CostumeMap = IStorageUploader::CostumeMap;

  // Set before the object wakes (as a scene would).
  DefaultUser_SO defaultUserInfo;
  // When set, the manager first runs the task this gives (it fills the given definition, for instance from
  // the content catalogue) and only then creates or opens the database and reports itself initialised. A
  // loader that leaves the definition without players is logged; start-up still goes on.
  std::function<engine::Task(DefaultUser_SO* target)> defaultUserLoader;
  // The persistent data folder; empty takes the world's platform data folder.
  std::filesystem::path dataFolder;
  // Where the key that protects the sign-in token is kept.
  engine::KeyStore::Options keyStoreOptions = Tavol_Utils::AppKeyStoreOptions();
  // The server client and the holder of the connection type; both non-owning and optional. Without an
  // uploader nothing is sent and every change stays marked; without a holder the type is kept here.
  IStorageUploader* uploader = nullptr;
  IConnectionTypeHolder* connectionHolder = nullptr;

  // Raised when the selected player, or that player's stored data, changed in the database.
  engine::Event<> eventOnUserDataChangedAtBBDD;

  DatabaseManager& databaseManager() { return *databaseManager_; }
  Tavol_Utils::AppConnectionType GetConnectionType() const;
  void SetConnectionType(Tavol_Utils::AppConnectionType type);

  void Init();

  // While one is alive, the values that the uploads read about a player before they send (the server id,
  // the robot row, the last update date) are read from the database once per player and then reused.
  // For code that starts many uploads in one go and changes none of those values meanwhile, such as the
  // synchronisation's resending of marked rows. Scopes may nest; the outermost one ends the reuse.
  class UploadBatch {
   public:
    explicit UploadBatch(StorageManager& storage);
    ~UploadBatch();
    UploadBatch(const UploadBatch&) = delete;
    UploadBatch& operator=(const UploadBatch&) = delete;

   private:
    StorageManager& storage_;
  };

  // Runs `work` with every database write it makes (through this manager or its DatabaseManager) in one
  // transaction, committed when it returns: for the server's answers of one frame, whose mark writes
  // would otherwise commit one by one. A run killed meanwhile loses only those writes (the marks they
  // would have cleared stay, so the rows are sent again); a scope of its own inside it that fails undoes
  // only its own statements. Without a usable database the writes go one by one. An exception from
  // `work` undoes everything it wrote and passes on.
  void WriteTogether(const std::function<void()>& work);

  // Reads.
  std::vector<RecordExercise> GetExercisesSavedForSlot(int idUser, int area, int curso,
                                                       const std::string& slotId);
  std::optional<RecordSlotProgress> GetProgressForSlot(int idUser, int area, int curso,
                                                       const std::string& slotId);
  std::optional<RecordUser> GetCurrentUserInfo();
  std::optional<RecordUser> GetUserInfo(int userId);
  std::vector<RecordUser> GetAllUsersInfo();
  std::vector<std::string> GetAllCostumesIdsAvailablesForUser(int idUser);
  std::optional<RecordRobot> GetRobotData(int idUser);
  int GetIdForCurrentUser();
  std::string GetIdUserAtServerForIdUser(int idUser);
  std::string GetIdUserAtServerForCurrentUser();
  Tavol_Utils::DateTime GetDateLastUpdateForUser(int idUser);
  CostumeMap GetAvatarItemsEquippedForUser(int idUser);
  bool IsAnyUserLogged(std::string& email);
  std::string GetCurrentLoggedUserId();
  bool IsAnyStudentConnected();

  // Local changes. The slot results, progress, prizes, robot sessions and scores, player edits and resets
  // that the database refuses for a passing reason (locked past the busy time-out, read-only, full,
  // failing disk) are kept in memory in order and written again at the next change, every
  // kRetryUnsavedSeconds and at a clean exit, so they are not lost once it can be written again;
  // meanwhile the reads (slot progress, players, won items, robot) show what the waiting changes made.
  static constexpr double kRetryUnsavedSeconds = 5.0;
  bool HasUnsavedChanges() const { return !unsaved_.empty(); }
  // Writes the kept changes now (without waiting for another program's lock); true when none is left.
  bool RetryUnsavedChanges();
  void SaveExerciseResult(int idUser, int area, int curso, const std::string& slotId,
                          const std::string& idExercise, bool successful);
  void SaveProgressForSlot(int idUser, int area, int curso, const std::string& slotId,
                           int numExercisesCompleted, int numComodines);
  // Stores the slot's progress as SaveProgressForSlot does but sends nothing yet: for the steps of a
  // session, so that a run killed part-way keeps what was played (and, while an account is connected,
  // the row stays marked for the next synchronisation or the session's closing save).
  void KeepProgressForSlot(int idUser, int area, int curso, const std::string& slotId,
                           int numExercisesCompleted, int numComodines);
  void SaveUserInfo(int idUser, const std::string& name, const std::string& surname, bool leftHanded,
                    const std::vector<std::string>& listCostumes);
  void SaveNewCostume(int idUser, const std::string& idCostumeItem, int categoriaAvatarItem);
  void SaveRobotSession(int userId, int curso, int numExercisesCompletedWithSuccess,
                        const std::string& idSlotRefuerzo, int score,
                        const std::vector<std::string>& listSlotsWithFails);
  void ResetUserDataToDefaults(int idUser);
  void UpdateRobotScore(int userId, int score);
  void ChangeCurrentUser(int idUser);
  void UpdateRobotLastScoreCheckForUser(int userId);

  // Uploads: each starts one request and returns. The row is marked before (see the local changes); a
  // failed answer keeps the mark and a confirmation clears it only while the row holds what was sent.
  void UploadProgressForSlotToServer(int idUser, int area, int curso, const std::string& slotId,
                                     int numExercisesCompleted, int numComodines,
                                     Tavol_Utils::DateTime dateUpdate);
  void UploadUserInfoToServer(int idUser, const std::string& name, const std::string& surname,
                              bool leftHanded, const std::vector<std::string>& listIdsCostumeItems,
                              Tavol_Utils::DateTime dateUpdate);
  void UploadNewCostumeItemToServer(int idUser, const std::string& idAvatar, int category,
                                    Tavol_Utils::DateTime dateWhenAvailable,
                                    Tavol_Utils::DateTime dateUpdate);
  void UploadRobotSessionToServer(int userId, int curso, int numExercisesCompletedWithSuccess,
                                  const std::string& idSlotRefuerzo, int score,
                                  const std::vector<std::string>& listSlotsWithFails,
                                  Tavol_Utils::DateTime dateSession, Tavol_Utils::DateTime dateUpdate);
  void UploadRobotScoreToServer(int idUser, int robotScore, Tavol_Utils::DateTime dateUpdate);
  void ResetUserDataAtServer(int idUser, Tavol_Utils::DateTime dateUpdate);

  // Accounts.
  void OnStudentLogIn(const std::string& idStudent, const Tavol_Server::ServerResponseAllUserData& userData);
  void UpdatePlayerDataAfterLogin(const std::string& idUserAtServer,
                                  const Tavol_Server::ServerResponseAllUserData& data);
  void OnStudentLogOut();
  void OnUserRegistered(const std::string& idUserLogged, const std::string& email, const std::string& token,
                        const Tavol_Server::PlayersInfoMap& dictPlayersInfo);
  void OnUserLoggedIn(const std::string& idUserLogged, const std::string& email, const std::string& token,
                      const std::string& idPlayerSelected,
                      const std::vector<Tavol_Server::RegisterStudent>& listPlayersFromServer);
  void OnUserLoggedOut();
  void LogoutAtServer(const std::string& idUser, const std::string& deviceId);

  // Server data replacing local data.
  // Replaces the player with the server's data in one transaction; false (nothing changed) when the
  // answer is about another player than `idUserAtServer` or that player is not on this device.
  bool UpdatePlayerFromServerData(const std::string& idUserAtServer,
                                  const Tavol_Server::ServerResponseAllUserData& data);
  void UpdateUserWithDataFromServer(int idUser, const Tavol_Server::ServerResponseAllUserData& data);
  void UpdateProgressWithDataFromServer(int idUser,
                                        const std::vector<Tavol_Server::ProgressData>& listProgressData);
  void UpdateRobotWithDataFromServer(int idUser, int robotScore);
  void UpdateCostumesAvailablesWithDataFromServer(
      int idUser, const std::vector<Tavol_Server::CostumesAvailablesData>& list);
  void IgnoreDataNotUploadToServerForUser(int idUser);
  // The start-up synchronisation's download: the server's data replaces the player's (as
  // UpdatePlayerFromServerData), except the rows changed here and not yet uploaded that the server does
  // not hold with a later change; those stay, marked, with the player's date moved to now, for the
  // uploads that follow. The other marks of the player are dropped. One transaction; false as
  // UpdatePlayerFromServerData.
  bool MergePlayerFromServerData(const std::string& idUserAtServer,
                                 const Tavol_Server::ServerResponseAllUserData& data);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Task LoadDefaultUserThenInit();
  bool IsConnected() const;
  bool IsOnline() const;
  IStorageUploader& Uploader();
  CostumeMap BuildCostumeMap(const std::vector<std::string>& listIds);
  // Wraps an answer handler so it does nothing once this manager is gone.
  IStorageUploader::Callback Guard(std::function<void(const Tavol_Server::ServerResponse&)> handler);
  void RestoreDefaultPlayersWhenNoneExist();
  struct SlotKey {
    int idUser = 0;
    int area = 0;
    int curso = 0;
    std::string slotId;
    bool operator<(const SlotKey& other) const {
      return std::tie(idUser, area, curso, slotId) <
             std::tie(other.idUser, other.area, other.curso, other.slotId);
    }
  };
  // Runs a local change through the queue of changes that wait (see kRetryUnsavedSeconds); true when it
  // waits in memory.
  bool Keep(std::string what, std::function<void()> write);
  engine::Task RetryUnsavedLater();
  void OnUnsavedChangesWritten();
  void NoteUnsavedProgress(SlotKey key, RecordSlotProgress progress);
  // What the reads show of one player while changes to it wait, as the waiting changes leave it.
  struct UnsavedPlayer {
    std::optional<RecordUser> info;  // name, surname, hand and worn items
    bool reset = false;              // reset to defaults: none of the progress or prizes from before
    std::vector<std::string> wonItems;
    std::optional<std::optional<RecordRobot>> robot;
  };
  const UnsavedPlayer* UnsavedPlayerFor(int idUser) const;
  std::optional<RecordUser> Shown(std::optional<RecordUser> stored) const;
  void ForgetUnsavedReads();
  void WriteNewCostume(int idUser, const std::string& idCostumeItem, int categoriaAvatarItem);
  void WriteUserInfo(int idUser, const std::string& name, const std::string& surname, bool leftHanded,
                     const std::vector<std::string>& listCostumes);
  void WriteReset(int idUser);
  void WriteRobotSession(int userId, int curso, int numExercisesCompletedWithSuccess,
                         const std::string& idSlotRefuerzo, int score,
                         const std::vector<std::string>& listSlotsWithFails);
  Tavol_Utils::DateTime WriteProgress(int idUser, int area, int curso, const std::string& slotId,
                                      int numExercisesCompleted, int numComodines);
  void ClearUserInfoMarkIfUnchanged(int idUser, const std::string& name, const std::string& surname,
                                    bool leftHanded, const std::vector<std::string>& listCostumes);
  // What every upload does before it sends: the player's server id, or nothing when the player has none
  // (logged) or the server is offline (then `markNotUploaded` keeps the row for the next synchronisation).
  std::optional<std::string> PrepareUpload(int idUser, const std::function<void()>& markNotUploaded);
  // Reads that an UploadBatch may answer from what it already read.
  std::string ServerIdFor(int idUser);
  std::optional<RecordRobot> RobotFor(int idUser);
  std::string LastUpdateTextFor(int idUser);

  struct PlayerReads {
    std::optional<std::string> serverId;
    std::optional<std::optional<RecordRobot>> robot;
    std::optional<std::string> lastUpdate;
  };
  // Reads through the database, or once per player while an UploadBatch is open.
  template <class T, class Read>
  T BatchedRead(int idUser, std::optional<T> PlayerReads::*slot, Read read) {
    if (uploadBatchDepth_ == 0) return read();
    std::optional<T>& cached = batchReads_[idUser].*slot;
    if (!cached) cached = read();
    return *cached;
  }
  // The progress uploads in flight, by row, each with the newest value that waits for its answer.
  struct WaitingProgress {
    int numExercisesCompleted = 0;
    int numComodines = 0;
    Tavol_Utils::DateTime date{};
  };
  struct ProgressInFlight {
    std::chrono::steady_clock::time_point sentAt;
    std::optional<WaitingProgress> next;
  };
  // An answer that never comes (its client went away) stops holding the row back after this long.
  static constexpr std::chrono::seconds kUploadGiveUp{120};
  std::map<SlotKey, ProgressInFlight> progressInFlight_;
  int uploadBatchDepth_ = 0;
  std::map<int, PlayerReads> batchReads_;

  SaveRetryQueue unsaved_;
  std::map<SlotKey, RecordSlotProgress> unsavedProgress_;
  std::map<int, UnsavedPlayer> unsavedPlayers_;
  bool retryRunning_ = false;
  OfflineUploader offlineUploader_;
  std::unique_ptr<engine::KeyStore> keyStore_;
  std::unique_ptr<TokenProtector> tokenProtector_;
  std::unique_ptr<DatabaseManager> databaseManager_;
  bool databaseUsable_ = false;
  Tavol_Utils::AppConnectionType connectionType_ = Tavol_Utils::AppConnectionType::NO_CONNECTION;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// True while the running storage manager holds changes the database refused (what the screens' notice
// shows); false without a storage manager.
bool ProgressCannotBeSaved();

}  // namespace Tavol_Storage
