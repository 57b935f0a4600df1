#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Math.h"

namespace engine {

// A decoded picture, shared by every sprite cut from it (one texture for a whole atlas). The asset loader
// fills the pixels; the renderer keeps its texture for it (keyed by this object's address) and may hang
// its own native data on `native`.
struct SpriteImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
  std::shared_ptr<void> native;    // e.g. the SDL surface it was decoded into
};

// 9-slice borders in sprite pixels: the parts that keep their size when a sliced image stretches.
struct SpriteBorder {
  float left = 0;
  float bottom = 0;
  float right = 0;
  float top = 0;

  bool IsZero() const { return left == 0 && bottom == 0 && right == 0 && top == 0; }
  constexpr bool operator==(const SpriteBorder&) const = default;
};

// A region of a picture as the UI shows it.
struct Sprite {
  std::string name;                          // the catalogue key it was loaded by, for diagnostics
  std::shared_ptr<const SpriteImage> image;  // null: a plain (untextured) sprite of the given size
  Rect region;                               // pixels within the image, y down from its top-left corner
  Vector2 size;                              // pixels
  SpriteBorder border;
  float pixelsPerUnit = 1;  // sprite pixels per canvas unit at native size

  // The size in canvas units at native size.
  Vector2 NativeSize() const {
    const float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 1;
    return {size.x / ppu, size.y / ppu};
  }
  // A whole-picture sprite.
  static std::shared_ptr<const Sprite> FromImage(std::string name, std::shared_ptr<const SpriteImage> image,
                                                 SpriteBorder border = {}) {
    auto sprite = std::make_shared<Sprite>();
    sprite->name = std::move(name);
    const float w = image ? static_cast<float>(image->width) : 0;
    const float h = image ? static_cast<float>(image->height) : 0;
    sprite->image = std::move(image);
    sprite->region = {0, 0, w, h};
    sprite->size = {w, h};
    sprite->border = border;
    return sprite;
  }
};

using SpriteHandle = std::shared_ptr<const Sprite>;

}  // namespace engine
