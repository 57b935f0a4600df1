#pragma once

#include <vector>

#include "app/viewer/framework/FontSizesForFichas.h"

namespace Tavol_Visores {

// A point size for one size class; a text that supports both classes holds a list of these.
struct CustomizableFontSize {
  FontSizesForFichas sizeDescription = FontSizesForFichas::Grande;
  int size = 0;

  // The point size for `wanted`: the last matching entry wins; `fallback` when none matches.
  static int SizeFor(const std::vector<CustomizableFontSize>& sizes, FontSizesForFichas wanted,
                     int fallback) {
    int result = fallback;
    for (const CustomizableFontSize& entry : sizes) {
      if (entry.sizeDescription == wanted) result = entry.size;
    }
    return result;
  }
};

}  // namespace Tavol_Visores
