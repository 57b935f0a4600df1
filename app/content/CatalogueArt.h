#pragma once

#include <string>
#include <vector>

#include "engine/assets/AsyncOperationHandle.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace Tavol_Assets {
class AssetsManager;
}

namespace Tavol_Utils {

// Dresses a screen's pictures and texts with the catalogue's interface art and fonts: when it starts it
// loads every listed key in one request and puts each picture on its image and each font on its texts.
// It keeps the load while it lives (the screen's assets) and releases it when it goes. Missing keys are
// logged by the catalogue and leave their widgets as they were (plain colour, default font).
class CatalogueArt : public engine::Behaviour {
 public:
  struct ImageArt {
    engine::WeakRef<engine::Image> image;
    std::string key;
    // Keeps the image's colour as a tint of the picture (a white bar fill coloured green); otherwise the
    // picture shows in its own colours.
    bool tint = false;
  };
  struct FontArt {
    engine::WeakRef<engine::Text> text;
    std::string key;
  };

  engine::WeakRef<Tavol_Assets::AssetsManager> source;
  std::vector<ImageArt> images;
  std::vector<FontArt> fonts;

  bool applied() const { return applied_; }

  std::string KindName() const override { return "CatalogueArt"; }

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  engine::Task Load();
  void Apply();

  engine::AsyncOperationHandle load_;
  bool applied_ = false;
};

}  // namespace Tavol_Utils
