/*
 * Draws tinted quads, fans and nine-cell bordered rectangles through SDL, mapping local points to
 * the canvas and then to window pixels. While a recorder is set, the same calls draw nothing and
 * write down their inputs and bounds instead. A later pass limited to a region repeats those calls
 * in the same order, and Emit pairs them with the recorded items by position. The clip stack is
 * kept in canvas units and turned into pixels on each change. On the software renderer, smooth
 * stretched copies are kept between frames until EndFrame finds them unused.
 */
#include "engine/render/Painter.h"

#include <algorithm>
#include <cmath>

#include "engine/render/SurfaceFill.h"

namespace engine {
namespace {

// What each recorded call begins with, so calls of different kinds never read alike.
enum class Recorded : std::uint32_t { Quad = 1, Fan, Sliced };

// A map whose image of an axis-aligned rectangle is again one (unrotated, mirrored or turned by a
// quarter): the software renderer may then draw its triangles as a stretched copy.
bool KeepsAxes(const Affine2D& m) { return (m.b == 0 && m.c == 0) || (m.a == 0 && m.d == 0); }

// The window rectangle SDL's software renderer fills for a floating-point one (it truncates each field).
SDL_Rect TruncatedRect(float x, float y, float w, float h) {
  // Position and size are cut separately: x 10.6 with width 5.7 gives 10 and 5, so the right edge
  // falls at 15 although the exact one is 16.3.
  return {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
}

// What a rectangle SDL truncates to surely covers: a pixel less on every side.
PixelRect SurelyCovered(const SDL_Rect& r) { return {r.x + 1, r.y + 1, r.x + r.w - 1, r.y + r.h - 1}; }

// The texture pixels a uv region names.
SDL_Rect SourceRect(SDL_Texture* texture, const UvRect& uv) {
  // Both stay 0 if the query fails, which yields an empty rectangle that DrawQuad skips.
  int tw = 0;
  int th = 0;
  SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
  return {static_cast<int>(std::lround(uv.u0 * static_cast<float>(tw))),
          static_cast<int>(std::lround(uv.v0 * static_cast<float>(th))),
          static_cast<int>(std::lround((uv.u1 - uv.u0) * static_cast<float>(tw))),
          static_cast<int>(std::lround((uv.v1 - uv.v0) * static_cast<float>(th)))};
}

// Sides of 2^30 still fit an int, so the width of this rectangle can be computed without overflow.
constexpr PixelRect kEverywhere{-(1 << 29), -(1 << 29), 1 << 29, 1 << 29};

// Writes the part of an entry that all kinds share; the caller appends its own shape data and
// FinishItem closes the entry with the clip.
void Record(DrawSignature& s, Recorded kind, SDL_Texture* texture, const UvRect& uv, const Affine2D& toCanvas,
            Color color) {
  s.Add(static_cast<std::uint32_t>(kind));
  s.Add(static_cast<const void*>(texture));
  s.Add(uv.u0);
  s.Add(uv.v0);
  s.Add(uv.u1);
  s.Add(uv.v1);
  s.Add(toCanvas);
  s.Add(color);
}

}  // namespace

// A null renderer or a failed query leaves software_ false, which turns off every shortcut that
// relies on how SDL's software renderer behaves.
Painter::Painter(SDL_Renderer* renderer) : renderer_(renderer) {
  SDL_RendererInfo info{};
  software_ = renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0 &&
              (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

SDL_Color ToSdlColor(Color c) {
  // Clamped before scaling, because a channel of 1.2 would give 306 and wrap in 8 bits. 0.5
  // becomes 127.5 and rounds to 128.
  auto channel = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

// Vertex colours carry the tint of triangles; the texture's own modulation (set by plain copies) must not
// apply on top.
void Painter::ResetModulation(SDL_Texture* texture) {
  if (texture == nullptr) return;
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
}

SDL_Vertex Painter::Vertex(const Affine2D& toCanvas, Vector2 local, float u, float v, SDL_Color color) const {
  const Vector2 pixel = layout_.CanvasToWindow(toCanvas.Apply(local));
  return SDL_Vertex{SDL_FPoint{pixel.x, pixel.y}, color, SDL_FPoint{u, v}};
}

// Takes the smallest and largest window coordinates over all points, since a rotation can make any
// corner the outermost. The result is widened by a pixel on each side after rounding outwards:
// 10.2 to 20.7 becomes 9 to 22.
PixelRect Painter::BoundsOf(const Affine2D& toCanvas, const Vector2* points, std::size_t count) const {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Vector2 p = layout_.CanvasToWindow(toCanvas.Apply(points[i]));
    if (i == 0 || p.x < x0) x0 = p.x;
    if (i == 0 || p.y < y0) y0 = p.y;
    if (i == 0 || p.x > x1) x1 = p.x;
    if (i == 0 || p.y > y1) y1 = p.y;
  }
  // Points that are not finite give no usable bounds, so the item counts as touching everything
  // rather than being left out of a redraw.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
    return kEverywhere;
  // Converting a float beyond the range of int is undefined, hence the clamp; 1e9 also leaves room
  // for the extra pixel.
  auto toInt = [](float v) { return static_cast<int>(std::clamp(v, -1e9f, 1e9f)); };
  return {toInt(std::floor(x0)) - 1, toInt(std::floor(y0)) - 1, toInt(std::ceil(x1)) + 1,
          toInt(std::ceil(y1)) + 1};
}

// Ends the entry that starts at word begin. The clip is added after the call's own inputs, so the
// same shape under another clip does not compare equal, and item.end is read after that to include
// it.
void Painter::FinishItem(std::uint32_t begin, PixelRect bounds, PixelRect opaque, SDL_Texture* texture,
                         bool clipSensitive) {
  recorder_->Add(clipped_);
  recorder_->Add(clipPixels_.x0);
  recorder_->Add(clipPixels_.y0);
  recorder_->Add(clipPixels_.x1);
  recorder_->Add(clipPixels_.y1);
  if (items_ == nullptr) return;
  const PixelRect clip = clipped_ ? clipPixels_ : kEverywhere;
  PaintedItem item;
  item.begin = begin;
  item.end = static_cast<std::uint32_t>(recorder_->size());
  // Something wholly outside the clip ends up with empty bounds, which overlap nothing, so Emit
  // skips it in every region rectangle.
  item.bounds = bounds.Intersect(clip);
  item.opaque = opaque.Intersect(clip);
  item.texture = texture;
  item.clipSensitive = clipSensitive;
  items_->push_back(item);
}

// Runs draw once, or with a region once per rectangle that the item's bounds meet. The nth call
// here belongs to the nth recorded item, so the drawing pass must repeat the recording pass call
// for call. A call past the end of the list has no bounds to test and is drawn in all rectangles.
// Since the region's rectangles are disjoint, a translucent shape is blended at most once per
// pixel.
template <class DrawFn>
void Painter::Emit(DrawFn&& draw) {
  if (region_ == nullptr) {
    draw();
    return;
  }
  const PaintedItem* item = call_ < regionItems_->size() ? &(*regionItems_)[call_] : nullptr;
  ++call_;
  for (const PixelRect& r : region_->rects()) {
    if (item != nullptr && !item->bounds.Overlaps(r)) continue;
    SetSdlClip(&r);
    draw();
  }
  // Puts back the plain clip, so the last region rectangle does not limit what is drawn next.
  SetSdlClip(nullptr);
}

// Hands SDL the current clip cut down by one region rectangle: columns 0 to 100 with an extra of
// 80 to 200 leave 80 to 100. Clipping is switched off only when neither applies.
void Painter::SetSdlClip(const PixelRect* extra) {
  if (!clipped_ && extra == nullptr) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    return;
  }
  PixelRect c = clipped_ ? clipPixels_ : kEverywhere;
  if (extra != nullptr) c = c.Intersect(*extra);
  // SDL treats an empty clip rectangle as "no clipping"; keep a one-pixel one off-screen instead.
  const SDL_Rect pixels = c.Empty() ? SDL_Rect{-10, -10, 1, 1} : c.ToSdl();
  SDL_RenderSetClipRect(renderer_, &pixels);
}

void Painter::Fill(const SDL_FRect& area, SDL_Color colour) {
  SDL_BlendMode blend = SDL_BLENDMODE_NONE;
  // The direct fill is used only when drawing really goes to targetSurface_: with a render target
  // set, the pixels would land in the wrong picture. It also has to match blended drawing, so
  // other blend modes go to SDL.
  if (targetSurface_ != nullptr && software_ && SDL_GetRenderTarget(renderer_) == nullptr &&
      SDL_GetRenderDrawBlendMode(renderer_, &blend) == 0 && blend == SDL_BLENDMODE_BLEND) {
    // Writing to the surface bypasses SDL's clipping, so the clip is fetched and passed along.
    SDL_Rect clip{};
    SDL_RenderGetClipRect(renderer_, &clip);
    const bool clipOn = SDL_RenderIsClipEnabled(renderer_) == SDL_TRUE;
    // What SDL has queued lands first, so the fill goes over it.
    SDL_RenderFlush(renderer_);
    // Whole pixels as SDL's software renderer takes them: truncated, at least one pixel.
    const SDL_Rect rect{static_cast<int>(area.x), static_cast<int>(area.y),
                        std::max(static_cast<int>(area.w), 1), std::max(static_cast<int>(area.h), 1)};
    if (BlendFillRect(targetSurface_, rect, clipOn ? &clip : nullptr, colour)) return;
  }
  SDL_SetRenderDrawColor(renderer_, colour.r, colour.g, colour.b, colour.a);
  SDL_RenderFillRectF(renderer_, &area);
}

// Kept stretches are found by texture address. Without this, a new texture created at a reused
// address would be shown with the old one's picture.
void Painter::ForgetTexture(const SDL_Texture* texture) {
  std::erase_if(stretched_, [&](const auto& kv) { return kv.first.texture == texture; });
}

// Marks an existing stretch as shown without making one. The recording pass uses it because Copy
// runs only for what is drawn again; otherwise EndFrame would drop the stretch of a picture that
// is still on screen but unchanged. The key must be built exactly as in Copy.
void Painter::KeepStretch(SDL_Texture* texture, const SDL_Rect& src, const SDL_Rect& dst) {
  if (!software_ || !stretching_ || (src.w == dst.w && src.h == dst.h)) return;
  const auto it = stretched_.find(StretchKey{texture, src.x, src.y, src.w, src.h, dst.w, dst.h});
  if (it != stretched_.end()) it->second.lastShown = frame_;
}

// To be called once per frame, after its recording and drawing. A stretch last marked in frame 7
// survives the end of 7; if frame 8 does not mark it, it goes at the end of 8, as 7 < 8.
void Painter::EndFrame() {
  // What this frame neither showed nor drew goes.
  std::erase_if(stretched_, [&](const auto& kv) { return kv.second.lastShown < frame_; });
  ++frame_;
}

// Replaces repeated smooth scaling in software by one stretch into a texture of the destination
// size, which is then copied pixel for pixel. Other renderers, unscaled copies and textures
// without linear scaling take the direct way, and so does a stretch that cannot be made.
void Painter::Copy(SDL_Texture* texture, const SDL_Rect& src, const SDL_Rect& dst) {
  SDL_ScaleMode scaleMode = SDL_ScaleModeNearest;
  if (!software_ || !stretching_ || (src.w == dst.w && src.h == dst.h) ||
      SDL_GetTextureScaleMode(texture, &scaleMode) != 0 || scaleMode != SDL_ScaleModeLinear) {
    CopyOf(texture, texture, &src, dst);
    return;
  }
  if (dst.w <= 0 || dst.h <= 0) return;
  // The destination's position and the tint are not part of the key, so a picture that moves or
  // fades at a constant size keeps using the same stretch, while a new size makes another.
  const StretchKey key{texture, src.x, src.y, src.w, src.h, dst.w, dst.h};
  auto it = stretched_.find(key);
  if (it == stretched_.end()) {
    Uint32 format = 0;
    SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr);
    TexturePtr picture(SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_TARGET, dst.w, dst.h));
    if (!picture) {
      SDL_RenderCopy(renderer_, texture, &src, &dst);
      return;
    }
    // The region stretched as it is (no tint, no blending); the tint and blending apply when it is
    // copied, as SDL itself does for a blended stretched copy.
    Uint8 r = 255, g = 255, b = 255, a = 255;
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    SDL_GetTextureColorMod(texture, &r, &g, &b);
    SDL_GetTextureAlphaMod(texture, &a);
    SDL_GetTextureBlendMode(texture, &blend);
    // The target and clip are remembered because the stretch is drawn into another texture, where
    // the window's clip would cut it.
    SDL_Texture* target = SDL_GetRenderTarget(renderer_);
    const bool clipOn = SDL_RenderIsClipEnabled(renderer_) == SDL_TRUE;
    SDL_Rect clip{};
    SDL_RenderGetClipRect(renderer_, &clip);
    SDL_SetTextureColorMod(texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture, 255);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    const bool made = SDL_SetRenderTarget(renderer_, picture.get()) == 0 &&
                      SDL_RenderSetClipRect(renderer_, nullptr) == 0 &&
                      SDL_RenderCopy(renderer_, texture, &src, nullptr) == 0;
    // Everything is put back before the result is looked at, so the fallback copy also draws to
    // the right target with the caller's tint. The target comes first because a clip applies to
    // the current target.
    SDL_SetRenderTarget(renderer_, target);
    SDL_RenderSetClipRect(renderer_, clipOn ? &clip : nullptr);
    SDL_SetTextureColorMod(texture, r, g, b);
    SDL_SetTextureAlphaMod(texture, a);
    SDL_SetTextureBlendMode(texture, blend);
    if (!made) {
      SDL_RenderCopy(renderer_, texture, &src, &dst);
      return;
    }
    SDL_SetTextureBlendMode(picture.get(), blend);
    ++stretchesMade_;
    it = stretched_.emplace(key, Stretched{std::move(picture), frame_}).first;
  }
  it->second.lastShown = frame_;
  // The tint is read from the source at every use, not just when the stretch is made, so the
  // stretch follows the colour of the present call.
  Uint8 r = 255, g = 255, b = 255, a = 255;
  SDL_GetTextureColorMod(texture, &r, &g, &b);
  SDL_GetTextureAlphaMod(texture, &a);
  SDL_SetTextureColorMod(it->second.texture.get(), r, g, b);
  SDL_SetTextureAlphaMod(it->second.texture.get(), a);
  CopyOf(texture, it->second.texture.get(), nullptr, dst);
}

// The opaque set holds original textures, so picture is what gets looked up while drawn is what
// gets copied; for a kept stretch the two differ. A null src copies the whole of drawn.
void Painter::CopyOf(SDL_Texture* picture, SDL_Texture* drawn, const SDL_Rect* src, const SDL_Rect& dst) {
  // A picture without a single see-through pixel, drawn at full alpha, blends to exactly its own colours:
  // copied without blending, the software renderer moves whole rows instead of mixing every pixel.
  Uint8 alpha = 0;
  SDL_BlendMode blend = SDL_BLENDMODE_NONE;
  if (software_ && opaque_ != nullptr && opaque_->contains(picture) &&
      SDL_GetTextureAlphaMod(drawn, &alpha) == 0 && alpha == 255 &&
      SDL_GetTextureBlendMode(drawn, &blend) == 0 && blend == SDL_BLENDMODE_BLEND) {
    SDL_SetTextureBlendMode(drawn, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer_, drawn, src, &dst);
    SDL_SetTextureBlendMode(drawn, blend);
    return;
  }
  SDL_RenderCopy(renderer_, drawn, src, &dst);
}

// Draws one rectangle, as a copy or fill when it is upright and as two triangles when it is
// rotated or mirrored. The checks before the recording branch apply to both passes alike, so an
// invisible quad takes no place in the item list and no count in Emit.
void Painter::DrawQuad(SDL_Texture* texture, const UvRect& uv, const Affine2D& toCanvas, const Rect& local,
                       Color color) {
  if (local.width <= 0 || local.height <= 0 || color.a <= 0) return;
  const SDL_Color c = ToSdlColor(color);
  const bool copy = toCanvas.IsAxisAligned() && toCanvas.a > 0 && toCanvas.d > 0;
  // Unrotated and unmirrored: a plain (scaled) copy, which every renderer does fastest.
  const Vector2 topLeft = layout_.CanvasToWindow(toCanvas.Apply({local.x, local.y + local.height}));
  // Canvas y points up and window y down, so the local rectangle's top edge gives the smaller
  // window y and its bottom edge the larger.
  const Vector2 bottomRight = layout_.CanvasToWindow(toCanvas.Apply({local.x + local.width, local.y}));
  const SDL_FRect dstF{topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
  if (recorder_ != nullptr) {
    const auto begin = static_cast<std::uint32_t>(recorder_->size());
    Record(*recorder_, Recorded::Quad, texture, uv, toCanvas, color);
    recorder_->Add(local);
    const Vector2 corners[4] = {{local.x, local.y},
                                {local.x + local.width, local.y},
                                {local.x + local.width, local.y + local.height},
                                {local.x, local.y + local.height}};
    PixelRect opaque;
    // Full cover is claimed only for an upright quad whose 8-bit alpha is 255, either plain or
    // with a texture known to be opaque. The rounded value decides, as it is the one drawn: 0.999
    // already becomes 255.
    if (copy && c.a == 255 && (texture == nullptr || (opaque_ != nullptr && opaque_->contains(texture)))) {
      // Truncated to x 10 and width 5, the quad claims columns 11 to 13.
      opaque = SurelyCovered(TruncatedRect(dstF.x, dstF.y, dstF.w, dstF.h));
    }
    FinishItem(begin, BoundsOf(toCanvas, corners, 4), opaque, texture,
               software_ && !copy && texture != nullptr && KeepsAxes(toCanvas));
    if (copy && texture != nullptr)
      KeepStretch(texture, SourceRect(texture, uv), TruncatedRect(dstF.x, dstF.y, dstF.w, dstF.h));
    return;
  }
  if (copy) {
    Emit([&] {
      if (texture == nullptr) {
        Fill(dstF, c);
        return;
      }
      const SDL_Rect src = SourceRect(texture, uv);
      // Tested inside the drawing function so that Emit still counts the call. Returning earlier
      // would pair every later call with the wrong item.
      if (src.w <= 0 || src.h <= 0) return;
      SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
      SDL_SetTextureAlphaMod(texture, c.a);
      Copy(texture, src, TruncatedRect(dstF.x, dstF.y, dstF.w, dstF.h));
    });
    triangles_ += 2;
    return;
  }
  // Local y grows upwards while texture v grows downwards: the top edge takes v0.
  const SDL_Vertex vertices[4] = {
      Vertex(toCanvas, {local.x, local.y + local.height}, uv.u0, uv.v0, c),
      Vertex(toCanvas, {local.x + local.width, local.y + local.height}, uv.u1, uv.v0, c),
      Vertex(toCanvas, {local.x + local.width, local.y}, uv.u1, uv.v1, c),
      Vertex(toCanvas, {local.x, local.y}, uv.u0, uv.v1, c),
  };
  static const int kIndices[6] = {0, 1, 2, 0, 2, 3};
  ResetModulation(texture);
  Emit([&] { SDL_RenderGeometry(renderer_, texture, vertices, 4, kIndices, 6); });
  triangles_ += 2;
}

// Draws a polygon as triangles that all start at the first point, so the whole outline must be
// visible from there, as in a convex shape. Fewer than three points draw nothing.
void Painter::DrawFan(SDL_Texture* texture, const UvRect& uv, const Affine2D& toCanvas, const Rect& frame,
                      const std::vector<Vector2>& points, Color color) {
  if (points.size() < 3 || frame.width <= 0 || frame.height <= 0 || color.a <= 0) return;
  if (recorder_ != nullptr) {
    const auto begin = static_cast<std::uint32_t>(recorder_->size());
    Record(*recorder_, Recorded::Fan, texture, uv, toCanvas, color);
    recorder_->Add(frame);
    // The count comes before the points, so the recorded words show where the list ends.
    recorder_->Add(static_cast<std::uint32_t>(points.size()));
    for (const Vector2& p : points) recorder_->Add(p);
    FinishItem(begin, BoundsOf(toCanvas, points.data(), points.size()), {}, texture,
               software_ && texture != nullptr && KeepsAxes(toCanvas));
    return;
  }
  const SDL_Color c = ToSdlColor(color);
  std::vector<SDL_Vertex> vertices;
  vertices.reserve(points.size());
  for (const Vector2& p : points) {
    // Texture coordinates follow from the place within frame, so a partly filled shape shows the
    // matching part of the picture instead of squeezing all of it in. A point halfway along the
    // top has fx 0.5 and fy 1, which gives the middle u and v0.
    const float fx = (p.x - frame.x) / frame.width;
    const float fy = (p.y - frame.y) / frame.height;
    vertices.push_back(Vertex(toCanvas, p, Lerp(uv.u0, uv.u1, fx), Lerp(uv.v1, uv.v0, fy), c));
  }
  std::vector<int> indices;
  // Five points give the triangles 0-1-2, 0-2-3 and 0-3-4, always two fewer than there are points.
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    indices.push_back(0);
    indices.push_back(static_cast<int>(i));
    indices.push_back(static_cast<int>(i + 1));
  }
  ResetModulation(texture);
  Emit([&] {
    SDL_RenderGeometry(renderer_, texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                       static_cast<int>(indices.size()));
  });
  triangles_ += static_cast<int>(indices.size() / 3);
}

// Draws a 3x3 grid whose corners keep their border size while the edges and centre stretch.
// Borders are ordered left, bottom, right, top; bordersLocal is in local units and bordersUv in
// fractions of the uv region. An upright grid becomes whole-pixel cells, any other a single mesh.
void Painter::DrawSliced(SDL_Texture* texture, const UvRect& uv, const Affine2D& toCanvas, const Rect& local,
                         const float bordersLocal[4], const float bordersUv[4], bool fillCenter,
                         Color color) {
  if (local.width <= 0 || local.height <= 0 || color.a <= 0) return;
  const bool copy = toCanvas.IsAxisAligned() && toCanvas.a > 0 && toCanvas.d > 0;
  if (recorder_ != nullptr) {
    const auto begin = static_cast<std::uint32_t>(recorder_->size());
    Record(*recorder_, Recorded::Sliced, texture, uv, toCanvas, color);
    recorder_->Add(local);
    for (int i = 0; i < 4; ++i) {
      recorder_->Add(bordersLocal[i]);
      recorder_->Add(bordersUv[i]);
    }
    recorder_->Add(fillCenter);
    const Vector2 corners[4] = {{local.x, local.y},
                                {local.x + local.width, local.y},
                                {local.x + local.width, local.y + local.height},
                                {local.x, local.y + local.height}};
    FinishItem(begin, BoundsOf(toCanvas, corners, 4), {}, texture,
               software_ && !copy && texture != nullptr && KeepsAxes(toCanvas));
    // Stretched cells stay while they show: their rectangles are worked out below.
    if (!copy || texture == nullptr || !software_ || !stretching_) return;
  }
  // When the rectangle is smaller than its two borders, the borders shrink in proportion.
  float left = bordersLocal[0], bottom = bordersLocal[1], right = bordersLocal[2], top = bordersLocal[3];
  if (left + right > local.width && left + right > 0) {
    // A width of 30 with borders of 20 and 40 gives k = 0.5, so they become 10 and 20 and the
    // middle column vanishes.
    const float k = local.width / (left + right);
    left *= k;
    right *= k;
  }
  if (bottom + top > local.height && bottom + top > 0) {
    const float k = local.height / (bottom + top);
    bottom *= k;
    top *= k;
  }
  const float xs[4] = {local.x, local.x + left, local.x + local.width - right, local.x + local.width};
  const float ys[4] = {local.y, local.y + bottom, local.y + local.height - top, local.y + local.height};
  const float du = uv.u1 - uv.u0;
  const float dv = uv.v1 - uv.v0;
  // For u from 0.5 to 1 with both borders 0.25, the columns are cut at 0.625 and 0.875.
  const float us[4] = {uv.u0, uv.u0 + du * bordersUv[0], uv.u1 - du * bordersUv[2], uv.u1};
  // v runs downwards: bottom row of the picture has the largest v.
  const float vs[4] = {uv.v1, uv.v1 - dv * bordersUv[1], uv.v0 + dv * bordersUv[3], uv.v0};
  const SDL_Color c = ToSdlColor(color);

  if (copy) {
    // Unrotated: whole-pixel cells from one rounding of the outer rectangle, so neighbouring cells share
    // their edge exactly at any scale (no seam, no double-drawn line).
    const Vector2 topLeft = layout_.CanvasToWindow(toCanvas.Apply({xs[0], ys[3]}));
    const Vector2 bottomRight = layout_.CanvasToWindow(toCanvas.Apply({xs[3], ys[0]}));
    // Taken from the mapped rectangle, so it holds both the map's scale and the canvas scale, and
    // borders grow along with the rest.
    const float pixelsPerLocalX = (bottomRight.x - topLeft.x) / local.width;
    const float pixelsPerLocalY = (bottomRight.y - topLeft.y) / local.height;
    const SliceEdges columns =
        SnapSliceEdges(topLeft.x, bottomRight.x, left * pixelsPerLocalX, right * pixelsPerLocalX);
    // Window rows run downwards: the top border comes first.
    const SliceEdges rows =
        SnapSliceEdges(topLeft.y, bottomRight.y, top * pixelsPerLocalY, bottom * pixelsPerLocalY);
    int tw = 0;
    int th = 0;
    if (texture != nullptr) SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
    // Texture rows from the top: v increases downwards, so the picture's top border is vs[3]..vs[2].
    const float vRows[4] = {vs[3], vs[2], vs[1], vs[0]};
    // Each cell's window rectangle and (with a texture) its texture pixels.
    auto forEachCell = [&](auto&& use) {
      for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
          if (row == 1 && col == 1 && !fillCenter) continue;
          const SDL_Rect dst{columns.edge[col], rows.edge[row], columns.edge[col + 1] - columns.edge[col],
                             rows.edge[row + 1] - rows.edge[row]};
          // Columns or rows without a border have no width and are passed over.
          if (dst.w <= 0 || dst.h <= 0) continue;
          SDL_Rect src{};
          if (texture != nullptr) {
            // Edges are rounded rather than widths, so two neighbouring cells agree on the texture
            // column where one ends and the other begins.
            const int sx0 = static_cast<int>(std::lround(us[col] * static_cast<float>(tw)));
            const int sx1 = static_cast<int>(std::lround(us[col + 1] * static_cast<float>(tw)));
            const int sy0 = static_cast<int>(std::lround(vRows[row] * static_cast<float>(th)));
            const int sy1 = static_cast<int>(std::lround(vRows[row + 1] * static_cast<float>(th)));
            src = {sx0, sy0, sx1 - sx0, sy1 - sy0};
            if (src.w <= 0 || src.h <= 0) continue;
          }
          use(src, dst);
        }
      }
    };
    if (recorder_ != nullptr) {
      // Going through the same cell loop as the drawing pass gives KeepStretch the very rectangles
      // that Copy receives, so their keys match.
      forEachCell([&](const SDL_Rect& src, const SDL_Rect& dst) { KeepStretch(texture, src, dst); });
      return;
    }
    Emit([&] {
      if (texture != nullptr) {
        SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
        SDL_SetTextureAlphaMod(texture, c.a);
      }
      forEachCell([&](const SDL_Rect& src, const SDL_Rect& dst) {
        if (texture == nullptr) {
          Fill(SDL_FRect{static_cast<float>(dst.x), static_cast<float>(dst.y), static_cast<float>(dst.w),
                         static_cast<float>(dst.h)},
               c);
        } else {
          Copy(texture, src, dst);
        }
      });
    });
    // Nine cells of two triangles, or eight without the centre; cells skipped as empty are counted
    // too.
    triangles_ += fillCenter ? 18 : 16;
    return;
  }

  // Rotated or mirrored: one mesh over a 4x4 grid of shared corners, so the cells cannot part.
  SDL_Vertex vertices[16];
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      vertices[row * 4 + col] = Vertex(toCanvas, {xs[col], ys[row]}, us[col], vs[row], c);
    }
  }
  int indices[54];
  int n = 0;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      if (row == 1 && col == 1 && !fillCenter) continue;
      const int i0 = row * 4 + col;
      // A row has four corners, so i0 + 4 lies one row above i0. The cell in row 1, column 2
      // starts at 6 and gives 6-7-11 and 6-11-10.
      const int quad[6] = {i0, i0 + 1, i0 + 5, i0, i0 + 5, i0 + 4};
      for (int q : quad) indices[n++] = q;
    }
  }
  ResetModulation(texture);
  Emit([&] { SDL_RenderGeometry(renderer_, texture, vertices, 16, indices, n); });
  triangles_ += n / 3;
}

