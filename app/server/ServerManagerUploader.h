/*
 * Gives storage a way to upload through an interface of its own, so that storage code needn't know
 * ServerManager. The class declares no data members, so its objects are interchangeable and hold
 * nothing between calls. The uploads return nothing: their results come only through the
 * callbacks.
 */
#pragma once

#include "app/storage/IStorageUploader.h"

namespace Tavol_Server {

// Sends storage's uploads through the live ServerManager single instance. Without one, the server
// counts as offline (so storage marks its changes for the next synchronisation).
class ServerManagerUploader : public Tavol_Storage::IStorageUploader {
 public:
  // A momentary answer: the manager is looked up again by the upload that follows, so it may have
  // changed by then.
  bool IsOnline() const override;
  void SaveProgress(const std::string& studentCode, int robotScore, int numSuccessfullExercises,
                    const std::string& idSlot, int idCurso, int numComodines, const std::string& dateUpdate,
                    Callback onSaveProgress) override;
  // The list holds the slots with fails and may be empty.
  void SaveRobotSession(const std::string& studentCode, int robotScore, int numSuccessfullExercises,
                        const std::vector<std::string>& arrayIdSlotsWithFails, const std::string& dateUpdate,
                        Callback onSaveRobotSession) override;
  void UpdateRobotScore(const std::string& studentCode, int robotScore, const std::string& dateUpdate,
                        Callback onRobotScoreUpdated) override;
  void SavePlayerInfo(const std::string& idUserAtServer, const std::string& name, const std::string& surname,
                      bool leftHanded, const CostumeMap& dictCostumeItemsEquipped,
                      const std::string& dateUpdate, Callback onCostumeItemsSaved) override;
  // Records a single item, whereas SavePlayerInfo sends the whole equipped set.
  void SaveCostumeItemAvailableForUser(const std::string& idUserAtServer, const std::string& idCostumeItem,
                                       int category, const std::string& dateWhenAvailable,
                                       const std::string& dateUpdate,
                                       Callback onCostumeItemAvailableSaved) override;
  void ResetUserData(const std::string& idUserAtServer, const std::string& name, const std::string& surname,
                     bool leftHanded, const CostumeMap& dictCostumeItemsEquipped,
                     const std::string& dateUpdate, Callback onResetUserData) override;
  // Not an upload of player data, but it goes through the same lookup and callback.
  void LogOut(const std::string& idUser, const std::string& deviceId, Callback onLogOut) override;
};

}  // namespace Tavol_Server
