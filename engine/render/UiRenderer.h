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

struct RenderStats {
  int objectsVisited = 0;
  int graphicsDrawn = 0;
  int textsRasterized = 0;  // texts whose picture had to be made again this frame
  int texturesCreated = 0;
};

// Draws the UI of a world onto an SDL renderer: the roots of the scene and of the surviving objects in
// draw order, each tree in sibling order (children over their parent). Pictures become textures once per
// sprite; texts are rendered once and kept until their text, style, size or scale changes, so a still
// screen costs only the triangles. The clear colour shows in letterbox bars and where nothing is drawn.
class UiRenderer {
 public:
  explicit UiRenderer(SDL_Renderer* renderer);
  ~UiRenderer();
  UiRenderer(const UiRenderer&) = delete;
  UiRenderer& operator=(const UiRenderer&) = delete;

  void SetClearColor(Color color) { clearColor_ = color; }
  // Clears the target and draws every visible object.
  void Draw(const World& world, const CanvasLayout& layout);
  const RenderStats& stats() const { return stats_; }
  TextRasterizer& text() { return text_; }
  SDL_Renderer* sdl() const { return renderer_; }

  // Forgets textures of sprites and texts that were not drawn for this many frames.
  static constexpr int kEvictAfterFrames = 120;

 private:
  struct TextureEntry;
  struct TextEntry;
  struct DrawState;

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
  std::unordered_map<const void*, std::unique_ptr<TextureEntry>> textures_;
  std::unordered_map<const void*, std::unique_ptr<TextEntry>> texts_;
};

}  // namespace engine
