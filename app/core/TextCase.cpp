/*
 * Walks UTF-8 text byte by byte without decoding whole characters: one function changes case in
 * place of each letter, the other counts 16-bit units from lead bytes alone.
 */
#include "app/core/TextCase.h"

namespace Tavol_Utils {

std::string ToUpperText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 'a' && c <= 'z') {
      out.push_back(static_cast<char>(c - 'a' + 'A'));
    } else if (c == 0xC3 && i + 1 < text.size()) {
      // Two-byte letters U+00E0..U+00FE map to U+00C0..U+00DE by clearing bit 5 (except the division sign).
      const auto next = static_cast<unsigned char>(text[i + 1]);
      // For example ñ, bytes C3 B1, becomes C3 91, which is Ñ. The output always has as many bytes
      // as the input.
      out.push_back(static_cast<char>(c));
      out.push_back(static_cast<char>((next >= 0xA0 && next <= 0xBE && next != 0xB7) ? next - 0x20 : next));
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length, so the text must be valid UTF-8. Characters of 1, 2
    // and 4 bytes add 1, 1 and 2 units: 7 bytes, length 4.
    const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    units += bytes == 4 ? 2 : 1;
    i += bytes;
  }
  return units;
}

}  // namespace Tavol_Utils
