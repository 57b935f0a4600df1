#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/core/Log.h"

namespace Tavol_Utils {

// The longest texts the game takes from outside (the catalogue and the server), in bytes of UTF-8. Far
// above anything written for the game (the longest help text is about 400 bytes), low enough that a
// damaged text can neither fill memory nor make a screen lay out a book. The content validator holds the
// same numbers.
struct TextLimits {
  // Identifiers, keys, dates, names, single words, button and option titles.
  static constexpr std::size_t kShortText = 256;
  // Statements, sentences, rules, help, descriptions, translations.
  static constexpr std::size_t kLongText = 2048;
  // The server's sign-in token and its messages.
  static constexpr std::size_t kServerToken = 8192;
  static constexpr std::size_t kServerMessage = 1024;
};

// True when `text` fits `limit`; otherwise logs "<who> ERROR: Texto demasiado largo en <field>: N bytes
// (maximo M); se ignora" and returns false, so the caller reads the field as missing.
inline bool FitsTextLimit(std::string_view who, std::string_view field, std::string_view text,
                          std::size_t limit) {
  if (text.size() <= limit) return true;
  engine::Log::Error(std::string(who) + " ERROR: Texto demasiado largo en " + std::string(field) + ": " +
                     std::to_string(text.size()) + " bytes (maximo " + std::to_string(limit) +
                     "); se ignora");
  return false;
}

}  // namespace Tavol_Utils
