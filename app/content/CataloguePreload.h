#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "app/core/StartupServices.h"

namespace engine {
class AssetCatalogue;
}

namespace Tavol_Assets {

// The start screen's preload download over the asset catalogue: DownloadDependencies fetches every file
// of the label not yet in the device cache (the bundled folder is a source like any other).
class CataloguePreload : public Tavol_Utils::IPreloadCatalogue {
 public:
  // The catalogue is looked up at each request (it may be created after this object).
  explicit CataloguePreload(std::function<engine::AssetCatalogue*()> catalogue)
      : catalogue_(std::move(catalogue)) {}

  // Once the catalogue has read its manifest (or failed to), or when there is none: the size of a
  // download is then known the moment it is asked for.
  bool IsReady() const override;
  std::unique_ptr<Tavol_Utils::IPreloadDownload> DownloadDependencies(std::string_view label) override;

 private:
  std::function<engine::AssetCatalogue*()> catalogue_;
};

}  // namespace Tavol_Assets
