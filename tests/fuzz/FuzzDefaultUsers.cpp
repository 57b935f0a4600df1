// The default-player definition (DefaultUserAsset), decoded from arbitrary text, with and without its
// costume items at hand.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "app/content/AvatarItem_SO.h"
#include "app/content/DefaultUserAsset.h"
#include "app/content/DefinitionReader.h"
#include "engine/core/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    engine::Log::SetConsoleEnabled(false);
    return true;
  }();
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace Tavol_Content;
  const auto document = DefinitionReader::ParseText(text, "Fuzz");
  if (!document) return 0;
  const auto keys = DefaultUserAsset::ItemKeys(*document);
  // Keys of one length class give an item of a part picked by the key, others nothing at all.
  const engine::DependencyLookup lookup =
      [](std::string_view key) -> std::shared_ptr<const engine::LoadedAsset> {
    if (key.empty() || key.size() % 4 == 0) return nullptr;
    auto asset = std::make_shared<engine::LoadedAsset>();
    asset->key = std::string(key);
    auto item = std::make_shared<AvatarItem_SO>();
    item->categoriaAvatarItem = static_cast<AvatarPart>(static_cast<unsigned char>(key.front()) % 8);
    asset->object = std::move(item);
    return asset;
  };
  (void)DefaultUserAsset::FromJson(*document);
  const auto users = DefaultUserAsset::FromJson(*document, &lookup);
  if (!users) return 0;
  // Every item owned from the start is one ItemKeys named, so the catalogue has loaded it before.
  for (const auto& item : users->value.listCostumeItemsAvailablesFromStart) {
    if (std::find(keys.begin(), keys.end(), item.id) == keys.end()) std::abort();
    if (item.categoriaAvatarItem < 0 || item.categoriaAvatarItem > 7) std::abort();
  }
  return 0;
}
