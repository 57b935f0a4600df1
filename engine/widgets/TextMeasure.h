#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace engine {

class Text;

// Where letters fall inside a text widget as the renderer lays them out, for widgets that place things
// beside them (an input field's caret). A world service set by the window's owner; widgets that find
// none estimate from the font size.
struct TextMeasure {
  // The x of the point just after the first `characters` characters of `shown`, from the left edge of the
  // text widget's box, in canvas units.
  std::function<float(const Text& text, std::string_view shown, std::size_t characters)> caretX;
};

}  // namespace engine
