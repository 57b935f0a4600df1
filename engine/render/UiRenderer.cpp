#include "engine/render/UiRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"
#include "engine/input/Raycasting.h"
#include "engine/render/UiGeometry.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/ScrollRect.h"
#include "engine/widgets/Text.h"

namespace engine {

TextStyle StyleOf(const Text& text) {
  TextStyle style;
  if (!text.font().empty()) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(text.font(), ec)) style.fontPath = text.font();
  }
  style.fontSize = text.fontSize();
  style.bold = text.fontStyle() == FontStyle::Bold || text.fontStyle() == FontStyle::BoldAndItalic;
  style.italic = text.fontStyle() == FontStyle::Italic || text.fontStyle() == FontStyle::BoldAndItalic;
  const float fx = AnchorFractionX(text.alignment());
  const float fy = AnchorFractionY(text.alignment());
  style.alignH = fx < 0.25f ? TextAlignH::Left : (fx > 0.75f ? TextAlignH::Right : TextAlignH::Center);
  style.alignV = fy < 0.25f ? TextAlignV::Bottom : (fy > 0.75f ? TextAlignV::Top : TextAlignV::Middle);
  style.wrap = text.wrap();
  style.bestFit = text.bestFit();
  style.minSize = text.bestFitMinSize();
  style.maxSize = text.bestFitMaxSize();
  style.lineSpacing = text.lineSpacing();
  return style;
}

struct UiRenderer::TextureEntry {
  std::weak_ptr<const SpriteImage> image;  // tells a reused address from the picture the texture shows
  TexturePtr texture;
  std::uint64_t lastUsed = 0;
};

struct UiRenderer::TextEntry {
  WeakRef<Text> owner;
  std::uint64_t revision = 0;
  Vector2 box;
  float pixelsPerUnit = 0;
  TexturePtr texture;
  Rect placement;
  std::uint64_t lastUsed = 0;
};

struct UiRenderer::DrawState {};

UiRenderer::UiRenderer(SDL_Renderer* renderer) : renderer_(renderer), painter_(renderer) {}
UiRenderer::~UiRenderer() = default;

void UiRenderer::Draw(const World& world, const CanvasLayout& layout) {
  Invalidate();
  DrawIfChanged(world, layout);
}

bool UiRenderer::DrawIfChanged(const World& world, const CanvasLayout& layout) {
  ++frame_;
  stats_ = {};
  textureMade_ = false;
  painter_.SetLayout(layout);
  painter_.ResetCounters();

  int outputWidth = 0;
  int outputHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  pending_.Clear();
  pending_.Add(outputWidth);
  pending_.Add(outputHeight);
  pending_.Add(layout.scale);
  pending_.Add(layout.canvasSize);
  pending_.Add(layout.originPixels);
  pending_.Add(layout.windowSize);
  pending_.Add(clearColor_);
  painter_.SetRecorder(&pending_);
  DrawRoots(world, layout);
  painter_.SetRecorder(nullptr);

  const bool changed = !shownValid_ || textureMade_ || pending_ != shown_;
  if (changed) {
    // The same walk again, now drawing; the counts are those of the recording walk (texts and textures
    // were made there).
    const RenderStats recorded = stats_;
    const SDL_Color c = ToSdlColor(clearColor_);
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    SDL_RenderClear(renderer_);
    DrawRoots(world, layout);
    stats_ = recorded;
    std::swap(shown_, pending_);
    shownValid_ = true;
  }
  stats_.redrawn = changed;
  if (frame_ % 60 == 0) Evict();
  return changed;
}

void UiRenderer::DrawRoots(const World& world, const CanvasLayout& layout) {
  // Nothing is drawn outside the canvas area (letterbox bars stay the clear colour).
  painter_.PushClip({0, 0, layout.canvasSize.x, layout.canvasSize.y});
  const UiPlacement canvas{{}, layout.canvasSize};
  for (GameObject* root : RootsInDrawOrder(world)) DrawTree(*root, canvas, {});
  painter_.PopClip();
}

void UiRenderer::DrawTree(const GameObject& object, const UiPlacement& parent, DrawState state) {
  if (!object.activeInHierarchy()) return;
  ++stats_.objectsVisited;
  Vector2 size;
  const UiPlacement placement{parent.toCanvas * LocalToParent(object.rect(), parent.size, size), size};
  if (placement.toCanvas.Determinant() == 0) return;  // collapsed: nothing of it or below can show

  int clipsPushed = 0;
  for (const ScrollRect* scroll : object.GetComponents<ScrollRect>()) {
    // A scroll view that is its own viewport clips itself and everything below.
    if (scroll->isActiveAndEnabled() && scroll->clipping && scroll->ViewportObject() == &object) {
      painter_.PushClip(placement.CanvasBounds());
      ++clipsPushed;
    }
  }
  // A viewport named by a scroll view elsewhere in the tree clips its own subtree.
  if (clipsPushed == 0 && IsClippingViewport(object)) {
    painter_.PushClip(placement.CanvasBounds());
    ++clipsPushed;
  }

  for (const auto& c : object.components()) DrawComponent(*c, placement, state);
  for (const auto& child : object.children()) DrawTree(*child, placement, state);
  for (int i = 0; i < clipsPushed; ++i) painter_.PopClip();
}

bool UiRenderer::IsClippingViewport(const GameObject& object) const {
  for (const GameObject* o = object.parent(); o != nullptr; o = o->parent()) {
    for (const ScrollRect* scroll : o->GetComponents<ScrollRect>()) {
      if (scroll->isActiveAndEnabled() && scroll->clipping && scroll->ViewportObject() == &object)
        return true;
    }
  }
  return false;
}

