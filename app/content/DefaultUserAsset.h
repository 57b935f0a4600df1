#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/storage/DefaultUser_SO.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/assets/LoadedAsset.h"

namespace Tavol_Content {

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

}  // namespace Tavol_Content
