/*
 * Parses a hex colour by folding its digits into one 32-bit value and splitting that into four
 * channels; out is written only on success.
 */
#include "engine/core/Math.h"

#include <cstring>

namespace engine {

bool Color::FromHex(const char* text, Color& out) {
  if (text == nullptr || text[0] != '#') return false;
  const size_t len = std::strlen(text + 1);
  if (len != 6 && len != 8) return false;
  std::uint32_t value = 0;
  for (size_t i = 1; i <= len; ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  // Six digits get an opaque alpha: "#FF8000" gives 0xFF8000, then 0xFF8000FF, so g becomes
  // 128/255, about 0.5.
  if (len == 6) value = (value << 8) | 0xFFu;
  out = {static_cast<float>((value >> 24) & 0xFF) / 255.f, static_cast<float>((value >> 16) & 0xFF) / 255.f,
         static_cast<float>((value >> 8) & 0xFF) / 255.f, static_cast<float>(value & 0xFF) / 255.f};
  return true;
}

}  // namespace engine
