#include "app/viewer/ViewerArt.h"

#include "engine/core/Log.h"
#include "engine/platform/Files.h"
#include "engine/render/SpriteLoader.h"

namespace Tavol_Visores {

ViewerArt::ViewerArt(std::filesystem::path catalogueFolder) : folder_(std::move(catalogueFolder)) {
  std::string text;
  if (!engine::ReadWholeFile(folder_ / "manifest.json", text)) {
    engine::Log::Warning("ATENCION: No se ha encontrado el catalogo de arte del visor en " +
                         folder_.string());
    return;
  }
  std::string error;
  manifest_ = engine::AssetManifest::Parse(text, error);
  if (!manifest_) engine::Log::Error("[ViewerArt] ERROR: Catalogo no valido: " + error);
}

engine::SpriteHandle ViewerArt::Sprite(const std::string& key) {
  if (auto it = sprites_.find(key); it != sprites_.end()) return it->second;
  engine::SpriteHandle sprite;
  const engine::AssetEntry* entry = manifest_ ? manifest_->Find(key) : nullptr;
  if (entry != nullptr) {
    engine::SpriteBorder border;
    if (entry->border) {
      const auto& b = *entry->border;  // left, top, right, bottom
      border = {static_cast<float>(b[0]), static_cast<float>(b[3]), static_cast<float>(b[2]),
                static_cast<float>(b[1])};
    }
    sprite = engine::LoadSpriteFromFile(folder_ / entry->file, border);
  }
  if (sprite == nullptr && manifest_) engine::Log::Warning("ATENCION: Falta la imagen de interfaz " + key);
  sprites_[key] = sprite;
  return sprite;
}

std::string ViewerArt::FontFile(const std::string& key) const {
  const engine::AssetEntry* entry = manifest_ ? manifest_->Find(key) : nullptr;
  return entry != nullptr ? (folder_ / entry->file).string() : std::string();
}

}  // namespace Tavol_Visores
