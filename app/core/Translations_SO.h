#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app/core/LocalizedText.h"

namespace engine {
struct LoadedAsset;
}

namespace Tavol_Language {

// A set of translated texts authored as a data asset: the global table, or one screen's own set.
class Translations_SO {
 public:
  std::vector<LocalizedText> listTranslations;

  // The translations of the first entry with that id; a new empty list when there is none.
  TranslationList GetTranslationsForTextId(LocalizedTextsDefinitions id) const;

  // Reads a definition file of the catalogue: {"listTranslations": [{"idLocalizedText": NAME or number,
  // "translations": [{"language": "Esp", "translatedText": "..."}]}]}. Malformed text gives none with an
  // error line; an entry with an unknown id or language is skipped with a warning, the rest is kept.
  static std::optional<Translations_SO> FromJson(std::string_view text);
  // The same from a Translations_SO definition loaded from the catalogue ("translations/global", or a
  // screen's own set such as "translations/costume"); none, with an error line, for anything else.
  static std::optional<Translations_SO> FromAsset(const engine::LoadedAsset& asset);
};

}  // namespace Tavol_Language
