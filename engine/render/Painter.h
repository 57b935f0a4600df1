#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/Affine2D.h"
#include "engine/render/CanvasScaler.h"
#include "engine/render/DirtyRegion.h"
#include "engine/render/DrawSignature.h"
#include "engine/render/SdlHandles.h"

namespace engine {

// A texture region in normalised texture coordinates (u right, v down, as SDL stores images).
struct UvRect {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// One drawing call as recorded: where its inputs lie in the frame's signature, and what it does to the
// target, in window pixels.
struct PaintedItem {
  std::uint32_t begin = 0;  // its words in the signature: [begin, end)
  std::uint32_t end = 0;
  PixelRect bounds;  // every pixel it may change (within its clip)
  PixelRect opaque;  // pixels it surely covers with fully opaque colour (often empty)
  SDL_Texture* texture = nullptr;
  // Its pixels depend on how much of it the clip leaves (the software renderer's stretched copies of
  // whole shapes): it must be drawn all at once or not at all.
  bool clipSensitive = false;
};

// Draws textured and plain shapes given in an object's local space (y up, canvas units) onto an SDL
// renderer, through the object's local-to-canvas map and the canvas layout. Unrotated rectangles are
// copies; everything else becomes triangles (SDL_RenderGeometry).
//
// On the software renderer a copy that changes size is drawn from a picture stretched once to exactly
// that size and kept while it shows (SDL stretches the same way for each blended copy, so the pixels are
// those of a direct copy, at the cost of a plain one). Its pixels then do not depend on the clip, which
// lets the renderer redraw part of a frame exactly.
class Painter {
 public:
  explicit Painter(SDL_Renderer* renderer);

  void SetLayout(const CanvasLayout& layout) { layout_ = layout; }
  const CanvasLayout& layout() const { return layout_; }
  SDL_Renderer* renderer() const { return renderer_; }
  bool software() const { return software_; }
  // While a signature is set, the drawing calls append their inputs (with the clip in force) to it, one
  // item each, and draw nothing (the renderer compares what a frame would draw with what the last one
  // drew). Null: draw.
  void SetRecorder(DrawSignature* signature, std::vector<PaintedItem>* items) {
    recorder_ = signature;
    items_ = items;
  }
  bool recording() const { return recorder_ != nullptr; }
  // While a region is set, drawing touches only its rectangles: the n-th drawing call is the n-th item
  // of `items` (recorded by the same walk) and is drawn once into each rectangle its bounds meet. Null:
  // draw everywhere.
  void SetRegion(const DirtyRegion* region, const std::vector<PaintedItem>* items) {
    region_ = region;
    regionItems_ = items;
    call_ = 0;
  }
  // The surface the software renderer draws on while no texture is its target (the offscreen frame, or
  // the window's surface): plain colour fills go straight into it, many pixels at a time. Null: SDL fills.
  void SetTargetSurface(SDL_Surface* surface) { targetSurface_ = surface; }
  // Textures whose every pixel is opaque (lets a recorded item say what it hides).
  void SetOpaqueTextures(const std::unordered_set<const SDL_Texture*>* textures) { opaque_ = textures; }
  // A texture was made at this address: stretched pictures of whatever was there before go.
  void ForgetTexture(const SDL_Texture* texture);
  // Ends a frame: stretched pictures that no call of it recorded or drew go, so they are kept exactly
  // while they show (a partial redraw reaching a still picture finds it stretched).
  void EndFrame();
  void DropAllStretches() { stretched_.clear(); }
  // Off: SDL stretches each copy as it draws it (clipped copies then differ from unclipped ones).
  void SetStretchedPictures(bool on) {
    stretching_ = on;
    if (!on) stretched_.clear();
  }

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
  int stretchesMade() const { return stretchesMade_; }
  void ResetCounters() {
    triangles_ = 0;
    stretchesMade_ = 0;
  }

 private:
  struct StretchKey {
    const SDL_Texture* texture;
    int x, y, w, h, dw, dh;
    bool operator<(const StretchKey& o) const {
      return std::tie(texture, x, y, w, h, dw, dh) < std::tie(o.texture, o.x, o.y, o.w, o.h, o.dw, o.dh);
    }
  };
  struct Stretched {
    TexturePtr texture;
    std::uint64_t lastShown = 0;  // the last frame that recorded or drew it
  };

  void ApplyClip();
  static void ResetModulation(SDL_Texture* texture);
  SDL_Vertex Vertex(const Affine2D& toCanvas, Vector2 local, float u, float v, SDL_Color color) const;
  // Records one call: its words (begun by the caller at `begin`), the clip, and its item.
  void FinishItem(std::uint32_t begin, PixelRect bounds, PixelRect opaque, SDL_Texture* texture,
                  bool clipSensitive);
  // The window pixels around points of local space, with a pixel to spare on every side.
  PixelRect BoundsOf(const Affine2D& toCanvas, const Vector2* points, std::size_t count) const;
  // Runs `draw` as the region asks: once, or once per region rectangle the current item meets, clipped.
  template <class DrawFn>
  void Emit(DrawFn&& draw);
  // A copy of a texture region into a window rectangle, through a stretched picture where it changes
  // size on the software renderer.
  void Copy(SDL_Texture* texture, const SDL_Rect& src, const SDL_Rect& dst);
  // Copies `drawn` (the picture itself, or a stretched copy of it) with SDL_RenderCopy.
  void CopyOf(SDL_Texture* picture, SDL_Texture* drawn, const SDL_Rect* src, const SDL_Rect& dst);
  void SetSdlClip(const PixelRect* extra);
  // A colour fill of `rect` (with the colour set on the renderer): into the target surface where it can,
  // else through SDL.
  void Fill(const SDL_FRect& area, SDL_Color colour);
  // While recording: the stretched picture for this copy (if made) is still on screen.
  void KeepStretch(SDL_Texture* texture, const SDL_Rect& src, const SDL_Rect& dst);

  SDL_Renderer* renderer_;
  bool software_ = false;
  SDL_Surface* targetSurface_ = nullptr;
  bool stretching_ = true;
  CanvasLayout layout_;
  std::vector<Rect> clips_;  // canvas space
  bool clipped_ = false;     // a clip is in force
  PixelRect clipPixels_;     // ...and its window pixels
  DrawSignature* recorder_ = nullptr;
  std::vector<PaintedItem>* items_ = nullptr;
  const DirtyRegion* region_ = nullptr;
  const std::vector<PaintedItem>* regionItems_ = nullptr;
  std::size_t call_ = 0;
  const std::unordered_set<const SDL_Texture*>* opaque_ = nullptr;
  std::map<StretchKey, Stretched> stretched_;
  std::uint64_t frame_ = 0;
  int triangles_ = 0;
  int stretchesMade_ = 0;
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
