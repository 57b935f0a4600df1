/*
 * Loads a text table by polling: Load starts the request, and the first Settled call after it
 * completes copies the table and releases the load. Nothing else collects the result, so until
 * Settled has been called Own keeps reading the global table.
 */
#include "app/core/ScreenTranslations.h"

#include "app/core/InterfaceArt.h"
#include "app/core/ScreenServices.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"

namespace Tavol_Utils {

void ScreenTranslations::Load(engine::World& world, const std::string& key) {
  const InterfaceArt* art = InterfaceArt::Of(world);
  Load(art != nullptr ? art->Catalogue() : nullptr, key);
}

void ScreenTranslations::Load(engine::AssetCatalogue* catalogue, const std::string& key) {
  // Drops everything from an earlier Load first, so texts of the old key are not served under the
  // new one.
  load_.Release();
  table_.reset();
  error_.clear();
  settled_ = catalogue == nullptr;
  if (catalogue == nullptr) {
    error_ = "no catalogue";
    return;
  }
  load_ = catalogue->LoadAssetAsync(key);
}

// Const for its callers, yet it stores the outcome once in mutable members; later calls return at
// the first line.
bool ScreenTranslations::Settled() const {
  if (settled_) return true;
  if (!load_.IsDone()) return false;
  settled_ = true;
  if (load_.Succeeded() && load_.Result() != nullptr) {
    if (auto table = Tavol_Language::Translations_SO::FromAsset(*load_.Result())) {
      table_ = std::make_shared<const Tavol_Language::Translations_SO>(std::move(*table));
    } else {
      error_ = "not a text table";
    }
  } else {
    // Read before the handle is released below.
    error_ = load_.Error();
  }
  // The table is a plain copy: the load itself is not kept.
  load_.Release();
  return true;
}

std::string ScreenTranslations::Own(Tavol_Language::LocalizedTextsDefinitions id) const {
  return TranslatedText(table_, id);
}

std::string ScreenTranslations::Global(Tavol_Language::LocalizedTextsDefinitions id) {
  return TranslatedText(nullptr, id);
}

}  // namespace Tavol_Utils
