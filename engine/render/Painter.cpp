#include "engine/render/Painter.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// What each recorded call begins with, so calls of different kinds never read alike.
enum class Recorded : std::uint32_t { Quad = 1, Fan, Sliced, Clip, NoClip };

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

SDL_Color ToSdlColor(Color c) {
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

void Painter::DrawQuad(SDL_Texture* texture, const UvRect& uv, const Affine2D& toCanvas, const Rect& local,
                       Color color) {
  if (local.width <= 0 || local.height <= 0 || color.a <= 0) return;
  if (recorder_ != nullptr) {
    Record(*recorder_, Recorded::Quad, texture, uv, toCanvas, color);
    recorder_->Add(local);
    return;
  }
  const SDL_Color c = ToSdlColor(color);
  if (toCanvas.IsAxisAligned() && toCanvas.a > 0 && toCanvas.d > 0) {
    // Unrotated and unmirrored: a plain (scaled) copy, which every renderer does fastest.
    const Vector2 topLeft = layout_.CanvasToWindow(toCanvas.Apply({local.x, local.y + local.height}));
    const Vector2 bottomRight = layout_.CanvasToWindow(toCanvas.Apply({local.x + local.width, local.y}));
    const SDL_FRect dst{topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
    if (texture == nullptr) {
      SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
      SDL_RenderFillRectF(renderer_, &dst);
    } else {
      int tw = 0;
      int th = 0;
      SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
      const SDL_Rect src{static_cast<int>(std::lround(uv.u0 * static_cast<float>(tw))),
                         static_cast<int>(std::lround(uv.v0 * static_cast<float>(th))),
                         static_cast<int>(std::lround((uv.u1 - uv.u0) * static_cast<float>(tw))),
                         static_cast<int>(std::lround((uv.v1 - uv.v0) * static_cast<float>(th)))};
      if (src.w <= 0 || src.h <= 0) return;
      SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
      SDL_SetTextureAlphaMod(texture, c.a);
      SDL_RenderCopyF(renderer_, texture, &src, &dst);
    }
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
  SDL_RenderGeometry(renderer_, texture, vertices, 4, kIndices, 6);
  triangles_ += 2;
}

void Painter::DrawFan(SDL_Texture* texture, const UvRect& uv, const Affine2D& toCanvas, const Rect& frame,
                      const std::vector<Vector2>& points, Color color) {
  if (points.size() < 3 || frame.width <= 0 || frame.height <= 0 || color.a <= 0) return;
  if (recorder_ != nullptr) {
    Record(*recorder_, Recorded::Fan, texture, uv, toCanvas, color);
    recorder_->Add(frame);
    recorder_->Add(static_cast<std::uint32_t>(points.size()));
    for (const Vector2& p : points) recorder_->Add(p);
    return;
  }
  const SDL_Color c = ToSdlColor(color);
  std::vector<SDL_Vertex> vertices;
  vertices.reserve(points.size());
  for (const Vector2& p : points) {
    const float fx = (p.x - frame.x) / frame.width;
    const float fy = (p.y - frame.y) / frame.height;
    vertices.push_back(Vertex(toCanvas, p, Lerp(uv.u0, uv.u1, fx), Lerp(uv.v1, uv.v0, fy), c));
  }
  std::vector<int> indices;
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    indices.push_back(0);
    indices.push_back(static_cast<int>(i));
    indices.push_back(static_cast<int>(i + 1));
  }
  ResetModulation(texture);
  SDL_RenderGeometry(renderer_, texture, vertices.data(), static_cast<int>(vertices.size()), indices.data(),
                     static_cast<int>(indices.size()));
  triangles_ += static_cast<int>(indices.size() / 3);
}

void Painter::DrawSliced(SDL_Texture* texture, const UvRect& uv, const Affine2D& toCanvas, const Rect& local,
                         const float bordersLocal[4], const float bordersUv[4], bool fillCenter,
                         Color color) {
  if (local.width <= 0 || local.height <= 0 || color.a <= 0) return;
  if (recorder_ != nullptr) {
    Record(*recorder_, Recorded::Sliced, texture, uv, toCanvas, color);
    recorder_->Add(local);
    for (int i = 0; i < 4; ++i) {
      recorder_->Add(bordersLocal[i]);
      recorder_->Add(bordersUv[i]);
    }
    recorder_->Add(fillCenter);
    return;
  }
  // When the rectangle is smaller than its two borders, the borders shrink in proportion.
  float left = bordersLocal[0], bottom = bordersLocal[1], right = bordersLocal[2], top = bordersLocal[3];
  if (left + right > local.width && left + right > 0) {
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
  const float us[4] = {uv.u0, uv.u0 + du * bordersUv[0], uv.u1 - du * bordersUv[2], uv.u1};
  // v runs downwards: bottom row of the picture has the largest v.
  const float vs[4] = {uv.v1, uv.v1 - dv * bordersUv[1], uv.v0 + dv * bordersUv[3], uv.v0};
  const SDL_Color c = ToSdlColor(color);

  if (toCanvas.IsAxisAligned() && toCanvas.a > 0 && toCanvas.d > 0) {
    // Unrotated: whole-pixel cells from one rounding of the outer rectangle, so neighbouring cells share
    // their edge exactly at any scale (no seam, no double-drawn line).
    const Vector2 topLeft = layout_.CanvasToWindow(toCanvas.Apply({xs[0], ys[3]}));
    const Vector2 bottomRight = layout_.CanvasToWindow(toCanvas.Apply({xs[3], ys[0]}));
    const float pixelsPerLocalX = (bottomRight.x - topLeft.x) / local.width;
    const float pixelsPerLocalY = (bottomRight.y - topLeft.y) / local.height;
    const SliceEdges columns =
        SnapSliceEdges(topLeft.x, bottomRight.x, left * pixelsPerLocalX, right * pixelsPerLocalX);
    // Window rows run downwards: the top border comes first.
    const SliceEdges rows =
        SnapSliceEdges(topLeft.y, bottomRight.y, top * pixelsPerLocalY, bottom * pixelsPerLocalY);
    int tw = 0;
    int th = 0;
    if (texture != nullptr) {
      SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th);
      SDL_SetTextureColorMod(texture, c.r, c.g, c.b);
      SDL_SetTextureAlphaMod(texture, c.a);
    } else {
      SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    }
    // Texture rows from the top: v increases downwards, so the picture's top border is vs[3]..vs[2].
    const float vRows[4] = {vs[3], vs[2], vs[1], vs[0]};
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        if (row == 1 && col == 1 && !fillCenter) continue;
        const SDL_Rect dst{columns.edge[col], rows.edge[row], columns.edge[col + 1] - columns.edge[col],
                           rows.edge[row + 1] - rows.edge[row]};
        if (dst.w <= 0 || dst.h <= 0) continue;
        if (texture == nullptr) {
          SDL_RenderFillRect(renderer_, &dst);
        } else {
          const int sx0 = static_cast<int>(std::lround(us[col] * static_cast<float>(tw)));
          const int sx1 = static_cast<int>(std::lround(us[col + 1] * static_cast<float>(tw)));
          const int sy0 = static_cast<int>(std::lround(vRows[row] * static_cast<float>(th)));
          const int sy1 = static_cast<int>(std::lround(vRows[row + 1] * static_cast<float>(th)));
          const SDL_Rect src{sx0, sy0, sx1 - sx0, sy1 - sy0};
          if (src.w <= 0 || src.h <= 0) continue;
          SDL_RenderCopy(renderer_, texture, &src, &dst);
        }
        triangles_ += 2;
      }
    }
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
      const int quad[6] = {i0, i0 + 1, i0 + 5, i0, i0 + 5, i0 + 4};
      for (int q : quad) indices[n++] = q;
    }
  }
  ResetModulation(texture);
  SDL_RenderGeometry(renderer_, texture, vertices, 16, indices, n);
  triangles_ += n / 3;
}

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
    a = static_cast<int>(std::lround(static_cast<float>(span) * startBorder / total));
    b = span - a;
  }
  e.edge[1] = e.edge[0] + a;
  e.edge[2] = e.edge[3] - b;
  return e;
}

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

