#pragma once

#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/content/ContentEnums.h"
#include "engine/assets/AssetReference.h"
#include "engine/assets/LoadedAsset.h"
#include "engine/core/Math.h"

namespace Tavol_Content {

// The look of a verb-form word button in one status.
struct VerbButtonStyle {
  TVerbButtonStatus status = TVerbButtonStatus::OFFLINE;
  engine::Color fontColor = engine::Color::Black();
  engine::AssetReference sprButton;
};

class VerbButtonStyles_SO : public engine::AssetObject {
 public:
  std::vector<VerbButtonStyle> listButtonStyles;

  // The first style for that status, or null.
  const VerbButtonStyle* GetStyle(TVerbButtonStatus status) const;

  static std::shared_ptr<const VerbButtonStyles_SO> FromJson(const nlohmann::json& document);
};

}  // namespace Tavol_Content
