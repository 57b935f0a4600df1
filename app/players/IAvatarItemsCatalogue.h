#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Tavol_Content {
class AvatarItem_SO;
}

namespace Tavol_User {

// One request for costume item definitions, followed until it is done. Holding it keeps the loaded
// definitions registered with the asset manager; Release gives them back.
class IAvatarItemsLoad {
 public:
  virtual ~IAvatarItemsLoad() = default;
  virtual bool IsDone() const = 0;
  // True once done when every key was found and loaded.
  virtual bool Succeeded() const = 0;
  // The loaded definitions in the catalogue's order (possibly fewer than asked for, or none).
  virtual std::vector<std::shared_ptr<const Tavol_Content::AvatarItem_SO>> Result() const = 0;
  virtual void Release() = 0;
};

// The asset catalogue as the player manager uses it: load every costume item definition whose key is
// one of the given keys (the union of the matches of all keys).
class IAvatarItemsCatalogue {
 public:
  virtual ~IAvatarItemsCatalogue() = default;
  // Never null.
  virtual std::shared_ptr<IAvatarItemsLoad> LoadAvatarItems(const std::vector<std::string>& keys) = 0;
};

}  // namespace Tavol_User
