#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/assets/AsyncOperationHandle.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Sprite.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace Tavol_Visores {

// The viewer's interface art and fonts ("ui/...", "fonts/...", the prize box), loaded once through the
// catalogue and kept for the run. A world service: images and texts ask for their art by key and get it
// at once when it has arrived, or as soon as it does.
class ViewerArt {
 public:
  explicit ViewerArt(engine::World& world);
  ~ViewerArt();
  ViewerArt(const ViewerArt&) = delete;
  ViewerArt& operator=(const ViewerArt&) = delete;

  void Apply(engine::Image& image, const std::string& key);
  void ApplyFont(engine::Text& text, const std::string& key);
  // Null until the art has arrived (or for a key the catalogue does not have).
  engine::SpriteHandle Sprite(const std::string& key) const;
  bool ready() const { return done_; }

 private:
  void Poll();
  bool StartLoad();
  void Finish();

  engine::World& world_;
  engine::World::HookId hook_ = 0;
  engine::AsyncOperationHandle load_;
  bool started_ = false;
  bool done_ = false;
  std::map<std::string, engine::SpriteHandle, std::less<>> sprites_;
  std::map<std::string, std::string, std::less<>> fonts_;
  std::vector<std::pair<engine::WeakRef<engine::Image>, std::string>> pendingImages_;
  std::vector<std::pair<engine::WeakRef<engine::Text>, std::string>> pendingFonts_;
};

}  // namespace Tavol_Visores
