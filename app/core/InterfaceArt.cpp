/*
 * Widgets that ask before their key is settled wait in two queues; Poll, hooked in before each
 * frame's update, turns the queues into catalogue loads, collects the finished ones and serves the
 * waiting widgets. A key enters requested_ when it is first asked for and settled_ when its answer
 * is in, found or not. A settled key may therefore have no sprite or font, and those maps are
 * checked separately. A key is asked for again only when a failed group is split into single keys.
 */
#include "app/core/InterfaceArt.h"

#include <utility>

#include "engine/assets/AssetCatalogue.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_Utils {

namespace {
bool IsInterfaceKey(std::string_view key) { return key.starts_with("ui/") || key.starts_with("fonts/"); }
}  // namespace

InterfaceArt::InterfaceArt(engine::World& world, CatalogueSource source)
    : world_(world), source_(std::move(source)) {
  hook_ = world_.AddFrameHook(engine::FramePhase::PreUpdate, [this] { Poll(); });
}

InterfaceArt::~InterfaceArt() {
  // The hook captures this, so it is removed first; after that no frame can call Poll on the
  // destroyed object.
  world_.RemoveFrameHook(hook_);
  for (auto& load : loads_) load.handle.Release();
  for (auto& load : kept_) load.Release();
}

InterfaceArt& InterfaceArt::Provide(engine::World& world, CatalogueSource source) {
  if (InterfaceArt* art = Of(world)) return *art;
  return world.services().Emplace<InterfaceArt>(world, std::move(source));
}

// A settled key without a sprite leaves both picture and colour alone, so a placeholder colour
// stays on show.
void InterfaceArt::Put(engine::Image& image, const std::string& key, Colour colour) const {
  const auto it = sprites_.find(key);
  if (it == sprites_.end()) return;
  image.SetSprite(it->second);
  if (colour == Colour::Placeholder) image.color = engine::Color::White();
}

void InterfaceArt::Apply(engine::Image& image, const std::string& key, Colour colour) {
  if (Known(key)) {
    Put(image, key, colour);
    return;
  }
  waitingImages_.push_back({&image, key, colour});
}

void InterfaceArt::ApplyFont(engine::Text& text, const std::string& key) {
  if (Known(key)) {
    if (auto it = fonts_.find(key); it != fonts_.end()) text.SetFont(it->second);
    return;
  }
  waitingFonts_.push_back({&text, key});
}

engine::SpriteHandle InterfaceArt::Sprite(const std::string& key) const {
  auto it = sprites_.find(key);
  return it != sprites_.end() ? it->second : nullptr;
}

// requested_ keeps a key from being asked for twice, whether two widgets share it or a later Poll
// finds it still waiting. Without a manifest, each key asked for settles at once as missing.
void InterfaceArt::StartLoads(engine::AssetCatalogue& catalogue) {
  const engine::AssetManifest* manifest = catalogue.manifest();
  std::vector<std::string> keys;
  auto ask = [&](const std::string& key) {
    if (requested_.contains(key)) return;
    requested_.insert(key);
    if (manifest != nullptr && manifest->Find(key) != nullptr) {
      keys.push_back(key);
    } else {
      settled_.insert(key);  // the catalogue does not have it: the widget keeps its look
    }
  };
  for (const WaitingImage& waiting : waitingImages_) ask(waiting.key);
  for (const WaitingFont& waiting : waitingFonts_) ask(waiting.key);
  if (!keys.empty()) {
    engine::AsyncOperationHandle handle = catalogue.LoadAssetsAsync(keys);
    loads_.push_back({std::move(handle), std::move(keys)});
  }
  if (!prefetchListed_ && manifest != nullptr) {
    prefetchListed_ = true;
    for (const engine::AssetEntry& entry : manifest->entries()) {
      if (IsInterfaceKey(entry.key)) prefetch_.push_back(entry.key);
    }
  }
  // The rest of the interface art, one load at a time and only while nothing asked for is on its way.
  if (!loads_.empty()) return;
  // keys is still empty here, because filling it for waiting widgets adds a load and takes the
  // return above. Keys already requested do not count towards the limit: with 20 fresh entries,
  // successive loads take 8, 8 and 4.
  while (!prefetch_.empty() && keys.size() < kKeysPerPrefetch) {
    ask(prefetch_.front());
    prefetch_.pop_front();
  }
  if (!keys.empty()) {
    engine::AsyncOperationHandle handle = catalogue.LoadAssetsAsync(keys);
    loads_.push_back({std::move(handle), std::move(keys), true});
  }
}

void InterfaceArt::Poll() {
  if (waitingImages_.empty() && waitingFonts_.empty() && loads_.empty() && prefetch_.empty()) return;
  // Only once something asks for art, so worlds without screens load nothing.
  engine::AssetCatalogue* catalogue = source_ ? source_() : nullptr;
  // While the catalogue is opening, widgets just stay queued; settling their keys now would mark
  // them missing for good.
  if (catalogue == nullptr || catalogue->state() == engine::AssetCatalogue::State::Opening) return;
  StartLoads(*catalogue);
  for (auto it = loads_.begin(); it != loads_.end();) {
    if (!it->handle.IsDone()) {
      ++it;
      continue;
    }
    if (!it->handle.Succeeded() && it->keys.size() > 1) {
      // One broken file fails the whole request: ask for each key on its own, so the rest still arrive.
      std::vector<Load> single;
      for (const std::string& key : it->keys)
        single.push_back({catalogue->LoadAssetAsync(key), {key}, it->prefetch});
      it->handle.Release();
      it = loads_.erase(it);
      // insert may reallocate loads_, so the iterator is renewed from its result and ends past the
      // new loads, which are first looked at in the next Poll. A single key that fails goes on to
      // Take, which ends the retries.
      for (Load& load : single) it = std::next(loads_.insert(it, std::move(load)));
      continue;
    }
    Take(*it);
    kept_.push_back(std::move(it->handle));
    it = loads_.erase(it);
  }
  if (loads_.empty() && prefetch_.empty()) interfaceIn_ = true;
  Resolve();
}

void InterfaceArt::Take(const Load& load) {
  for (const auto& asset : load.handle.Results()) {
    if (asset == nullptr) continue;
    if (asset->sprite != nullptr) sprites_[asset->key] = asset->sprite;
    if (!asset->fontPath.empty()) fonts_[asset->key] = asset->fontPath.string();
  }
  // Whatever did not come back (a broken file) stays as it is: settled all the same.
  settled_.insert(load.keys.begin(), load.keys.end());
}

// Widgets are held by weak references, so one destroyed while waiting is simply dropped from its
// queue.
void InterfaceArt::Resolve() {
  std::erase_if(waitingImages_, [this](const WaitingImage& waiting) {
    if (!Known(waiting.key)) return false;
    if (engine::Image* image = waiting.image.get()) Put(*image, waiting.key, waiting.colour);
    return true;
  });
  std::erase_if(waitingFonts_, [this](const WaitingFont& waiting) {
    if (!Known(waiting.key)) return false;
    if (engine::Text* text = waiting.text.get()) {
      if (auto it = fonts_.find(waiting.key); it != fonts_.end()) text->SetFont(it->second);
    }
    return true;
  });
}

}  // namespace Tavol_Utils
