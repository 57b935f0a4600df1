#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/storage/DefaultUser_SO.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/assets/LoadedAsset.h"
#include "engine/core/Task.h"

namespace Tavol_Content {

// The catalogue key of the authored default players.
inline constexpr const char* kDefaultUsersKey = "default_users";

// The catalogue's form of the default-player definition (Tavol_Storage::DefaultUser_SO). Its file names
// costume items by key; they are loaded with it, so every item owned from the start carries its part.
class DefaultUserAsset : public engine::AssetObject {
 public:
  Tavol_Storage::DefaultUser_SO value;

  // Every costume item key the document names (worn and owned from the start), once each.
  static std::vector<std::string> ItemKeys(const nlohmann::json& document);
  // An item `lookup` cannot give keeps the body part (Cuerpo) with a warning; a player without idUser gets
  // its 1-based position.
  static std::shared_ptr<const DefaultUserAsset> FromJson(const nlohmann::json& document,
                                                          const engine::DependencyLookup* lookup = nullptr);
};

// Loads the default-player definition `key` from the catalogue that `catalogue` gives (asked again each
// frame, so it may still be opening or appear later) and copies it into `*target`, which must outlive the
// task. A definition that cannot be loaded is logged and leaves `*target` as it was.
engine::Task LoadDefaultUser(std::function<engine::AssetCatalogue*()> catalogue, std::string key,
                             Tavol_Storage::DefaultUser_SO* target);

}  // namespace Tavol_Content
