#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/content/AssetInfo.h"
#include "app/core/LocalizedTextsDefinitions.h"
#include "app/core/Translations_SO.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"

namespace engine {
class AssetCatalogue;
class Image;
class Text;
}  // namespace engine

namespace Tavol_Assets {

class AssetsManager;

// The floating panel that asks whether to download a group of content (a catalogue label) and, once the
// user agrees, downloads it with a progress bar. One panel per request; it destroys itself when it closes.
//
// States: waiting (until the confirmation shows), confirming, downloading, closing, destroyed. Each button
// acts once: `blockedButtons` is set by the accepted click and cleared when the next inner panel shows.
class AssetsDownloaderController : public engine::Behaviour {
 public:
  enum class State { Waiting, Confirming, Downloading, Closing };

  // Template data.
  std::shared_ptr<const Tavol_Language::Translations_SO> translations;
  // The panel's root; a child of this object, so that hiding it does not stop the panel's own steps.
  engine::WeakRef<engine::GameObject> canvas;
  // Each inner panel carries a Tavol_UI::UI_Effects for its scale animations.
  engine::WeakRef<engine::GameObject> panelConfirmation;
  engine::WeakRef<engine::GameObject> panelDownload;
  engine::WeakRef<engine::GameObject> downloadProgress;
  engine::WeakRef<engine::Image> imgLoadProgress;
  engine::WeakRef<engine::Text> txtConfirmationTitle;
  engine::WeakRef<engine::Text> txtConfirmationSubTitle;
  engine::WeakRef<engine::Text> txtDownloadTitle;
  engine::WeakRef<engine::Text> txtBtnCancel;
  engine::WeakRef<engine::Text> txtBtnDownload;
  engine::WeakRef<engine::Text> txtBtnCancelDownload;
  // Whose catalogue to download from; when unset, the live AssetsManager's.
  engine::WeakRef<AssetsManager> assetsManager;
  // When set, the catalogue to download from instead (tools and tests).
  std::function<engine::AssetCatalogue*()> catalogueSource;

  // Raised once when a started download has ended, successfully or not.
  engine::Event<const AssetDownloadInfo&> eventOnDownloadCompleted;

  void DownloadAssetsWithKeyAfterDelay(std::string key, double delay);
  void ClickDownload();
  void ClickNo();
  void ClickCancelDownload();
  // Writes the six labels from the panel's own table and the global one. Runs when the panel starts, and
  // again whenever the own table arrives later (it is loaded from the catalogue with the panel).
  void FillTexts();

  State state() const { return state_; }
  bool blockedButtons() const { return blockedButtons_; }
  const std::string& currentAssetsKeyForDownload() const { return currentAssetsKeyForDownload_; }
  engine::GameObject* currentVisiblePanel() const { return currentVisiblePanel_.get(); }
  // The bar's fill (also shown on imgLoadProgress).
  float progress() const { return progress_; }

  std::string KindName() const override { return "AssetsDownloaderController"; }

  static constexpr double kShowDelay = 0.15;
  static constexpr double kShowDuration = 0.15;
  static constexpr double kStepToDownloadPanel = 0.3;
  static constexpr double kStepToDownloadStart = 0.5;
  static constexpr double kPollInterval = 0.5;
  static constexpr double kFullBarPause = 1.0;
  static constexpr double kCloseWait = 0.5;

 protected:
  void Start() override;

 private:
  engine::Task ShowConfirmationAfter(double delay);
  engine::Task ShowDownloadPanel();
  engine::Task RunDownload();
  engine::Task CloseSteps();
  void Close();
  void ShowPanel(engine::GameObject& panel);
  void HidePanel(engine::GameObject& panel);
  void SetProgress(float fraction);
  std::string OwnText(Tavol_Language::LocalizedTextsDefinitions id) const;
  std::string GlobalText(Tavol_Language::LocalizedTextsDefinitions id) const;
  engine::AssetCatalogue* Catalogue() const;

  std::string currentAssetsKeyForDownload_;
  bool blockedButtons_ = false;
  engine::WeakRef<engine::GameObject> currentVisiblePanel_;
  State state_ = State::Waiting;
  float progress_ = 0;
  engine::TaskHandle downloadTask_;
};

}  // namespace Tavol_Assets
