#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Component.h"

namespace engine {
class AssetCatalogue;
}

namespace Tavol_Utils {

// Opens the application's asset catalogue (the bundled folder, or the folder or URL given on the command
// line) when its object wakes, and keeps it for the whole run on a manager object that survives scene
// changes. The start screen, the localisation and the sounds reach the catalogue through it.
class AppCatalogue : public engine::Behaviour {
 public:
  std::string location;
  // Where verified files are kept; empty: "asset-cache" in the world's data folder.
  std::filesystem::path cacheFolder;

  // Null until the object has woken (or when no location was given).
  engine::AssetCatalogue* catalogue() const { return catalogue_.get(); }

  std::string KindName() const override { return "AppCatalogue"; }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  std::unique_ptr<engine::AssetCatalogue> catalogue_;
};

}  // namespace Tavol_Utils
