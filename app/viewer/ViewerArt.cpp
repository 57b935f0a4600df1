/*
 * Loads the interface pictures and fonts once and hands them to images and texts by key. Poll runs
 * in the PreUpdate phase, starts the load after the first request and calls Finish when it is
 * over. Until then Apply and ApplyFont only queue what they are asked for; afterwards they answer
 * from the two maps, so done_ decides which way a request goes.
 */
#include "app/viewer/ViewerArt.h"

#include "app/viewer/framework/FichaAssets.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_Visores {

namespace {
bool IsInterfaceKey(const std::string& key) {
  return key.rfind("ui/", 0) == 0 || key.rfind("fonts/", 0) == 0 || key == "pictures/regalo" ||
         key == "avatar/cuerpo_claro" || key == "avatar/cara_sonriente";
}
}  // namespace

ViewerArt::ViewerArt(engine::World& world) : world_(world) {
  hook_ = world_.AddFrameHook(engine::FramePhase::PreUpdate, [this] { Poll(); });
}

ViewerArt::~ViewerArt() {
  // The hook captures a plain this, so it must not outlive the object.
  world_.RemoveFrameHook(hook_);
  load_.Release();
}

void ViewerArt::Apply(engine::Image& image, const std::string& key) {
  if (done_) {
    // A key that was not loaded leaves the image as it is.
    if (auto it = sprites_.find(key); it != sprites_.end()) image.SetSprite(it->second);
    return;
  }
  pendingImages_.emplace_back(&image, key);
}

void ViewerArt::ApplyFont(engine::Text& text, const std::string& key) {
  if (done_) {
    if (auto it = fonts_.find(key); it != fonts_.end()) text.SetFont(it->second);
    return;
  }
  pendingFonts_.emplace_back(&text, key);
}

engine::SpriteHandle ViewerArt::Sprite(const std::string& key) const {
  auto it = sprites_.find(key);
  return it != sprites_.end() ? it->second : nullptr;
}

bool ViewerArt::StartLoad() {
  engine::AssetCatalogue* catalogue = ViewerCatalogue(world_);
  // False leaves started_ unset, so Poll tries again on a later frame.
  if (catalogue == nullptr || catalogue->state() == engine::AssetCatalogue::State::Opening) return false;
  std::vector<std::string> keys;
  if (const engine::AssetManifest* manifest = catalogue->manifest()) {
    for (const engine::AssetEntry& entry : manifest->entries()) {
      if (IsInterfaceKey(entry.key)) keys.push_back(entry.key);
    }
  }
  started_ = true;
  // With no manifest or no matching key the art still counts as arrived; otherwise the queued
  // requests would wait for ever.
  if (keys.empty()) {
    Finish();
    return true;
  }
  load_ = catalogue->LoadAssetsAsync(std::move(keys));
  return true;
}

void ViewerArt::Poll() {
  if (done_) return;
  if (!started_) {
    // Only once something asks for art, so worlds without a viewer load nothing.
    if (pendingImages_.empty() && pendingFonts_.empty()) return;
    if (!StartLoad()) return;
  }
  // StartLoad may already have finished on an empty key list; the done_ test keeps Finish from
  // running twice.
  if (!done_ && load_.IsDone()) Finish();
}

void ViewerArt::Finish() {
  for (const auto& asset : load_.Results()) {
    if (asset == nullptr) continue;
    if (asset->sprite != nullptr) sprites_[asset->key] = asset->sprite;
    if (!asset->fontPath.empty()) fonts_[asset->key] = asset->fontPath.string();
  }
  // Must be set before the queues are worked through: with done_ still false, Apply would append
  // to the very vector being iterated.
  done_ = true;
  for (auto& [image, key] : pendingImages_) {
    // The widget may have been destroyed while its art was loading.
    if (image) Apply(*image, key);
  }
  for (auto& [text, key] : pendingFonts_) {
    if (text) ApplyFont(*text, key);
  }
  pendingImages_.clear();
  pendingFonts_.clear();
}

}  // namespace Tavol_Visores
