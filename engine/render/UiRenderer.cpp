/*
 * Draws a world's UI tree through SDL, touching only the part of the target that differs from the
 * frame last drawn. DrawIfChanged first walks the tree through DrawRoots, DrawTree and
 * DrawComponent with the painter recording, which also makes missing textures. FindChangedRegion
 * compares that recording with the shown one, and the same walk runs again to draw if something
 * has to change. Textures are cached by object address, so NoteTextureMade must hear of a new
 * texture before recorded items are compared.
 */
#include "engine/render/UiRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/World.h"
#include "engine/input/Raycasting.h"
#include "engine/render/UiGeometry.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/ScrollRect.h"
#include "engine/widgets/Text.h"
#include "engine/widgets/UiSpace.h"

namespace engine {

TextStyle StyleOf(const Text& text) {
  TextStyle style;
  if (!text.font().empty()) {
    std::error_code ec;
    // The path is used only if it names an existing regular file; otherwise fontPath keeps its
    // default. The error_code overload makes a failed lookup count as no file instead of throwing.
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

// Counts UTF-8 sequences, not bytes; a count beyond the text gives the end of the text. The layout
// says where the line is drawn, and two separate measurements say how far along it the caret
// stands.
float CaretOffset(TextRasterizer& rasterizer, const Text& text, std::string_view shown,
                  std::size_t characters, float pixelsPerUnit) {
  const Vector2 box = RectSizeOf(text.gameObject());
  const float fx = AnchorFractionX(text.alignment());
  if (shown.empty()) return box.x * fx;
  const TextStyle style = StyleOf(text);
  const RasterizedText laid = rasterizer.Layout(shown, style, box, pixelsPerUnit);
  // The prefix's share of the whole line at the font's own size, laid over the line as it is drawn.
  std::size_t bytes = 0;
  for (std::size_t n = 0; n < characters && bytes < shown.size(); ++n) {
    const auto lead = static_cast<unsigned char>(shown[bytes]);
    // The lead byte gives the length of its sequence: 0xC3 is at least 0xC0 but below 0xE0, so it
    // advances 2 bytes.
    bytes += lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  }
  bytes = std::min(bytes, shown.size());
  constexpr float kOneLine = 1e6f;
  const float whole = rasterizer.Measure(shown, style, kOneLine, pixelsPerUnit).x;
  const float prefix =
      bytes == 0 ? 0.0f : rasterizer.Measure(shown.substr(0, bytes), style, kOneLine, pixelsPerUnit).x;
  if (whole <= 0) return laid.placement.x;
  // With a prefix of 30, a whole of 120 and text drawn 80 wide from x 10, the caret lands at 10 +
  // 80 * 0.25 = 30. A ratio stays right when the drawn text was shrunk to fit.
  return laid.placement.x + laid.placement.width * std::min(1.0f, prefix / whole);
}

struct UiRenderer::TextureEntry {
  std::weak_ptr<const SpriteImage> image;  // tells a reused address from the picture the texture shows
  // Null when SDL could not create it; the entry stays, so creation is not tried again on the next
  // walk.
  TexturePtr texture;
  std::uint64_t lastUsed = 0;
};

// A text's rendered picture, cached under its widget's address. DrawText makes it again when
// revision, box or pixelsPerUnit differs from the current value, or when owner shows that another
// widget now has the address.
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
// Defined here because destroying the caches needs the complete entry types, which the header only
// declares.
UiRenderer::~UiRenderer() = default;

void UiRenderer::Draw(const World& world, const CanvasLayout& layout) {
  Invalidate();
  DrawIfChanged(world, layout);
}

bool UiRenderer::DrawIfChanged(const World& world, const CanvasLayout& layout) {
  ++frame_;
  stats_ = {};
  madeThisFrame_.clear();
  painter_.SetLayout(layout);
  painter_.ResetCounters();

  int outputWidth = 0;
  int outputHeight = 0;
  SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
  // The header holds what affects the whole target, so a difference here forces a full redraw
  // without comparing items.
  pendingHeader_.Clear();
  pendingHeader_.Add(outputWidth);
  pendingHeader_.Add(outputHeight);
  pendingHeader_.Add(layout.scale);
  pendingHeader_.Add(layout.canvasSize);
  pendingHeader_.Add(layout.originPixels);
  pendingHeader_.Add(layout.windowSize);
  pendingHeader_.Add(clearColor_);
  pending_.Clear();
  pendingItems_.clear();
  painter_.SetOpaqueTextures(&opaqueTextures_);
  // Until the recorder is removed, the walk fills pending_ and pendingItems_. Missing textures are
  // made now too, so madeThisFrame_ is complete before items are compared.
  painter_.SetRecorder(&pending_, &pendingItems_);
  DrawRoots(world, layout);
  painter_.SetRecorder(nullptr, nullptr);

  bool whole = !shownValid_ || !partialAllowed_ || !painter_.software() || pendingHeader_ != shownHeader_;
  bool draw = true;
  if (!whole) {
    FindChangedRegion(outputWidth, outputHeight);
    draw = !region_.empty();
    const double area = static_cast<double>(outputWidth) * static_cast<double>(outputHeight);
    // On a 1000 by 500 target, a region of more than 300000 pixels becomes a full redraw.
    if (static_cast<double>(region_.Area()) > kFullRedrawShare * area) whole = true;
  }
  if (draw) {
    // The same walk again, now drawing; the counts are those of the recording walk (texts and textures
    // were made there).
    const RenderStats recorded = stats_;
    const SDL_Color c = ToSdlColor(clearColor_);
    // SDL fills obey the clip rectangle, so one left set could keep parts of the region from
    // returning to the clear colour.
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
    if (whole) {
      SDL_RenderClear(renderer_);
      DrawRoots(world, layout);
    } else {
      // Each rectangle starts from the clear colour as it is (no blending), as a cleared target does.
      SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
      SDL_GetRenderDrawBlendMode(renderer_, &blend);
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      for (const PixelRect& r : region_.rects()) {
        const SDL_Rect rect = r.ToSdl();
        SDL_RenderFillRect(renderer_, &rect);
      }
      SDL_SetRenderDrawBlendMode(renderer_, blend);
      painter_.SetRegion(&region_, &pendingItems_);
      DrawRoots(world, layout);
      // The painter holds a pointer to pendingItems_, whose contents change in the swap below, so
      // it is withdrawn first.
      painter_.SetRegion(nullptr, nullptr);
    }
    // Without this the second walk would count again, and 40 visited objects would be reported as
    // 80.
    stats_ = recorded;
    stats_.partial = !whole;
    stats_.stretchesMade = painter_.stretchesMade();
    stats_.pixelsRedrawn = whole ? static_cast<std::int64_t>(outputWidth) * outputHeight : region_.Area();
  }
  // The target now shows this frame (also when what changed was hidden and nothing needed drawing).
  std::swap(shownHeader_, pendingHeader_);
  std::swap(shown_, pending_);
  std::swap(shownItems_, pendingItems_);
  shownValid_ = true;
  stats_.redrawn = draw;
  painter_.EndFrame();
  // Runs after the swap, when the shown items name only textures used in this frame, which are too
  // recent to be evicted.
  if (frame_ % 60 == 0) Evict();
  return draw;
}

// Matches equal items of both recordings, adds the old and new places of the unmatched ones, then
// grows the region for clip-sensitive items. An empty region means the target needs no drawing.
void UiRenderer::FindChangedRegion(int outputWidth, int outputHeight) {
  region_.Clear();
  const PixelRect screen{0, 0, outputWidth, outputHeight};
  const std::vector<PaintedItem>& before = shownItems_;
  const std::vector<PaintedItem>& now = pendingItems_;

  // Match the items in order: each recorded item takes the first unmatched earlier one with the same
  // inputs after the last match, so matched items keep their order (and what they overlap).
  struct Bucket {
    std::vector<std::uint32_t> items;
    std::size_t next = 0;
  };
  // Grouping by hash limits each search to likely matches. Indices enter a bucket in ascending
  // order, which the skipping below relies on.
  std::unordered_map<std::uint64_t, Bucket> buckets;
  buckets.reserve(before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    buckets[shown_.SpanHash(before[i].begin, before[i].end)].items.push_back(static_cast<std::uint32_t>(i));
  }
  std::vector<int> matchOf(now.size(), -1);
  std::vector<char> beforeMatched(before.size(), 0);
  // Index of the last matched earlier item. With A B before and B A now, B matches index 1, so A
  // at index 0 can no longer match and counts as changed in both frames, since its overlap with B
  // may differ.
  long last = -1;
  for (std::size_t j = 0; j < now.size(); ++j) {
    const PaintedItem& item = now[j];
    // The address may have belonged to a texture destroyed since, so equal inputs would not prove
    // equal pixels.
    if (item.texture != nullptr && madeThisFrame_.contains(item.texture)) continue;
    const auto it = buckets.find(pending_.SpanHash(item.begin, item.end));
    if (it == buckets.end()) continue;
    Bucket& bucket = it->second;
    while (bucket.next < bucket.items.size() && static_cast<long>(bucket.items[bucket.next]) <= last) {
      ++bucket.next;
    }
    for (std::size_t k = bucket.next; k < bucket.items.size(); ++k) {
      const PaintedItem& old = before[bucket.items[k]];
      if (pending_.SpanEquals(item.begin, item.end, shown_, old.begin, old.end)) {
        matchOf[j] = static_cast<int>(bucket.items[k]);
        beforeMatched[bucket.items[k]] = 1;
        last = bucket.items[k];
        bucket.next = k + 1;
        break;
      }
    }
  }

  // Unchanged opaque items hide whatever changed below them, in both frames.
  struct Cover {
    std::size_t now;
    int before;
    PixelRect rect;
  };
  // A cover keeps its index in both frames, because whether it lies above an item depends on the
  // frame that item belongs to.
  std::vector<Cover> covers;
  for (std::size_t j = 0; j < now.size(); ++j) {
    if (matchOf[j] >= 0 && !now[j].opaque.Empty()) covers.push_back({j, matchOf[j], now[j].opaque});
  }
  // One cover must contain the rectangle on its own. Two that hide it only together do not count,
  // which costs extra drawing but no wrong pixels.
  auto hidden = [&](const PixelRect& r, auto&& after) {
    return std::any_of(covers.begin(), covers.end(),
                       [&](const Cover& c) { return after(c) && c.rect.Contains(r); });
  };
  for (std::size_t j = 0; j < now.size(); ++j) {
    if (matchOf[j] >= 0) continue;
    const PixelRect r = now[j].bounds.Intersect(screen);
    if (r.Empty() || hidden(r, [&](const Cover& c) { return c.now > j; })) continue;
    region_.Add(r);
  }
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (beforeMatched[i] != 0) continue;
    const PixelRect r = before[i].bounds.Intersect(screen);
    if (r.Empty() || hidden(r, [&](const Cover& c) { return c.before > static_cast<int>(i); })) continue;
    region_.Add(r);
  }
  if (region_.empty()) return;
  // Items whose pixels depend on the clip are drawn whole wherever the region meets them.
  for (bool grew = true; grew;) {
    // Passes repeat until one adds nothing, because the rectangle added for one item may reach
    // another that was already passed over.
    grew = false;
    for (const PaintedItem& item : now) {
      if (!item.clipSensitive) continue;
      const PixelRect r = item.bounds.Intersect(screen);
      if (!region_.Overlaps(r)) continue;
      const auto& rects = region_.rects();
      if (std::any_of(rects.begin(), rects.end(), [&](const PixelRect& o) { return o.Contains(r); }))
        continue;
      region_.Add(r);
      grew = true;
    }
  }
}

// Drops what was known under this address, since SDL may reuse the address of a destroyed texture.
// TextureFor must mark a texture opaque after this call, or the mark would be erased.
void UiRenderer::NoteTextureMade(SDL_Texture* texture) {
  if (texture == nullptr) return;
  madeThisFrame_.insert(texture);
  opaqueTextures_.erase(texture);
  painter_.ForgetTexture(texture);
}

void UiRenderer::DrawRoots(const World& world, const CanvasLayout& layout) {
  // Nothing is drawn outside the canvas area (letterbox bars stay the clear colour).
  painter_.PushClip({0, 0, layout.canvasSize.x, layout.canvasSize.y});
  const UiPlacement canvas{{}, layout.canvasSize};
  for (GameObject* root : RootsInDrawOrder(world)) DrawTree(*root, canvas, {});
  painter_.PopClip();
}

// Draws an object before its children, so they paint over it; an inactive or collapsed object ends
// the walk for its whole subtree. Clips pushed here stay until the children are drawn, then the
// same number is popped.
void UiRenderer::DrawTree(const GameObject& object, const UiPlacement& parent, DrawState state) {
  if (!object.activeInHierarchy()) return;
  ++stats_.objectsVisited;
  Vector2 size;
  // Braced initialisers run left to right, so LocalToParent has filled size before it is copied
  // into the second member.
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

// Searches ancestors only, so a viewport clips when it lies below its scroll view. DrawTree has
// already checked the object's own scroll views and calls this only if none clipped.
bool UiRenderer::IsClippingViewport(const GameObject& object) const {
  for (const GameObject* o = object.parent(); o != nullptr; o = o->parent()) {
    for (const ScrollRect* scroll : o->GetComponents<ScrollRect>()) {
      if (scroll->isActiveAndEnabled() && scroll->clipping && scroll->ViewportObject() == &object)
        return true;
    }
  }
  return false;
}

// Returns null for a missing image, an empty size or too few pixels: a 100 by 50 picture needs
// 20000 bytes, or the upload would read past the buffer. The cache keeps ownership of the texture.
SDL_Texture* UiRenderer::TextureFor(const std::shared_ptr<const SpriteImage>& image) {
  if (!image || image->width <= 0 || image->height <= 0 ||
      image->rgba.size() <
          static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4) {
    return nullptr;
  }
  auto& entry = textures_[image.get()];
  // An expired weak pointer locks to null, which also differs from image, so a new picture at an
  // old address gets its own texture.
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
    NoteTextureMade(entry->texture.get());
    if (entry->texture) {
      bool opaque = true;
      const std::size_t bytes =
          static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height) * 4;
      // Checks the alpha bytes at offsets 3, 7, 11 and so on, stopping at the first that is not
      // 255.
      for (std::size_t i = 3; i < bytes && opaque; i += 4) opaque = image->rgba[i] == 255;
      if (opaque) opaqueTextures_.insert(entry->texture.get());
    }
    ++stats_.texturesCreated;
  }
  entry->lastUsed = frame_;
  return entry->texture.get();
}

// A transparent or clipped-out image returns before the texture lookup, so it records no item and
// creates no texture. If the last frame showed it, its old item finds no match and counts as
// changed.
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
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    image.CoverCrop(frame, u0, v0, u1, v1);
    const UvRect whole = uv;
    // The crop is a fraction of the sprite's region: a region from u 0.5 to 0.75 cropped to 0.25
    // to 0.75 becomes 0.5625 to 0.6875.
    uv = {Lerp(whole.u0, whole.u1, u0), Lerp(whole.v0, whole.v1, v0), Lerp(whole.u0, whole.u1, u1),
          Lerp(whole.v0, whole.v1, v1)};
  }
  ++stats_.graphicsDrawn;
  const bool sliceable =
      sprite != nullptr && !sprite->border.IsZero() && sprite->region.width > 0 && sprite->region.height > 0;
  auto drawSliced = [&](const Rect& rect) {
    const float ppu = sprite->pixelsPerUnit > 0 ? sprite->pixelsPerUnit : 1;
    const SpriteBorder& b = sprite->border;
    // Borders are passed both as drawn sizes and as shares of the region. A left border of 20 at
    // 100 pixels per unit is 0.2 wide, and takes 0.25 of a region 80 wide.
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
      // Points 0 and 2 serve as opposite corners: (0, 0) and (30, 10) give a bar 30 by 10. This
      // holds only for an upright rectangle, hence the conditions on the shape above.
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

// Colour is not among the values that decide whether the cached picture is still good; it is
// passed along with the quad. A text that yields no texture keeps its entry and draws nothing
// until one of those values changes.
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
    NoteTextureMade(entry->texture.get());
    ++stats_.textsRasterized;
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
  // At frame 300 the limit is 180, so an entry last used in frame 179 goes and one used in frame
  // 180 stays. Early on the limit is 0, which keeps the unsigned subtraction from wrapping.
  const std::uint64_t limit = frame_ > kEvictAfterFrames ? frame_ - kEvictAfterFrames : 0;
  std::erase_if(textures_, [&](const auto& kv) {
    const bool stale = !kv.second || kv.second->lastUsed < limit;
    if (stale && kv.second) opaqueTextures_.erase(kv.second->texture.get());
    return stale;
  });
  std::erase_if(texts_, [&](const auto& kv) { return !kv.second || kv.second->lastUsed < limit; });
}

}  // namespace engine
