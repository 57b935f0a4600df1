/*
 * Finds the selected player: UserManager is asked first, then storage if there is no manager or
 * its Id is 0; with neither, the result keeps id 0.
 */
#include "app/viewer/ViewerPlayer.h"

#include "app/players/UserManager.h"
#include "app/storage/StorageManager.h"

namespace Tavol_Visores {

ViewerPlayer CurrentViewerPlayer() {
  if (auto* users = Tavol_User::UserManager::Instance(); users != nullptr && users->Info.Id != 0) {
    return {users->Info.Id, users->Info.LeftHanded, users->Info.Name};
  }
  if (auto* storage = Tavol_Storage::StorageManager::Instance()) {
    if (auto user = storage->GetCurrentUserInfo()) return {user->id, user->leftHanded, user->name};
  }
  return {};
}

}  // namespace Tavol_Visores
