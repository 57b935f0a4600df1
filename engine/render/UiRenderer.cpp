#include "engine/render/UiRenderer.h"

#include "engine/core/World.h"
#include "engine/input/Raycasting.h"
#include "engine/render/UiGeometry.h"

namespace engine {

struct UiRenderer::TextureEntry {
  TexturePtr texture;
  std::uint64_t lastUsed = 0;
};
struct UiRenderer::TextEntry {
  TexturePtr texture;
  std::uint64_t lastUsed = 0;
};
struct UiRenderer::DrawState {
  float alpha = 1;
};

UiRenderer::UiRenderer(SDL_Renderer* renderer) : renderer_(renderer), painter_(renderer) {}
UiRenderer::~UiRenderer() = default;

void UiRenderer::Draw(const World& world, const CanvasLayout& layout) {
  ++frame_;
  stats_ = {};
  painter_.SetLayout(layout);
  const SDL_Color c = ToSdlColor(clearColor_);
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  SDL_RenderClear(renderer_);
  const UiPlacement canvas{{}, layout.canvasSize};
  for (GameObject* root : RootsInDrawOrder(world)) DrawTree(*root, canvas, {});
  Evict();
}

void UiRenderer::DrawTree(const GameObject& object, const UiPlacement& parent, DrawState state) {
  if (!object.activeInHierarchy()) return;
  ++stats_.objectsVisited;
  Vector2 size;
  const Affine2D local = LocalToParent(object.rect(), parent.size, size);
  const UiPlacement placement{parent.toCanvas * local, size};
  for (const auto& c : object.components()) DrawComponent(*c, placement, state);
  for (const auto& child : object.children()) DrawTree(*child, placement, state);
}

void UiRenderer::DrawComponent(const Component&, const UiPlacement&, const DrawState&) {}

void UiRenderer::Evict() {}

}  // namespace engine
