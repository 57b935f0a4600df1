#pragma once

#include <string>
#include <vector>

#include "app/core/Language.h"
#include "app/core/LocalizedText.h"
#include "app/core/Singleton.h"
#include "app/core/Translations_SO.h"

namespace Tavol_Language {

// Holds the global table of translated texts and the current language (always Spanish).
class LanguageManager : public Tavol_Utils::Singleton<LanguageManager> {
 public:
  // The global table; set before the object wakes, or later with SetGlobalTable.
  std::vector<LocalizedText> listTranslations;

  Language CurrentLanguage() const { return currentLanguage_; }
  void SetCurrentLanguage(Language language) { currentLanguage_ = language; }

  void SetGlobalTable(const Translations_SO& table) { listTranslations = table.listTranslations; }

  // The text of `id` in the current language: the first entry with that id that has the language wins,
  // so an entry without it does not hide a later one. Empty text and an error line when none has it.
  std::string GetTranslationForTextDefinition(LocalizedTextsDefinitions id) const;
  // The text of the first item in the current language; empty text and an error line otherwise.
  std::string GetTranslationForListOfTexts(const TranslationList& list) const;

  std::string KindName() const override { return "LanguageManager"; }

 protected:
  void Awake() override;

 private:
  Language currentLanguage_ = Language::Esp;
};

}  // namespace Tavol_Language
