/*
 * Loads the pictures and fonts a screen lists and puts them on its widgets. Start launches the
 * Load coroutine, which requests the keys, waits and hands over to Apply. The handle is a member
 * because it has to outlast the coroutine: OnDestroy releases it.
 */
#include "app/content/CatalogueArt.h"

#include <map>

#include "app/content/AssetsManager.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_Utils {

void CatalogueArt::Start() { StartTask(Load()); }

void CatalogueArt::OnDestroy() { engine::AssetCatalogue::Release(load_); }

engine::Task CatalogueArt::Load() {
  const Tavol_Assets::AssetsManager* owner = source.get();
  engine::AssetCatalogue* catalogue = owner != nullptr ? owner->Catalogue() : nullptr;
  // With no manager or no catalogue the widgets keep their look and applied() stays false.
  if (catalogue == nullptr) {
    co_return;
  }
  std::vector<std::string> keys;
  for (const ImageArt& art : images) keys.push_back(art.key);
  for (const FontArt& art : fonts) keys.push_back(art.key);
  load_ = catalogue->LoadAssetsAsync(std::move(keys));
  co_await engine::WaitUntil([this] { return load_.IsDone(); });
  Apply();
}

void CatalogueArt::Apply() {
  // Indexed by key, so one loaded asset can serve several widgets that list the same key.
  std::map<std::string, std::shared_ptr<const engine::LoadedAsset>, std::less<>> byKey;
  for (const auto& asset : load_.Results()) {
    if (asset != nullptr) byKey[asset->key] = asset;
  }
  for (const ImageArt& art : images) {
    const auto found = byKey.find(art.key);
    // The widget is held weakly and may have gone while the load was running, hence the null
    // check.
    engine::Image* image = art.image.get();
    if (image != nullptr && found != byKey.end() && found->second->sprite != nullptr) {
      image->SetSprite(found->second->sprite);
      if (!art.tint) {
        image->color = engine::Color::White();
      }
    }
  }
  for (const FontArt& art : fonts) {
    const auto found = byKey.find(art.key);
    engine::Text* text = art.text.get();
    if (text != nullptr && found != byKey.end() && !found->second->fontPath.empty()) {
      text->SetFont(found->second->fontPath.string());
    }
  }
  // Set even if some keys were not found: it means the pass is over, not that every widget
  // changed.
  applied_ = true;
}

}  // namespace Tavol_Utils
