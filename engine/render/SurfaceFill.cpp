#include "engine/render/SurfaceFill.h"

#include <cstdint>
#include <cstring>

namespace engine {
namespace {

// x / 255 rounded down, for 0 <= x <= 255 * 255, without a division.
constexpr std::uint32_t Div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }
constexpr std::uint32_t Mul255(std::uint32_t a, std::uint32_t b) { return Div255(a * b); }

// Sixteen channels (four pixels) at a time in 16-bit lanes; GCC and Clang turn these vector types into
// the machine's SIMD instructions (SSE2, NEON) or plain code where it has none.
using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
using Lanes16 = std::uint16_t __attribute__((vector_size(32)));

void BlendRow(std::uint8_t* row, int pixels, std::uint32_t inverse, const std::uint8_t add[4], bool alpha) {
  Bytes16 addPattern;
  Bytes16 keepPattern;
  for (int i = 0; i < 16; ++i) {
    addPattern[i] = add[i & 3];
    keepPattern[i] = (i & 3) == 3 && !alpha ? 0 : 0xff;
  }
  const auto factor = static_cast<std::uint16_t>(inverse);
  const int bytes = pixels * 4;
  int i = 0;
  for (; i + 16 <= bytes; i += 16) {
    Bytes16 in;
    std::memcpy(&in, row + i, sizeof in);
    Lanes16 x = __builtin_convertvector(in, Lanes16) * factor;
    x = (x + 1 + (x >> 8)) >> 8;
    const Bytes16 out = (__builtin_convertvector(x, Bytes16) + addPattern) & keepPattern;
    std::memcpy(row + i, &out, sizeof out);
  }
  for (; i < bytes; ++i) {
    const std::uint32_t channel = Mul255(inverse, row[i]) + add[i & 3];
    row[i] = (i & 3) == 3 && !alpha ? 0 : static_cast<std::uint8_t>(channel);
  }
}

}  // namespace

bool BlendFillRect(SDL_Surface* surface, const SDL_Rect& rect, const SDL_Rect* clip, SDL_Color colour) {
  if (surface == nullptr || surface->format == nullptr || SDL_MUSTLOCK(surface)) return false;
  const Uint32 format = surface->format->format;
  if (format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) return false;
  const SDL_Rect whole{0, 0, surface->w, surface->h};
  SDL_Rect area{};
  if (SDL_IntersectRect(&rect, &whole, &area) == SDL_FALSE) return true;
  if (clip != nullptr && SDL_IntersectRect(&area, clip, &area) == SDL_FALSE) return true;
  const std::uint32_t a = colour.a;
  const std::uint32_t inverse = 255u - a;
  const std::uint32_t r = Mul255(colour.r, a);
  const std::uint32_t g = Mul255(colour.g, a);
  const std::uint32_t b = Mul255(colour.b, a);
  const bool alpha = format == SDL_PIXELFORMAT_ARGB8888;
  // Both formats keep blue, green, red, then alpha (or an unused byte, which SDL leaves at zero) in memory
  // order on a little-endian machine; elsewhere SDL fills.
  if (SDL_BYTEORDER != SDL_LIL_ENDIAN) return false;
  const std::uint8_t add[4] = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                               static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(alpha ? a : 0u)};
  auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
  for (int y = area.y; y < area.y + area.h; ++y) {
    BlendRow(
        pixels + static_cast<std::ptrdiff_t>(y) * surface->pitch + static_cast<std::ptrdiff_t>(area.x) * 4,
        area.w, inverse, add, alpha);
  }
  return true;
}

}  // namespace engine
