#pragma once

#include <string>
#include <string_view>

namespace Tavol_Utils {

// Upper case of a UTF-8 Spanish text: ASCII letters and the accented letters of Spanish and Valencian
// (á é í ó ú à è ò ü ï ñ ç); every other character is kept as it is.
std::string ToUpperText(std::string_view text);

}  // namespace Tavol_Utils
