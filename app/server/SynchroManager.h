#pragma once

#include <functional>

#include "app/core/AppConnectionType.h"
#include "app/core/Singleton.h"
#include "app/core/Utils.h"
#include "app/protocol/ServerResponsesDownload.h"
#include "engine/core/Event.h"
#include "engine/core/Task.h"

namespace Tavol_Storage {
class StorageManager;
}

namespace Tavol_Server {

class ServerManager;

// Brings the device and the server into line for a connected account, normally once at start-up: when the
// server holds newer data for the selected player it downloads it (the server's data wins, except the
// rows changed here and not yet uploaded that the server does not hold with a later change: those stay,
// see StorageManager::MergePlayerFromServerData), then it re-sends every row still marked as not
// uploaded, for all players. Availability is decided once, when the manager wakes.
class SynchroManager : public Tavol_Utils::Singleton<SynchroManager> {
 public:
  enum class tStatusForSynchro {
    NOT_AVAILABLE = 0,
    AVAILABLE = 1,
    SYNCHING = 2,
    SYNCHRONIZED = 3,
    ERROR = 4
  };

  // Where the account connection type is read; unset, it is the storage manager's.
  std::function<Tavol_Utils::AppConnectionType()> connectionTypeSource;

  engine::Event<> eventOnStartDownloadFromServer;
  engine::Event<> eventOnCompletedDownloadFromServer;

  void Init();
  // An account is connected and the server counts as online.
  bool IsAvailable() const;
  tStatusForSynchro GetStatus() const { return status; }
  bool IsSynching() const { return status == tStatusForSynchro::SYNCHING; }
  // Starts SynchroWithServer as a task on this manager.
  void Synchronize();
  engine::Task SynchroWithServer();
  engine::Task CheckDataNotDownloadedFromServerForCurrentUser();
  Tavol_Utils::DateTime GetLastUpdateDateFromServerResponse(
      const ServerResponseLastUpdateDate& serverResponse, bool& error);
  // The server's date is strictly later than the local one.
  static bool NeedToDownloadDataFromServer(Tavol_Utils::DateTime dateUpdateServer,
                                           Tavol_Utils::DateTime dateUpdateLocal);
  // The five upload checks, in order; each starts its uploads and does not wait for them.
  void CheckDataNotUploadedToServer();
  void CheckUserDataPendingToSendToServer();
  void CheckCostumeAvailablesPendingToSendToServer();
  void CheckProgressNotUploadedToServer();
  void CheckRobotSessionNotUploaded();
  void CheckRobotScoreNotUploaded();

  std::string KindName() const override { return "SynchroManager"; }

 protected:
  void Awake() override;

 private:
  Tavol_Utils::AppConnectionType ConnectionType() const;
  void FinishDownloadStep(tStatusForSynchro finalStatus);

  tStatusForSynchro status = tStatusForSynchro::NOT_AVAILABLE;
};

}  // namespace Tavol_Server