SDL_Texture* UiRenderer::TextureFor(const std::shared_ptr<const SpriteImage>& image) {
  if (!image || image->width <= 0 || image->height <= 0 ||
      image->rgba.size() <
          static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4) {
    return nullptr;
  }
  auto& entry = textures_[image.get()];
  if (entry && entry->image.lock() != image) entry.reset();
  if (!entry) {
    entry = std::make_unique<TextureEntry>();
    entry->image = image;
    entry->texture.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                           image->width, image->height));
    if (entry->texture) {
      SDL_UpdateTexture(entry->texture.get(), nullptr, image->rgba.data(), image->width * 4);
      SDL_SetTextureBlendMode(entry->texture.get(), SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(entry->texture.get(), SDL_ScaleModeLinear);
    }
    ++stats_.texturesCreated;
    textureMade_ = true;
  }
  entry->lastUsed = frame_;
  return entry->texture.get();
}

void UiRenderer::DrawImage(const Image& image, const UiPlacement& placement) {
  const Color color = image.DrawColor();
  if (color.a <= 0) return;
  if (painter_.ClippedOut(placement.CanvasBounds())) return;
  const Rect frame = image.DrawRect({0, 0, placement.size.x, placement.size.y});
  const Sprite* sprite = image.sprite.get();
  SDL_Texture* texture = sprite != nullptr ? TextureFor(sprite->image) : nullptr;
  UvRect uv;
  if (texture != nullptr) {
    const auto w = static_cast<float>(sprite->image->width);
    const auto h = static_cast<float>(sprite->image->height);
    uv = {sprite->region.x / w, sprite->region.y / h, (sprite->region.x + sprite->region.width) / w,
          (sprite->region.y + sprite->region.height) / h};
  }
  ++stats_.graphicsDrawn;
  const bool sliceable =
      sprite != nullptr && !sprite->border.IsZero() && sprite->region.width > 0 && sprite->region.height > 0;
  auto drawSliced = [&](const Rect& rect) {
    const float ppu = sprite->pixelsPerUnit > 0 ? sprite->pixelsPerUnit : 1;
    const SpriteBorder& b = sprite->border;
    const float local[4] = {b.left / ppu, b.bottom / ppu, b.right / ppu, b.top / ppu};
    const float fractions[4] = {b.left / sprite->region.width, b.bottom / sprite->region.height,
                                b.right / sprite->region.width, b.top / sprite->region.height};
    painter_.DrawSliced(texture, uv, placement.toCanvas, rect, local, fractions, image.fillCenter, color);
  };
  if (image.type == ImageType::Filled) {
    const std::vector<Vector2> shape = image.FillShape(frame);
    // A bar of a picture with borders (rounded ends) fills as that picture sliced over the filled part,
    // so its ends stay round at any length instead of stretching into points.
    if (sliceable && image.fillMethod != FillMethod::Radial360 && shape.size() == 4) {
      const Rect filled{shape[0].x, shape[0].y, shape[2].x - shape[0].x, shape[2].y - shape[0].y};
      drawSliced(filled);
      return;
    }
    painter_.DrawFan(texture, uv, placement.toCanvas, frame, shape, color);
    return;
  }
  if (image.type == ImageType::Sliced && sliceable) {
    drawSliced({0, 0, placement.size.x, placement.size.y});
    return;
  }
  painter_.DrawQuad(texture, uv, placement.toCanvas, frame, color);
}

void UiRenderer::DrawText(const Text& text, const UiPlacement& placement) {
  const Color color = text.DrawColor();
  if (color.a <= 0 || text.text().empty()) return;
  if (painter_.ClippedOut(placement.CanvasBounds())) return;
  const float ppu = painter_.layout().scale;
  auto& entry = texts_[&text];
  if (entry && entry->owner.get() != &text) entry.reset();
  if (!entry || entry->revision != text.revision() || entry->box != placement.size ||
      entry->pixelsPerUnit != ppu) {
    if (!entry) {
      entry = std::make_unique<TextEntry>();
      entry->owner = const_cast<Text*>(&text);
    }
    RasterizedText r = text_.Rasterize(text.text(), StyleOf(text), placement.size, ppu);
    entry->revision = text.revision();
    entry->box = placement.size;
    entry->pixelsPerUnit = ppu;
    entry->placement = r.picture;
    entry->texture.reset(r.surface ? SDL_CreateTextureFromSurface(renderer_, r.surface.get()) : nullptr);
    if (entry->texture) {
      SDL_SetTextureBlendMode(entry->texture.get(), SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(entry->texture.get(), SDL_ScaleModeLinear);
    }
    ++stats_.textsRasterized;
    textureMade_ = true;
  }
  entry->lastUsed = frame_;
  if (!entry->texture) return;
  ++stats_.graphicsDrawn;
  painter_.DrawQuad(entry->texture.get(), {}, placement.toCanvas, entry->placement, color);
}

void UiRenderer::DrawComponent(const Component& component, const UiPlacement& placement, const DrawState&) {
  if (const auto* image = dynamic_cast<const Image*>(&component)) {
    if (image->isActiveAndEnabled()) DrawImage(*image, placement);
  } else if (const auto* text = dynamic_cast<const Text*>(&component)) {
    if (text->isActiveAndEnabled()) DrawText(*text, placement);
  }
}

void UiRenderer::Evict() {
  const std::uint64_t limit = frame_ > kEvictAfterFrames ? frame_ - kEvictAfterFrames : 0;
  std::erase_if(textures_, [&](const auto& kv) { return !kv.second || kv.second->lastUsed < limit; });
  std::erase_if(texts_, [&](const auto& kv) { return !kv.second || kv.second->lastUsed < limit; });
}

}  // namespace engine
