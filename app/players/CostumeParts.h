#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/content/ContentEnums.h"

namespace Tavol_CostumeSelection {

// The costume screen's categories, one tab each.
enum class CostumeParts {
  BODY = 0,
  FACE = 1,
  HAIR = 2,
  CLOTHES = 3,
  ACCESORIES = 4,
};

// The five categories in the order the list keeps them.
inline constexpr CostumeParts kCostumePartsInListOrder[] = {CostumeParts::BODY, CostumeParts::ACCESORIES,
                                                            CostumeParts::CLOTHES, CostumeParts::FACE,
                                                            CostumeParts::HAIR};

std::string_view CostumePartName(CostumeParts part);

// The category an avatar part's items are listed under; none for Extra items, which get a button that
// belongs to no category.
std::optional<CostumeParts> CategoryForAvatarPart(Tavol_Content::AvatarPart part);
// The category the screen opens on for a newly won item of that part (an Extra item opens BODY).
CostumeParts StartingCategoryForAvatarPart(Tavol_Content::AvatarPart part);
// Whether the category shows the none button (categories that may be left empty).
bool CategoryHasNoneButton(CostumeParts category);
// The parts the none button takes off in that category.
std::vector<Tavol_Content::AvatarPart> PartsTakenOffByNone(CostumeParts category);

// What the name fields accept. A name or surname keeps letters of any alphabet the font draws (Spanish
// letters with accents, ñ, ü, ç...), digits, blanks, hyphens, apostrophes and full stops; control
// characters, emoji and other symbols are dropped, and a text longer than its limit is cut.
struct NameRules {
  static constexpr std::size_t kMaxNameLength = 20;     // characters
  static constexpr std::size_t kMaxSurnameLength = 30;  // characters

  struct Cleaned {
    std::string text;
    bool refusedCharacters = false;  // something was dropped
    bool cut = false;                // it was longer than the limit
  };
  // The text with the refused characters dropped (invalid UTF-8 counts as refused), runs of blanks
  // collapsed to one, no leading blank, and cut to `limit` characters.
  static Cleaned Clean(std::string_view text, std::size_t limit);
  // Whether one code point is accepted.
  static bool IsAccepted(char32_t codePoint);
  // The text without leading and trailing blanks.
  static std::string Trimmed(std::string_view text);
};

}  // namespace Tavol_CostumeSelection
