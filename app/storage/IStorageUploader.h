#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/core/AppConnectionType.h"
#include "app/protocol/ServerResponse.h"

namespace Tavol_Storage {

// What storage needs from the server client: the online state and the upload and log-out calls.
// Each call starts one asynchronous request and returns at once; its callback fires exactly once, on the
// main thread, with the judged answer (only HasErrors() and the error message are read here).
class IStorageUploader {
 public:
  using Callback = std::function<void(const Tavol_Server::ServerResponse&)>;
  // Avatar part (0 to 7) to the id of the item worn on it; empty text when none.
  using CostumeMap = std::map<int, std::string>;

  virtual ~IStorageUploader() = default;

  virtual bool IsOnline() const = 0;
  virtual void SaveProgress(const std::string& studentCode, int robotScore, int numSuccessfullExercises,
                            const std::string& idSlot, int idCurso, int numComodines,
                            const std::string& dateUpdate, Callback onSaveProgress) = 0;
  virtual void SaveRobotSession(const std::string& studentCode, int robotScore, int numSuccessfullExercises,
                                const std::vector<std::string>& arrayIdSlotsWithFails,
                                const std::string& dateUpdate, Callback onSaveRobotSession) = 0;
  virtual void UpdateRobotScore(const std::string& studentCode, int robotScore, const std::string& dateUpdate,
                                Callback onRobotScoreUpdated) = 0;
  virtual void SavePlayerInfo(const std::string& idUserAtServer, const std::string& name,
                              const std::string& surname, bool leftHanded,
                              const CostumeMap& dictCostumeItemsEquipped, const std::string& dateUpdate,
                              Callback onCostumeItemsSaved) = 0;
  virtual void SaveCostumeItemAvailableForUser(const std::string& idUserAtServer,
                                               const std::string& idCostumeItem, int category,
                                               const std::string& dateWhenAvailable,
                                               const std::string& dateUpdate,
                                               Callback onCostumeItemAvailableSaved) = 0;
  virtual void ResetUserData(const std::string& idUserAtServer, const std::string& name,
                             const std::string& surname, bool leftHanded,
                             const CostumeMap& dictCostumeItemsEquipped, const std::string& dateUpdate,
                             Callback onResetUserData) = 0;
  virtual void LogOut(const std::string& idUser, const std::string& deviceId, Callback onLogOut) = 0;
};

// The uploader of a storage manager that nobody connected to a server: it is never online, so every
// change is marked for the next synchronisation, and it sends nothing.
class OfflineUploader : public IStorageUploader {
 public:
  bool IsOnline() const override { return false; }
  void SaveProgress(const std::string&, int, int, const std::string&, int, int, const std::string&,
                    Callback) override {}
  void SaveRobotSession(const std::string&, int, int, const std::vector<std::string>&, const std::string&,
                        Callback) override {}
  void UpdateRobotScore(const std::string&, int, const std::string&, Callback) override {}
  void SavePlayerInfo(const std::string&, const std::string&, const std::string&, bool, const CostumeMap&,
                      const std::string&, Callback) override {}
  void SaveCostumeItemAvailableForUser(const std::string&, const std::string&, int, const std::string&,
                                       const std::string&, Callback) override {}
  void ResetUserData(const std::string&, const std::string&, const std::string&, bool, const CostumeMap&,
                     const std::string&, Callback) override {}
  void LogOut(const std::string&, const std::string&, Callback) override {}
};

// Where the application keeps its account connection type (the application state manager).
class IConnectionTypeHolder {
 public:
  virtual ~IConnectionTypeHolder() = default;
  virtual Tavol_Utils::AppConnectionType GetConnectionType() const = 0;
  virtual void SetConnectionType(Tavol_Utils::AppConnectionType type) = 0;
};

}  // namespace Tavol_Storage
