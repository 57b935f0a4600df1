#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/core/Math.h"
#include "engine/render/CanvasScaler.h"
#include "engine/render/Painter.h"
#include "engine/render/SdlHandles.h"
#include "engine/render/TextRasterizer.h"

namespace engine {

class World;
class GameObject;
class Component;
class Image;
class Text;
struct SpriteImage;
struct UiPlacement;

// How a text widget's settings read as a layout style for the rasterizer.
TextStyle StyleOf(const Text& text);
// Where the point after the first `characters` characters of `shown` falls in the text widget's box as the
// rasterizer lays the text out (made smaller to fit included): its x from the box's left edge, in canvas
// units. `pixelsPerUnit` is the window's scale.
float CaretOffset(TextRasterizer& rasterizer, const Text& text, std::string_view shown,
                  std::size_t characters, float pixelsPerUnit);

struct RenderStats {
  int objectsVisited = 0;
  int graphicsDrawn = 0;
  int textsRasterized = 0;  // texts whose picture had to be made again this frame
  int texturesCreated = 0;
  bool redrawn = false;  // false when the frame matched the last one drawn and the target was left as it was
  bool partial = false;  // only the changed part was drawn again
  std::int64_t pixelsRedrawn = 0;  // the area cleared and drawn again (the whole target on a full redraw)
  int stretchesMade = 0;           // pictures stretched to a new size (software renderer)
};

// Draws the UI of a world onto an SDL renderer: the roots of the scene and of the surviving objects in
// draw order, each tree in sibling order (children over their parent). Pictures become textures once per
// sprite; texts are rendered once and kept until their text, style, size or scale changes. The clear
// colour shows in letterbox bars and where nothing is drawn.
//
// A still screen costs almost nothing, and a moving part costs what it covers: each frame first walks
// the tree with the painter recording instead of drawing: every call's inputs (placement, colour and
// alpha, texture, fill shape, slices, clip) as one item with the window pixels it can touch, plus the
// layout, the target's size and the clear colour. The items are matched in order against those of the
// frame last drawn; equal inputs draw equal pixels (textures never change after they are made, and one
// made this frame matches nothing). When every item matches, the target already shows this frame and is
// left alone. Otherwise only the changed part is drawn again: the rectangles around the old and the new
// place of each item that appeared, went or changed (leaving out those that an unchanged opaque item
// drawn later hides), each cleared and drawn again from the bottom layer up through the items it meets,
// clipped to it. The picture equals a full redraw exactly. A change of layout, size or clear colour, or
// a change over most of the target, draws everything. Partial redraws need a target that keeps its
// pixels between frames: the software renderer's (an offscreen frame or a window surface); with other
// renderers (whose back buffer is undefined after a present) every changed frame is drawn whole.
class UiRenderer {
 public:
  explicit UiRenderer(SDL_Renderer* renderer);
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  void SetClearColor(Color color) { clearColor_ = color; }
  Color clearColor() const { return clearColor_; }
  // Clears the target and draws every visible object, whatever was drawn before.
  void Draw(const World& world, const CanvasLayout& layout);
  // Draws the frame only when it differs from the one last drawn (true when it drew). The target must
  // still hold that frame: after anything else touched it (a presented window's back buffer, a lost
  // device), call Invalidate() first.
  bool DrawIfChanged(const World& world, const CanvasLayout& layout);
  // The next DrawIfChanged draws the whole frame.
  void Invalidate() { shownValid_ = false; }
  // How a changed frame is drawn; benchmarks compare the three.
  enum class RedrawMode {
    Partial,  // only what changed (the default)
    Whole,    // the whole frame
    // The whole frame with SDL stretching every changed-size copy as it draws it (how this renderer used
    // to draw: the same pixels without a clip, slower).
    WholeStretchingEachCopy,
  };
  void SetRedrawMode(RedrawMode mode) {
    partialAllowed_ = mode == RedrawMode::Partial;
    painter_.SetStretchedPictures(mode != RedrawMode::WholeStretchingEachCopy);
  }
  // How each object's clip and the alpha of its pictures are found: carried down the walk from what the
  // objects above hold (the default), or, as this renderer used to, by asking every ancestor of each
  // object and of each picture in every frame, and matching a still frame's items one by one (the
  // benchmarks' baseline; the same pixels).
  void SetAncestorLookups(bool lookUp) { ancestorLookups_ = lookUp; }
  // The surface SDL's software renderer draws on while no texture is its target (see Painter).
  void SetTargetSurface(SDL_Surface* surface) { painter_.SetTargetSurface(surface); }
  const RenderStats& stats() const { return stats_; }
  TextRasterizer& text() { return text_; }
  SDL_Renderer* sdl() const { return renderer_; }

  // Forgets textures of sprites and texts that were not drawn for this many frames.
  static constexpr int kEvictAfterFrames = 120;
  // A change over more than this share of the target draws it whole.
  static constexpr double kFullRedrawShare = 0.6;

 private:
  struct TextureEntry;
  struct TextEntry;
  struct DrawState;
  struct GroupLink;
  struct ViewportLink;
  // What the renderer does with a component, by its type.
  enum KindBits : unsigned { kNone = 0, kImage = 1, kText = 2, kScrollRect = 4, kCanvasGroup = 8 };

  void DrawRoots(const World& world, const CanvasLayout& layout);
  void DrawTree(const GameObject& object, const UiPlacement& parent, const DrawState& state);
  // `kind`: KindOf(component) (unused with ancestor look-ups).
  void DrawComponent(const Component& component, unsigned kind, const UiPlacement& placement,
                     const DrawState& state);
  void DrawImage(const Image& image, const UiPlacement& placement, Color color);
  void DrawText(const Text& text, const UiPlacement& placement, Color color);
  bool IsClippingViewport(const GameObject& object) const;
  unsigned KindOf(const Component& component);
  SDL_Texture* TextureFor(const std::shared_ptr<const SpriteImage>& image);
  void NoteTextureMade(SDL_Texture* texture);
  // The part of the target that differs between the frame shown and the one recorded.
  void FindChangedRegion(int outputWidth, int outputHeight);
  void Evict();

  SDL_Renderer* renderer_;
  Painter painter_;
  TextRasterizer text_;
  Color clearColor_{0, 0, 0, 1};
  RenderStats stats_;
  std::uint64_t frame_ = 0;
  DrawSignature pendingHeader_;  // what this frame draws: layout, target size, clear colour
  DrawSignature pending_;        // ...the drawing calls' inputs
  std::vector<PaintedItem> pendingItems_;
  DrawSignature shownHeader_;  // what the target holds
  DrawSignature shown_;
  std::vector<PaintedItem> shownItems_;
  bool shownValid_ = false;
  bool partialAllowed_ = true;
  bool ancestorLookups_ = false;
  // Kinds by dynamic type: one dynamic_cast per type and run instead of several per component and frame.
  std::unordered_map<const std::type_info*, unsigned> kinds_;
  struct KindSlot {
    const std::type_info* type = nullptr;
    unsigned kind = kNone;
  };
  std::array<KindSlot, 64> kindSlots_{};
  DirtyRegion region_;
  // Textures made this frame: an address recorded before may now name a new picture.
  std::unordered_set<const SDL_Texture*> madeThisFrame_;
  std::unordered_set<const SDL_Texture*> opaqueTextures_;
  std::unordered_map<const void*, std::unique_ptr<TextureEntry>> textures_;
  std::unordered_map<const void*, std::unique_ptr<TextEntry>> texts_;
};

}  // namespace engine
