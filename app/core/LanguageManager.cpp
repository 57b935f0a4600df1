/*
 * Restores the current language from the settings, loads the global translation table in a
 * background task and looks texts up in it. Awake picks the language; the task later replaces
 * listTranslations and raises the event. Lookups read the table and language at the moment of the
 * call, so text fetched earlier has to be asked for again after either changes.
 */
#include "app/core/LanguageManager.h"

#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Settings.h"

namespace Tavol_Language {

void LanguageManager::Awake() {
  if (!RegisterInstance()) {
    return;
  }
  // Resets any language set before waking, so a missing or unknown stored name ends in Esp.
  currentLanguage_ = Language::Esp;
  if (const std::optional<std::string> stored = world().settings().GetString(kLanguageSettingKey)) {
    if (const std::optional<Language> language = LanguageFromName(*stored)) {
      currentLanguage_ = *language;
    } else {
      engine::Log::Warning("[LanguageManager] Idioma guardado desconocido: " + *stored + "; se usa Esp");
    }
  }
  SetLoaded();
}

void LanguageManager::ChooseLanguage(Language language) {
  currentLanguage_ = language;
  // Stores the name, not the enum number, because Awake reads it back through LanguageFromName.
  world().settings().SetString(kLanguageSettingKey, std::string(LanguageName(language)));
}

void LanguageManager::LoadGlobalTable(engine::AssetCatalogue& catalogue, std::string key) {
  globalTableLoading_ = true;
  StartTask(LoadGlobalTableTask(&catalogue, std::move(key)));
}

engine::Task LanguageManager::LoadGlobalTableTask(engine::AssetCatalogue* catalogue, std::string key) {
  engine::AsyncOperationHandle handle = catalogue->LoadAssetAsync(key);
  // The lambda may refer to handle because the coroutine frame keeps it alive while suspended.
  co_await engine::WaitUntil([&handle] { return handle.IsDone(); });
  std::optional<Translations_SO> table;
  if (handle.Succeeded() && handle.Result() != nullptr) {
    table = Translations_SO::FromAsset(*handle.Result());
  } else {
    engine::Log::Error("[LanguageManager] ERROR: No se han podido cargar las traducciones: " + key + " (" +
                       handle.Error() + ")");
  }
  // The table is built from the asset before its handle is released.
  engine::AssetCatalogue::Release(handle);
  globalTableLoading_ = false;
  if (!table) {
    co_return;
  }
  SetGlobalTable(*table);
  // Set before the event, so listeners already see the table as loaded.
  globalTableLoaded_ = true;
  eventOnTranslationsLoaded.Invoke();
}

std::string LanguageManager::GetTranslationForTextDefinition(LocalizedTextsDefinitions id) const {
  for (const LocalizedText& entry : listTranslations) {
    if (entry.idLocalizedText != id) {
      continue;
    }
    for (const TextWithTranslation& translation : entry.translations) {
      if (translation.language == currentLanguage_) {
        // An empty translation counts as found and logs nothing.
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
