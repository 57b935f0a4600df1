#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/AsyncOperationHandle.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Sprite.h"

namespace engine {
class AssetCatalogue;
class Image;
class Text;
}  // namespace engine

namespace Tavol_Utils {

// Where the interface art comes from: the application's catalogue, or null while there is none.
using CatalogueSource = std::function<engine::AssetCatalogue*()>;

// The screens' interface art and fonts, loaded through the catalogue and kept for the run. A world
// service: images and texts ask for their art by key and get it at once when it has arrived, or as soon
// as it does. What the screen on show asks for is loaded first, on its own; then every other "ui/" and
// "fonts/" entry of the catalogue follows a few at a time, one load after another (so the next screens
// find theirs in, while the decoding never holds many frames at once), and a key asked for meanwhile goes
// ahead of them. A key outside them is fetched on its own when first asked for. Keys the catalogue lacks
// leave their widgets as they were (plain colour, default font).
class InterfaceArt {
 public:
  // What an image's colour means once its picture is in.
  enum class Colour {
    Tint,         // the picture is tinted by it (a white bar fill coloured green)
    Placeholder,  // it only stood in for the picture, which then shows in its own colours
  };

  InterfaceArt(engine::World& world, CatalogueSource source);
  ~InterfaceArt();
  InterfaceArt(const InterfaceArt&) = delete;
  InterfaceArt& operator=(const InterfaceArt&) = delete;

  // The world's art service, created over `source` when the world has none yet.
  static InterfaceArt& Provide(engine::World& world, CatalogueSource source);
  static InterfaceArt* Of(engine::World& world) { return world.services().Find<InterfaceArt>(); }

  void Apply(engine::Image& image, const std::string& key, Colour colour = Colour::Tint);
  void ApplyFont(engine::Text& text, const std::string& key);
  // Null until the art has arrived (or for a key the catalogue does not have).
  engine::SpriteHandle Sprite(const std::string& key) const;
  // The catalogue the screens load from (their texts, music, content), or null while there is none.
  engine::AssetCatalogue* Catalogue() const { return source_ ? source_() : nullptr; }
  // Nothing asked for is still on its way, and the whole interface art is in.
  bool ready() const {
    return interfaceIn_ && loads_.empty() && waitingImages_.empty() && waitingFonts_.empty();
  }
  // How many interface entries are asked of the catalogue together once the screen's own are in.
  static constexpr std::size_t kKeysPerPrefetch = 8;

 private:
  struct WaitingImage {
    engine::WeakRef<engine::Image> image;
    std::string key;
    Colour colour;
  };
  struct WaitingFont {
    engine::WeakRef<engine::Text> text;
    std::string key;
  };

  struct Load {
    engine::AsyncOperationHandle handle;
    std::vector<std::string> keys;
    bool prefetch = false;  // art nobody has asked for yet
  };

  void Poll();
  void StartLoads(engine::AssetCatalogue& catalogue);
  void Take(const Load& load);
  void Resolve();
  bool Known(const std::string& key) const { return settled_.contains(key); }
  void Put(engine::Image& image, const std::string& key, Colour colour) const;

  engine::World& world_;
  CatalogueSource source_;
  engine::World::HookId hook_ = 0;
  bool interfaceIn_ = false;  // every interface entry has been loaded (or found missing)
  bool prefetchListed_ = false;
  std::deque<std::string> prefetch_;  // interface keys to load once nothing asked for is on its way
  std::vector<Load> loads_;
  std::vector<engine::AsyncOperationHandle> kept_;
  // Keys asked of the catalogue, and those whose answer is in (found or not).
  std::set<std::string, std::less<>> requested_;
  std::set<std::string, std::less<>> settled_;
  std::map<std::string, engine::SpriteHandle, std::less<>> sprites_;
  std::map<std::string, std::string, std::less<>> fonts_;
  std::vector<WaitingImage> waitingImages_;
  std::vector<WaitingFont> waitingFonts_;
};

}  // namespace Tavol_Utils
