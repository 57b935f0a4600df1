#include "app/content/CataloguePreload.h"

#include <string>

#include "engine/assets/AssetCatalogue.h"

namespace Tavol_Assets {
namespace {

class PreloadDownload : public Tavol_Utils::IPreloadDownload {
 public:
  PreloadDownload(engine::AssetCatalogue* catalogue, std::string label) {
    if (catalogue == nullptr) return;
    // While the manifest is still on its way the size is unknown: count it as something to fetch, so the
    // start screen shows the bar and waits for the answer.
    opening_ = catalogue->state() == engine::AssetCatalogue::State::Opening;
    total_ = static_cast<std::int64_t>(catalogue->DownloadSizeOf(label));
    handle_ = catalogue->DownloadDependenciesAsync(std::move(label));
  }
  ~PreloadDownload() override { Release(); }

  std::int64_t TotalBytes() const override {
    if (opening_ && !handle_.IsDone()) return 1;
    return handle_.IsValid() ? static_cast<std::int64_t>(handle_.GetDownloadStatus().totalBytes) : total_;
  }
  float PercentComplete() const override { return handle_.PercentComplete(); }
  bool IsDone() const override { return handle_.IsDone(); }
  void Release() override { handle_.Release(); }

 private:
  engine::AsyncOperationHandle handle_;
  std::int64_t total_ = 0;
  bool opening_ = false;
};

}  // namespace

bool CataloguePreload::IsReady() const {
  const engine::AssetCatalogue* catalogue = catalogue_ ? catalogue_() : nullptr;
  return catalogue == nullptr || catalogue->state() != engine::AssetCatalogue::State::Opening;
}

std::unique_ptr<Tavol_Utils::IPreloadDownload> CataloguePreload::DownloadDependencies(
    std::string_view label) {
  return std::make_unique<PreloadDownload>(catalogue_ ? catalogue_() : nullptr, std::string(label));
}

}  // namespace Tavol_Assets
