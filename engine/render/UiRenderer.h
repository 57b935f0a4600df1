#pragma once

#include <SDL.h>

#include <memory>
#include <string>
#include <unordered_map>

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

struct RenderStats {
  int objectsVisited = 0;
  int graphicsDrawn = 0;
  int textsRasterized = 0;  // texts whose picture had to be made again this frame
  int texturesCreated = 0;
  bool redrawn = false;  // false when the frame matched the last one drawn and the target was left as it was
};

// Draws the UI of a world onto an SDL renderer: the roots of the scene and of the surviving objects in
// draw order, each tree in sibling order (children over their parent). Pictures become textures once per
// sprite; texts are rendered once and kept until their text, style, size or scale changes. The clear
// colour shows in letterbox bars and where nothing is drawn.
//
// A still screen costs almost nothing: each frame first walks the tree with the painter recording instead
// of drawing (every call's inputs: placement, colour and alpha, texture, fill shape, slices, clip), plus
// the layout, the target's size and the clear colour. When that record equals the one of the frame last
// drawn and no texture was made since, the target already shows this frame and is left alone; otherwise
// the same walk runs again, drawing. Textures never change after they are made, so an unchanged record
// names the same pictures.
class UiRenderer {
 public:
  explicit UiRenderer(SDL_Renderer* renderer);
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  void SetClearColor(Color color) { clearColor_ = color; }
  // Clears the target and draws every visible object, whatever was drawn before.
  void Draw(const World& world, const CanvasLayout& layout);
  // Draws the frame only when it differs from the one last drawn (true when it drew). The target must
  // still hold that frame: after anything else touched it (a presented window's back buffer, a lost
  // device), call Invalidate() first.
  bool DrawIfChanged(const World& world, const CanvasLayout& layout);
  // The next DrawIfChanged draws whatever the record says.
  void Invalidate() { shownValid_ = false; }
  const RenderStats& stats() const { return stats_; }
  TextRasterizer& text() { return text_; }
  SDL_Renderer* sdl() const { return renderer_; }

  // Forgets textures of sprites and texts that were not drawn for this many frames.
  static constexpr int kEvictAfterFrames = 120;

 private:
  struct TextureEntry;
  struct TextEntry;
  struct DrawState;

  void DrawRoots(const World& world, const CanvasLayout& layout);
  void DrawTree(const GameObject& object, const UiPlacement& parent, DrawState state);
  void DrawComponent(const Component& component, const UiPlacement& placement, const DrawState& state);
  void DrawImage(const Image& image, const UiPlacement& placement);
  void DrawText(const Text& text, const UiPlacement& placement);
  bool IsClippingViewport(const GameObject& object) const;
  SDL_Texture* TextureFor(const std::shared_ptr<const SpriteImage>& image);
  void Evict();

  SDL_Renderer* renderer_;
  Painter painter_;
  TextRasterizer text_;
  Color clearColor_{0, 0, 0, 1};
  RenderStats stats_;
  std::uint64_t frame_ = 0;
  DrawSignature pending_;  // what this frame draws
  DrawSignature shown_;    // what the target holds
  bool shownValid_ = false;
  bool textureMade_ = false;  // a texture was made this frame: a recorded address may name a new picture
  std::unordered_map<const void*, std::unique_ptr<TextureEntry>> textures_;
  std::unordered_map<const void*, std::unique_ptr<TextEntry>> texts_;
};

}  // namespace engine
