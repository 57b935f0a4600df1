#include "app/content/DownloadPanelDisplay.h"

#include <algorithm>
#include <cmath>

#include "app/content/AssetsDownloaderController.h"
#include "app/content/AssetsManager.h"
#include "app/content/DownloadPanelResources.h"
#include "engine/core/World.h"
#include "engine/widgets/Text.h"

namespace Tavol_Assets {

std::string DownloadPanelDisplay::FormatDownloadSize(std::int64_t bytes) {
  constexpr double kKilo = 1024.0;
  constexpr double kMega = kKilo * 1024.0;
  constexpr double kGiga = kMega * 1024.0;
  if (bytes <= 0) return "0 KB";
  const auto value = static_cast<double>(bytes);
  if (value < kMega) {
    // Whole kilobytes, never "0 KB" for something still to fetch.
    return std::to_string(static_cast<std::int64_t>(std::max(1.0, std::ceil(value / kKilo)))) + " KB";
  }
  const bool giga = value >= kGiga;
  const double units = value / (giga ? kGiga : kMega);
  // One decimal, written with the Spanish decimal comma.
  const auto tenths = static_cast<std::int64_t>(std::llround(units * 10.0));
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) text += "," + std::to_string(tenths % 10);
  return text + (giga ? " GB" : " MB");
}

std::string DownloadPanelDisplay::FormatPercentage(float fraction) {
  const float clamped = std::clamp(fraction, 0.0f, 1.0f);
  const int percent = static_cast<int>(std::floor(clamped * 100.0f + 1e-4f));
  return std::to_string(percent) + " %";
}

std::int64_t DownloadPanelDisplay::CurrentSize() const {
  if (downloadSize) return downloadSize();
  const AssetsManager* manager = AssetsManager::Instance();
  return manager != nullptr ? manager->downloadSizeForPremiumAssets : 0;
}

void DownloadPanelDisplay::OnEnable() {
  if (hooked_) return;
  // After the tasks of the frame, so what is drawn matches the fill the controller has just set.
  hook_ = world().AddFrameHook(engine::FramePhase::LateUpdate, [this] { Refresh(); });
  hooked_ = true;
  Refresh();
}

void DownloadPanelDisplay::OnDisable() {
  if (!hooked_) return;
  world().RemoveFrameHook(hook_);
  hooked_ = false;
}

void DownloadPanelDisplay::Refresh() {
  AssetsDownloaderController* controller = panel.get();
  if (controller == nullptr) return;
  if (!controller->translations) {
    if (const DownloadPanelResources* shared = resources.get(); shared != nullptr && shared->translations()) {
      controller->translations = shared->translations();
      controller->FillTexts();
    }
  }
  // The size is that of the confirmation: once the download runs it no longer changes on screen.
  if (controller->state() != AssetsDownloaderController::State::Downloading) {
    if (engine::Text* size = txtDownloadSize.get()) size->SetText(FormatDownloadSize(CurrentSize()));
  }
  if (engine::Text* percentage = txtProgress.get())
    percentage->SetText(FormatPercentage(controller->progress()));
  if (engine::GameObject* bar = barFill.get()) {
    const float fill = std::clamp(controller->progress(), 0.0f, 1.0f);
    bar->rect().anchorMax.x = fill;
    bar->SetActive(fill > 0);
  }
}

}  // namespace Tavol_Assets
