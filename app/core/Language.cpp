/*
 * Converts between a Language and its short name; LanguageFromName searches through LanguageName,
 * so the spellings live in one place and only an exact, case-sensitive match counts.
 */
#include "app/core/Language.h"

namespace Tavol_Language {

std::string_view LanguageName(Language language) {
  switch (language) {
    case Language::Esp:
      return "Esp";
    case Language::Val:
      return "Val";
    case Language::Eng:
      return "Eng";
  }
  return "Esp";
}

std::optional<Language> LanguageFromName(std::string_view name) {
  for (Language language : {Language::Esp, Language::Val, Language::Eng}) {
    if (LanguageName(language) == name) {
      return language;
    }
  }
  return std::nullopt;
}

}  // namespace Tavol_Language
