/*
 * Sorts avatar parts into the costume screen's tabs and filters the text typed into the name
 * fields. The category functions are plain lookups without state, and the none button's list of
 * parts has to mirror the mapping from part to category. Text cleaning works one code point at a
 * time: DecodeUtf8 reads it, IsAccepted judges it and AppendUtf8 writes it back, so malformed
 * bytes do not reach the result.
 */
#include "app/players/CostumeParts.h"

namespace Tavol_CostumeSelection {

using Tavol_Content::AvatarPart;

std::string_view CostumePartName(CostumeParts part) {
  switch (part) {
    case CostumeParts::BODY:
      return "BODY";
    case CostumeParts::FACE:
      return "FACE";
    case CostumeParts::HAIR:
      return "HAIR";
    case CostumeParts::CLOTHES:
      return "CLOTHES";
    case CostumeParts::ACCESORIES:
      return "ACCESORIES";
  }
  // Reached only by a value outside the enumeration, since the switch covers the named ones.
  return "BODY";
}

std::optional<CostumeParts> CategoryForAvatarPart(AvatarPart part) {
  switch (part) {
    case AvatarPart::Cara:
      return CostumeParts::FACE;
    case AvatarPart::Cuerpo:
      return CostumeParts::BODY;
    case AvatarPart::Traje:
      return CostumeParts::CLOTHES;
    case AvatarPart::Pelo:
      return CostumeParts::HAIR;
    case AvatarPart::Barba:
    case AvatarPart::Gafas:
    case AvatarPart::Gorro:
      return CostumeParts::ACCESORIES;
    case AvatarPart::Extra:
      return std::nullopt;
  }
  return std::nullopt;
}

CostumeParts StartingCategoryForAvatarPart(AvatarPart part) {
  return CategoryForAvatarPart(part).value_or(CostumeParts::BODY);
}

bool CategoryHasNoneButton(CostumeParts category) {
  return category == CostumeParts::HAIR || category == CostumeParts::CLOTHES ||
         category == CostumeParts::ACCESORIES;
}

// Keep this in step with CategoryForAvatarPart and CategoryHasNoneButton: ACCESORIES gathers three
// parts, so its none button has to clear all three. BODY and FACE have no none button and give an
// empty list.
std::vector<AvatarPart> PartsTakenOffByNone(CostumeParts category) {
  switch (category) {
    case CostumeParts::ACCESORIES:
      return {AvatarPart::Barba, AvatarPart::Gafas, AvatarPart::Gorro};
    case CostumeParts::CLOTHES:
      return {AvatarPart::Traje};
    case CostumeParts::HAIR:
      return {AvatarPart::Pelo};
    case CostumeParts::BODY:
    case CostumeParts::FACE:
      return {};
  }
  return {};
}

namespace {

// Decodes one UTF-8 sequence at `i`; false (and one byte consumed) for a malformed one.
bool DecodeUtf8(std::string_view text, std::size_t& i, char32_t& codePoint) {
  // Where plain char is signed, a byte such as 0xC3 would be negative and pass for ASCII in the
  // first test below.
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    codePoint = lead;
    ++i;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    // The smallest value that needs this length. It exposes overlong forms: C0 AF decodes to 0x2F,
    // which is below 0x80 and is refused.
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    ++i;
    return false;
  }
  if (i + length > text.size()) {
    ++i;
    return false;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(i + k);
    if ((next & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the byte that broke the sequence gets its own turn: C3
      // 41 refuses C3 and still yields A.
      ++i;
      return false;
    }
    // Six bits are added per continuation byte: C3 B1 gives (0x03 << 6) | 0x31 = 0xF1, the letter
    // ñ.
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++i;
    return false;
  }
  i += length;
  codePoint = value;
  return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool NameRules::IsAccepted(char32_t cp) {
  if ((cp >= U'a' && cp <= U'z') || (cp >= U'A' && cp <= U'Z') || (cp >= U'0' && cp <= U'9')) return true;
  if (cp == U' ' || cp == U'-' || cp == U'\'' || cp == U'.' || cp == U'\u2019') return true;
  // Latin-1 letters (not the multiplication and division signs), then Latin Extended-A and -B.
  if (cp >= 0xC0 && cp <= 0xFF) return cp != 0xD7 && cp != 0xF7;
  return cp >= 0x100 && cp <= 0x24F;
}

NameRules::Cleaned NameRules::Clean(std::string_view text, std::size_t limit) {
  Cleaned result;
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    if (!DecodeUtf8(text, i, cp) || !IsAccepted(cp)) {
      result.refusedCharacters = true;
      continue;
    }
    // Dropped blanks set no flag and use none of the limit. With limit 4, "  Ana   B" becomes "Ana
    // " and the B then sets cut, so one trailing blank can remain.
    if (cp == U' ' && (result.text.empty() || result.text.back() == ' ')) continue;
    // The limit counts code points, not bytes, so ñ counts once although it takes two bytes. A
    // limit of 0 means no limit.
    if (limit != 0 && count >= limit) {
      result.cut = true;
      break;
    }
    AppendUtf8(result.text, cp);
    ++count;
  }
  return result;
}

// Text made of blanks alone gives an empty string, which is how Save recognises a name left blank.
std::string NameRules::Trimmed(std::string_view text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

}  // namespace Tavol_CostumeSelection
