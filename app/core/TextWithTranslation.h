/*
 * Pairs a language with its text; a default pair is Esp with an empty string, and two pairs are
 * equal only when both language and text match.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/core/Language.h"

namespace Tavol_Language {

// One text in one language.
struct TextWithTranslation {
  Language language = Language::Esp;
  std::string translatedText;

  TextWithTranslation() = default;
  TextWithTranslation(Language lang, std::string translation)
      : language(lang), translatedText(std::move(translation)) {}

  bool operator==(const TextWithTranslation&) const = default;
};

using TranslationList = std::vector<TextWithTranslation>;

}  // namespace Tavol_Language
