/*
 * Turns URL-encoded text into checked strings and back, and escapes text for HTML. Form::Parse
 * cuts a body at "&" and at the first "=" of a pair, and sends names and values through Decode,
 * which undoes the escapes and then has IsValidUtf8 judge the result. DecodeSegment takes the same
 * route with "+" kept. The functions keep no state between calls.
 */
#include "backend/Form.h"

#include <cstdint>

namespace tavol_backend {

namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Decode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: "%41" passes with i + 2 = 2 < 3, while a "%4" at the
      // end is refused.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = Hex(text[i + 1]), lo = Hex(text[i + 2]);
      // A NUL is never text a person typed, and PostgreSQL cannot store it.
      if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return std::nullopt;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  // Checked after decoding, because one character may be spread over several escapes: "%C3%B1" is
  // valid only as a pair.
  if (!IsValidUtf8(out)) return std::nullopt;
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A lead byte whose continuation bytes are cut off by the end is refused before they are read.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses a code point written longer than needed (C0 AF would be a two-byte "/"), UTF-16
    // surrogates, and values past the Unicode limit.
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
        cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) == 0x80) continue;
    // A lead byte F0 or above starts a code point beyond 16 bits, which takes a surrogate pair:
    // "ñ" counts 1, an emoji of four bytes 2.
    units += (c & 0xF8) == 0xF0 ? 2 : 1;
  }
  return units;
}

std::optional<Form> Form::Parse(std::string_view body, std::string& error) {
  Form form;
  std::size_t start = 0;
  while (start <= body.size()) {
    std::size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view pair = body.substr(start, end - start);
    if (!pair.empty()) {
      const std::size_t eq = pair.find('=');
      // Without "=", eq is npos: the whole pair is the name and the value is empty.
      const auto name = Decode(pair.substr(0, eq), true);
      const auto value =
          Decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), true);
      if (!name || !value) {
        error = "codificacion del formulario no valida";
        return std::nullopt;
      }
      // Names are compared once decoded, so "a=1&%61=2" is a repeat and fails the whole form.
      if (!form.fields.emplace(*name, *value).second) {
        error = "campo repetido: " + *name;
        return std::nullopt;
      }
    }
    if (end == body.size()) break;
    start = end + 1;
  }
  return form;
}

std::optional<std::string> DecodeSegment(std::string_view segment) { return Decode(segment, false); }

std::string UrlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace tavol_backend
