#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "engine/assets/AssetManifest.h"
#include "engine/render/Sprite.h"

namespace Tavol_Visores {

// The viewer's interface art and fonts, read from the catalogue folder by key and kept for the run.
// A world service, so every panel reaches the pictures its look needs by name.
class ViewerArt {
 public:
  explicit ViewerArt(std::filesystem::path catalogueFolder);

  // The interface picture of that key ("ui/estrella_encendida"); null (logged once) when missing.
  engine::SpriteHandle Sprite(const std::string& key);
  // The font file of a font key ("fonts/andika-bold"); empty when missing.
  std::string FontFile(const std::string& key) const;
  bool ready() const { return manifest_.has_value(); }

 private:
  std::filesystem::path folder_;
  std::optional<engine::AssetManifest> manifest_;
  std::map<std::string, engine::SpriteHandle, std::less<>> sprites_;
};

}  // namespace Tavol_Visores
