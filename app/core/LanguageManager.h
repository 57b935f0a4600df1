#pragma once

#include <string>
#include <vector>

#include "app/core/Language.h"
#include "app/core/LocalizedText.h"
#include "app/core/Singleton.h"
#include "app/core/Translations_SO.h"
#include "engine/core/Event.h"
#include "engine/core/Task.h"

namespace engine {
class AssetCatalogue;
struct LoadedAsset;
}  // namespace engine

namespace Tavol_Language {

// Holds the global table of translated texts and the current language: Spanish unless the stored setting
// "language" names another ("Esp", "Val" or "Eng"; the executable's --language option writes it).
class LanguageManager : public Tavol_Utils::Singleton<LanguageManager> {
 public:
  // The catalogue key of the global table.
  static constexpr const char* kGlobalTableKey = "translations/global";
  // The stored setting with the chosen language's name.
  static constexpr const char* kLanguageSettingKey = "language";

  // The global table; set before the object wakes, or later with SetGlobalTable.
  std::vector<LocalizedText> listTranslations;

  Language CurrentLanguage() const { return currentLanguage_; }
  void SetCurrentLanguage(Language language) { currentLanguage_ = language; }
  // Sets the current language and keeps it in the stored settings for the next runs. Screens built from
  // then on show it; a screen already shown keeps its texts until it is built again.
  void ChooseLanguage(Language language);

  void SetGlobalTable(const Translations_SO& table) { listTranslations = table.listTranslations; }
  // Loads the global table from the catalogue in the background; when it is in, it replaces the table
  // and eventOnTranslationsLoaded is raised. A failed load is logged and leaves the table as it was.
  void LoadGlobalTable(engine::AssetCatalogue& catalogue, std::string key = kGlobalTableKey);
  bool globalTableLoaded() const { return globalTableLoaded_; }
  // True while the global table is on its way from the catalogue.
  bool globalTableLoading() const { return globalTableLoading_; }
  // Raised once the global table has come from the catalogue, so texts already shown can be redrawn.
  engine::Event<> eventOnTranslationsLoaded;

  // The text of `id` in the current language: the first entry with that id that has the language wins,
  // so an entry without it does not hide a later one. Empty text and an error line when none has it.
  std::string GetTranslationForTextDefinition(LocalizedTextsDefinitions id) const;
  // The text of the first item in the current language; empty text and an error line otherwise.
  std::string GetTranslationForListOfTexts(const TranslationList& list) const;

  std::string KindName() const override { return "LanguageManager"; }

 protected:
  void Awake() override;

 private:
  engine::Task LoadGlobalTableTask(engine::AssetCatalogue* catalogue, std::string key);

  Language currentLanguage_ = Language::Esp;
  bool globalTableLoaded_ = false;
  bool globalTableLoading_ = false;
};

}  // namespace Tavol_Language
