#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace engine {
class Text;
}

namespace Tavol_Assets {

class AssetsDownloaderController;
class DownloadPanelResources;

// What a content download panel shows beyond its controller's labels, kept in step with it once per frame
// after the panel's own steps have run: the panel's own table once it is in (when the panel opened before
// it had loaded), the size still to download under the free-space notice, the percentage under the
// progress bar, and the bar's width (a rounded 9-slice picture that grows with the fill, instead of a cut
// picture).
class DownloadPanelDisplay : public engine::Behaviour {
 public:
  engine::WeakRef<AssetsDownloaderController> panel;
  engine::WeakRef<DownloadPanelResources> resources;
  engine::WeakRef<engine::Text> txtDownloadSize;
  engine::WeakRef<engine::Text> txtProgress;
  // The bar object whose right edge follows the controller's fill (its anchorMax.x); hidden at 0.
  engine::WeakRef<engine::GameObject> barFill;
  // Bytes still to download; when unset, AssetsManager's size of the premium group (0 without one).
  std::function<std::int64_t()> downloadSize;

  // "850 KB", "12,3 MB", "1,5 GB" (units of 1024, decimal comma); "0 KB" for nothing or less.
  static std::string FormatDownloadSize(std::int64_t bytes);
  // "0 %" to "100 %" for a fill of 0 to 1, rounded down so that only a full bar reads 100.
  static std::string FormatPercentage(float fraction);

  std::string KindName() const override { return "DownloadPanelDisplay"; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Refresh();
  std::int64_t CurrentSize() const;

  std::uint64_t hook_ = 0;
  bool hooked_ = false;
};

}  // namespace Tavol_Assets
