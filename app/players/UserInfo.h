#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Tavol_Content {
class AvatarItem_SO;
}

namespace Tavol_User {

// The selected player in memory: what the database holds for the player, and the definitions of the
// costume items the player wears.
struct UserInfo {
  int Id = 0;
  // Empty when the player has no server id.
  std::string IdAtServer;
  bool LeftHanded = false;
  std::string Name;
  std::string Surname;
  bool ConnectedToSchool = false;
  std::vector<std::shared_ptr<const Tavol_Content::AvatarItem_SO>> ListCostumeItemsInfo;
};

}  // namespace Tavol_User
