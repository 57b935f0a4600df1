#pragma once

#include <string>
#include <vector>

namespace Tavol_Storage {

// A costume item as the default-player definition refers to it: its text id and its avatar part
// (the AvatarPart value, Cara = 0 to Extra = 7).
struct DefaultCostumeItem {
  std::string id;
  int categoriaAvatarItem = 1;
};

// One player that a new or reset database starts with.
struct DefaultUserInfo {
  // The Users.idUser this player gets: its 1-based position in DefaultUser_SO::listDefaultUsers.
  int idUser = 0;
  std::string userName;
  std::string userSurname;
  bool leftHanded = false;
  // Ids of the items the player wears from the start; each should be one of the from-start items.
  std::vector<std::string> listCostumeItemsEquiped;
};

// The authored default players and the costume items every player owns from the start. Plain data, so
// the content catalogue can supply it.
struct DefaultUser_SO {
  std::vector<DefaultUserInfo> listDefaultUsers;
  std::vector<DefaultCostumeItem> listCostumeItemsAvailablesFromStart;
};

}  // namespace Tavol_Storage
