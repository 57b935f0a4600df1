#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Tavol_Language {

// The languages a text can be translated to. The interface shows the chosen one (Spanish by default);
// exercise cards are always in Spanish.
enum class Language {
  Esp = 0,  // Spanish
  Val = 1,  // Valencian
  Eng = 2,  // English
};

// "Esp", "Val" or "Eng".
std::string_view LanguageName(Language language);
// The language of that name; none for any other text.
std::optional<Language> LanguageFromName(std::string_view name);

}  // namespace Tavol_Language
