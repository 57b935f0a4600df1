#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/assets/AssetReference.h"
#include "engine/assets/LoadedAsset.h"

namespace Tavol_PlayerSelection {

// The head drawn on player buttons for one body item's picture.
struct BodyToHeadItem {
  engine::AssetReference referenceBody;  // compared by the referenced asset's key
  engine::AssetReference spriteHeadForBody;
};

class BodyToHead_SO : public engine::AssetObject {
 public:
  std::vector<BodyToHeadItem> listBodiesWithHeads;

  // The first entry whose body picture has that key, or null.
  const BodyToHeadItem* FindForBody(const std::string& bodyKey) const;

  static std::shared_ptr<const BodyToHead_SO> FromJson(const nlohmann::json& document);
};

}  // namespace Tavol_PlayerSelection