void Painter::PopClip() {
  if (!clips_.empty()) clips_.pop_back();
  ApplyClip();
}

bool Painter::ClippedOut(const Rect& b) const {
  if (clips_.empty()) return false;
  const Rect& c = clips_.back();
  return b.x > c.x + c.width || b.y > c.y + c.height || b.x + b.width < c.x || b.y + b.height < c.y ||
         c.width <= 0 || c.height <= 0;
}

void Painter::ApplyClip() {
  if (clips_.empty()) {
    if (recorder_ != nullptr) {
      recorder_->Add(static_cast<std::uint32_t>(Recorded::NoClip));
    } else {
      SDL_RenderSetClipRect(renderer_, nullptr);
    }
    return;
  }
  const Rect& c = clips_.back();
  const Vector2 topLeft = layout_.CanvasToWindow({c.x, c.y + c.height});
  const Vector2 bottomRight = layout_.CanvasToWindow({c.x + c.width, c.y});
  SDL_Rect pixels{static_cast<int>(std::floor(topLeft.x)), static_cast<int>(std::floor(topLeft.y)),
                  static_cast<int>(std::ceil(bottomRight.x - topLeft.x)),
                  static_cast<int>(std::ceil(bottomRight.y - topLeft.y))};
  // SDL treats an empty clip rectangle as "no clipping"; keep a one-pixel one off-screen instead.
  if (pixels.w <= 0 || pixels.h <= 0) pixels = {-10, -10, 1, 1};
  if (recorder_ != nullptr) {
    recorder_->Add(static_cast<std::uint32_t>(Recorded::Clip));
    recorder_->Add(pixels.x);
    recorder_->Add(pixels.y);
    recorder_->Add(pixels.w);
    recorder_->Add(pixels.h);
    return;
  }
  SDL_RenderSetClipRect(renderer_, &pixels);
}

}  // namespace engine
