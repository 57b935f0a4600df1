/*
 * Wraps a parsed translation set as a catalogue asset; the parser takes text, so the document is
 * serialised again first, and a failed parse gives null.
 */
#include "app/content/TranslationsAsset.h"

#include <nlohmann/json.hpp>

namespace Tavol_Content {

std::shared_ptr<const TranslationsAsset> TranslationsAsset::FromJson(const nlohmann::json& document) {
  std::optional<Tavol_Language::Translations_SO> parsed =
      Tavol_Language::Translations_SO::FromJson(document.dump());
  if (!parsed) return nullptr;
  auto asset = std::make_shared<TranslationsAsset>();
  asset->value = std::move(*parsed);
  return asset;
}

}  // namespace Tavol_Content