// Turns one axis into four ascending pixel edges. From 10.4 to 50.6 with borders of 8.3, the outer
// edges are 10 and 51 and the borders 8, giving 10, 18, 43 and 51.
SliceEdges SnapSliceEdges(float start, float end, float startBorder, float endBorder) {
  // The outer edges are rounded once; the inner ones follow from the rounded border widths, so the
  // borders keep their width wherever the rectangle lands and the middle takes what is left.
  SliceEdges e;
  e.edge[0] = static_cast<int>(std::lround(start));
  e.edge[3] = std::max(e.edge[0], static_cast<int>(std::lround(end)));
  const int span = e.edge[3] - e.edge[0];
  int a = std::clamp(static_cast<int>(std::lround(std::max(0.0f, startBorder))), 0, span);
  int b = std::clamp(static_cast<int>(std::lround(std::max(0.0f, endBorder))), 0, span);
  if (a + b > span) {
    // Borders that meet (the rectangle is smaller than both): they share the span in proportion.
    const float total = std::max(1e-6f, startBorder + endBorder);
    // The unclamped widths set the shares: borders of 12 and 8 in a span of 10 give 6 and 4.
    // Taking b as the remainder makes both inner edges meet exactly, whatever the rounding did.
    a = static_cast<int>(std::lround(static_cast<float>(span) * startBorder / total));
    b = span - a;
  }
  e.edge[1] = e.edge[0] + a;
  e.edge[2] = e.edge[3] - b;
  return e;
}

