#pragma once

#include "app/core/LocalizedTextsDefinitions.h"
#include "app/core/TextWithTranslation.h"

namespace Tavol_Language {

// One text id with its translations.
struct LocalizedText {
  LocalizedTextsDefinitions idLocalizedText = LocalizedTextsDefinitions::VARIOS_DISFRAZ;
  TranslationList translations;
};

}  // namespace Tavol_Language
