// The slot definitions (Slot_SO), decoded from arbitrary text, with and without their prizes at hand.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "app/content/AvatarItem_SO.h"
#include "app/content/DefinitionReader.h"
#include "app/content/Slot_SO.h"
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
  // The catalogue loads every prize key the document names, then decodes the slot against them: some keys
  // give a prize, some a definition of another kind, some nothing.
  const auto keys = Slot_SO::PrizeKeys(*document);
  const engine::DependencyLookup lookup =
      [](std::string_view key) -> std::shared_ptr<const engine::LoadedAsset> {
    if (key.empty() || key.size() % 3 == 0) return nullptr;
    auto asset = std::make_shared<engine::LoadedAsset>();
    asset->key = std::string(key);
    if (key.size() % 3 == 1) asset->object = std::make_shared<AvatarItem_SO>();
    return asset;
  };
  (void)Slot_SO::FromJson(*document);
  const auto slot = Slot_SO::FromJson(*document, &lookup);
  if (!slot) return 0;
  // What the slot screens rely on: the counts stay in range, and every prize is one the lookup gave.
  if (slot->NumFichasAResolver < 1 || slot->NumFichasAResolver > Slot_SO::kMaxNumFichasAResolver)
    std::abort();
  if (slot->numComodines < 0 || slot->numComodines > Slot_SO::kMaxNumComodines) std::abort();
  if (slot->listaRegalos.size() > keys.size()) std::abort();
  for (const auto& regalo : slot->listaRegalos) {
    if (!regalo) std::abort();
  }
  return 0;
}
