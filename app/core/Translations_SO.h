#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app/core/LocalizedText.h"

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
};

}  // namespace Tavol_Language
