#pragma once

#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "app/core/Translations_SO.h"
#include "engine/assets/LoadedAsset.h"

namespace Tavol_Content {

// The catalogue's form of a translation set (Tavol_Language::Translations_SO).
class TranslationsAsset : public engine::AssetObject {
 public:
  Tavol_Language::Translations_SO value;

  static std::shared_ptr<const TranslationsAsset> FromJson(const nlohmann::json& document);
};

}  // namespace Tavol_Content
