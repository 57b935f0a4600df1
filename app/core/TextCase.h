#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Tavol_Utils {

// Upper case of a UTF-8 Spanish text: ASCII letters and the accented letters of Spanish and Valencian
// (á é í ó ú à è ò ü ï ñ ç); every other character is kept as it is.
std::string ToUpperText(std::string_view text);

// The length of a UTF-8 text in 16-bit text units (a character outside the basic plane counts two), the
// way the screens count the characters of a code or a password.
std::size_t Utf16Length(std::string_view text);

}  // namespace Tavol_Utils
