#pragma once

#include "app/content/ContentEnums.h"

namespace Tavol_Visores {

// The text size classes and fonts of the cards are authored with the card definitions.
using Tavol_Content::FontsForFichas;
using Tavol_Content::FontSizesForFichas;

}  // namespace Tavol_Visores
