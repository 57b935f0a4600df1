#include "app/core/LanguageManager.h"

#include "engine/core/Log.h"

namespace Tavol_Language {

void LanguageManager::Awake() {
  if (!RegisterInstance()) {
    return;
  }
  currentLanguage_ = Language::Esp;
  SetLoaded();
}

std::string LanguageManager::GetTranslationForTextDefinition(LocalizedTextsDefinitions id) const {
  for (const LocalizedText& entry : listTranslations) {
    if (entry.idLocalizedText != id) {
      continue;
    }
    for (const TextWithTranslation& translation : entry.translations) {
      if (translation.language == currentLanguage_) {
        return translation.translatedText;
      }
    }
  }
  engine::Log::Error("[LanguageManager] ERROR: No se ha encontrado traduccion para el id: " +
                     LocalizedTextName(id));
  return {};
}

std::string LanguageManager::GetTranslationForListOfTexts(const TranslationList& list) const {
  for (const TextWithTranslation& translation : list) {
    if (translation.language == currentLanguage_) {
      return translation.translatedText;
    }
  }
  engine::Log::Error(
      "[LanguageManager] ERROR: No se ha encontrado traduccion en la lista para el idioma actual");
  return {};
}

}  // namespace Tavol_Language