// Each stored clip is already cut by those below it, so comparing with the top one is enough.
// Clips that do not meet give a width or height of 0, never a negative one.
void Painter::PushClip(const Rect& canvasRect) {
  Rect r = canvasRect;
  if (!clips_.empty()) {
    const Rect& o = clips_.back();
    const float x0 = std::max(r.x, o.x);
    const float y0 = std::max(r.y, o.y);
    const float x1 = std::min(r.x + r.width, o.x + o.width);
    const float y1 = std::min(r.y + r.height, o.y + o.height);
    r = {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  }
  clips_.push_back(r);
  ApplyClip();
}

// On an empty stack this just applies the unclipped state again.
void Painter::PopClip() {
  if (!clips_.empty()) clips_.pop_back();
  ApplyClip();
}

// Compares in canvas units, before any pixel rounding. Rectangles that merely touch the clip are
// not ruled out, while an empty clip rules out everything.
bool Painter::ClippedOut(const Rect& b) const {
  if (clips_.empty()) return false;
  const Rect& c = clips_.back();
  return b.x > c.x + c.width || b.y > c.y + c.height || b.x + b.width < c.x || b.y + b.height < c.y ||
         c.width <= 0 || c.height <= 0;
}

void Painter::ApplyClip() {
  clipped_ = !clips_.empty();
  if (!clipped_) {
    clipPixels_ = {};
  } else {
    const Rect& c = clips_.back();
    const Vector2 topLeft = layout_.CanvasToWindow({c.x, c.y + c.height});
    const Vector2 bottomRight = layout_.CanvasToWindow({c.x + c.width, c.y});
    SDL_Rect pixels{static_cast<int>(std::floor(topLeft.x)), static_cast<int>(std::floor(topLeft.y)),
                    static_cast<int>(std::ceil(bottomRight.x - topLeft.x)),
                    static_cast<int>(std::ceil(bottomRight.y - topLeft.y))};
    // An empty clip keeps clipped_ true with an empty rectangle, so that SetSdlClip hides the
    // drawing instead of lifting the clip.
    if (pixels.w <= 0 || pixels.h <= 0) pixels = {-10, -10, 0, 0};
    clipPixels_ = PixelRect::FromSdl(pixels);
  }
  // While recording, the clip is only noted in clipPixels_ for FinishItem, and the renderer's own
  // state is left alone.
  if (recorder_ == nullptr) SetSdlClip(nullptr);
}

}  // namespace engine
