#pragma once

#include <SDL.h>

#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Affine2D.h"
#include "engine/render/CanvasScaler.h"
#include "engine/render/DrawSignature.h"

namespace engine {

// A texture region in normalised texture coordinates (u right, v down, as SDL stores images).
struct UvRect {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// Draws textured and plain shapes given in an object's local space (y up, canvas units) onto an SDL
// renderer, through the object's local-to-canvas map and the canvas layout. Everything becomes triangles
// (SDL_RenderGeometry), so rotation and scale cost nothing extra.
class Painter {
 public:
  explicit Painter(SDL_Renderer* renderer) : renderer_(renderer) {}

  void SetLayout(const CanvasLayout& layout) { layout_ = layout; }
  const CanvasLayout& layout() const { return layout_; }
  SDL_Renderer* renderer() const { return renderer_; }
  // While a signature is set, the drawing and clipping calls append their inputs to it and draw nothing
  // (the renderer compares what a frame would draw with what the last one drew). Null: draw.
  void SetRecorder(DrawSignature* signature) { recorder_ = signature; }
  bool recording() const { return recorder_ != nullptr; }

  // A rectangle of local space showing the texture's uv region (null texture: a plain colour).
  void DrawQuad(SDL_Texture* texture, const UvRect& uv, const Affine2D& toCanvas, const Rect& local,
                Color color);
  // A polygon (convex, as a fan from its first point) whose texture coordinates follow from where each
  // point lies within `frame`, which shows `uv`.
  void DrawFan(SDL_Texture* texture, const UvRect& uv, const Affine2D& toCanvas, const Rect& frame,
               const std::vector<Vector2>& points, Color color);
  // A 9-slice: borders (left, bottom, right, top) are in local units on screen and as fractions of the
  // uv region on the texture; the centre and the edges stretch.
  void DrawSliced(SDL_Texture* texture, const UvRect& uv, const Affine2D& toCanvas, const Rect& local,
                  const float bordersLocal[4], const float bordersUv[4], bool fillCenter, Color color);

  // Clipping by canvas-space rectangles (axis-aligned), nested by intersection.
  void PushClip(const Rect& canvasRect);
  void PopClip();
  // True when a canvas-space rectangle lies wholly outside the current clip (nothing to draw).
  bool ClippedOut(const Rect& canvasBounds) const;

  int trianglesDrawn() const { return triangles_; }
  void ResetCounters() { triangles_ = 0; }

 private:
  void ApplyClip();
  static void ResetModulation(SDL_Texture* texture);
  SDL_Vertex Vertex(const Affine2D& toCanvas, Vector2 local, float u, float v, SDL_Color color) const;

  SDL_Renderer* renderer_;
  CanvasLayout layout_;
  std::vector<Rect> clips_;  // canvas space
  DrawSignature* recorder_ = nullptr;
  int triangles_ = 0;
};

SDL_Color ToSdlColor(Color c);

// The four pixel edges of a 9-slice along one axis (window pixels, increasing): outer start, end of the
// start border, start of the end border, outer end. Neighbouring cells share their edges.
struct SliceEdges {
  int edge[4] = {0, 0, 0, 0};
};
// From the outer edges and the two border widths in (fractional) window pixels.
SliceEdges SnapSliceEdges(float start, float end, float startBorder, float endBorder);

}  // namespace engine
