#pragma once

#include <memory>
#include <string>

#include "app/core/LocalizedTextsDefinitions.h"
#include "app/core/Translations_SO.h"
#include "engine/assets/AsyncOperationHandle.h"

namespace engine {
class AssetCatalogue;
class World;
}  // namespace engine

namespace Tavol_Utils {

// A screen's or panel's own text table ("translations/home"), loaded through the screens' catalogue (the
// world's InterfaceArt) or a given one. The table is copied once it has arrived and the load released.
// Until then, or when the catalogue has no such table, texts come from the application's global table, so
// a screen never shows an empty label.
class ScreenTranslations {
 public:
  ScreenTranslations() = default;
  ~ScreenTranslations() { load_.Release(); }
  ScreenTranslations(const ScreenTranslations&) = delete;
  ScreenTranslations& operator=(const ScreenTranslations&) = delete;

  void Load(engine::World& world, const std::string& key);
  // From that catalogue (non-owning; none: nothing to load).
  void Load(engine::AssetCatalogue* catalogue, const std::string& key);
  // The load has finished (with or without a table), or there was nothing to load from.
  bool Settled() const;
  // The own table once settled; null when it could not be had (error() then says why).
  std::shared_ptr<const Tavol_Language::Translations_SO> table() const { return table_; }
  const std::string& error() const { return error_; }

  // The text in the current language: from the own table, else the global one.
  std::string Own(Tavol_Language::LocalizedTextsDefinitions id) const;
  static std::string Global(Tavol_Language::LocalizedTextsDefinitions id);

 private:
  mutable engine::AsyncOperationHandle load_;
  mutable std::shared_ptr<const Tavol_Language::Translations_SO> table_;
  mutable bool settled_ = false;
  mutable std::string error_;
};

}  // namespace Tavol_Utils
