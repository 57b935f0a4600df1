#pragma once

#include <string>

#include "app/core/Language.h"
#include "app/core/LocalizedTextsDefinitions.h"
#include "app/core/Translations_SO.h"

namespace Tavol_Language {

// The texts the game must be able to show without its catalogue: what stops the start (the catalogue
// itself may be what is missing), the notice that progress cannot be saved and the viewer's word that
// none of a slot's cards can be opened (a damaged catalogue). The catalogue's global
// table carries the same entries; these copies stand in while it has not come or when it lacks them.
const Translations_SO& BuiltInTranslations();

// The text of `id`: the global table's in the current language when it has one, else the built-in copy
// in that language. Before the language manager exists, `language` is used.
std::string TextOrBuiltIn(LocalizedTextsDefinitions id, Language language = Language::Esp);

}  // namespace Tavol_Language
