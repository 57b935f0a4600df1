/*
 * Carries one download request through timed tasks, from a delayed question to the panel's own
 * destruction. Agreeing starts two tasks side by side: one swaps the inner panels, the other
 * downloads, polls the progress and raises the completion event. Refusing, cancelling and
 * finishing all meet in Close, which takes effect once. The steps share a state and a button lock;
 * tasks that show a panel look at the state when they wake, so a closing panel is not shown again.
 */
#include "app/content/AssetsDownloaderController.h"

#include "app/content/AssetsManager.h"
#include "app/core/LanguageManager.h"
#include "app/core/UI_Button_GoToUrl.h"
#include "app/core/UI_Effects.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_Assets {

using Tavol_Language::LocalizedTextsDefinitions;

void AssetsDownloaderController::Start() {
  blockedButtons_ = false;
  FillTexts();
}

std::string AssetsDownloaderController::OwnText(LocalizedTextsDefinitions id) const {
  const Tavol_Language::LanguageManager* language = Tavol_Language::LanguageManager::Instance();
  if (language == nullptr) return {};
  return language->GetTranslationForListOfTexts(translations ? translations->GetTranslationsForTextId(id)
                                                             : Tavol_Language::TranslationList{});
}

std::string AssetsDownloaderController::GlobalText(LocalizedTextsDefinitions id) const {
  const Tavol_Language::LanguageManager* language = Tavol_Language::LanguageManager::Instance();
  return language != nullptr ? language->GetTranslationForTextDefinition(id) : std::string();
}

void AssetsDownloaderController::FillTexts() {
  auto set = [](const engine::WeakRef<engine::Text>& label, std::string text) {
    if (engine::Text* target = label.get()) target->SetText(std::move(text));
  };
  set(txtConfirmationTitle, OwnText(LocalizedTextsDefinitions::DOWNLOADS_PUEDES_DESCARGAR));
  set(txtConfirmationSubTitle, OwnText(LocalizedTextsDefinitions::DOWNLOADS_NECESITAS_ESPACIO_LIBRE));
  set(txtDownloadTitle, OwnText(LocalizedTextsDefinitions::DOWNLOADS_DESCARGANDO_CONTENIDOS));
  set(txtBtnCancel, Tavol_UI::ToUpperSpanish(GlobalText(LocalizedTextsDefinitions::VARIOS_CANCELAR)));
  set(txtBtnDownload, Tavol_UI::ToUpperSpanish(OwnText(LocalizedTextsDefinitions::DOWNLOADS_DESCARGAR)));
  set(txtBtnCancelDownload,
      Tavol_UI::ToUpperSpanish(OwnText(LocalizedTextsDefinitions::DOWNLOADS_CANCELAR_DESCARGA)));
}

// Tries catalogueSource, then the linked manager, then the live one. A catalogueSource that is set
// has the last word: if it gives null, the managers are not tried.
engine::AssetCatalogue* AssetsDownloaderController::Catalogue() const {
  if (catalogueSource) return catalogueSource();
  const AssetsManager* owner = assetsManager.get();
  if (owner == nullptr) owner = AssetsManager::Instance();
  return owner != nullptr ? owner->Catalogue() : nullptr;
}

void AssetsDownloaderController::ShowPanel(engine::GameObject& panel) {
  // Scaled to zero before it becomes active, so it does not flash at full size during the
  // animation's delay. Without effects to grow it, the scale must be put back to 1 by hand.
  panel.rect().localScale = {0, 0, 1};
  panel.SetActive(true);
  if (auto* effects = panel.GetComponent<Tavol_UI::UI_Effects>()) {
    effects->ShowWithScale(static_cast<float>(kShowDuration), Tavol_UI::TAnimationEase::EASE_OUT,
                           static_cast<float>(kShowDelay));
  } else {
    panel.rect().localScale = {1, 1, 1};
  }
}

void AssetsDownloaderController::HidePanel(engine::GameObject& panel) {
  if (auto* effects = panel.GetComponent<Tavol_UI::UI_Effects>()) {
    effects->HideWithScale(static_cast<float>(kShowDuration), static_cast<float>(kShowDelay));
  }
}

void AssetsDownloaderController::SetProgress(float fraction) {
  progress_ = fraction;
  if (engine::Image* bar = imgLoadProgress.get()) bar->SetFillAmount(fraction);
}

// The key is kept at once but read only when the download starts, so a later call before then
// replaces it.
void AssetsDownloaderController::DownloadAssetsWithKeyAfterDelay(std::string key, double delay) {
  currentAssetsKeyForDownload_ = std::move(key);
  StartTask(ShowConfirmationAfter(delay));
}

engine::Task AssetsDownloaderController::ShowConfirmationAfter(double delay) {
  co_await engine::WaitForSeconds(delay);
  // The panel may have been refused during the delay; going on would reopen it while it closes.
  if (state_ == State::Closing) co_return;
  blockedButtons_ = false;
  state_ = State::Confirming;
  currentVisiblePanel_ = panelConfirmation;
  if (engine::GameObject* panel = panelConfirmation.get()) ShowPanel(*panel);
  if (engine::GameObject* panel = panelDownload.get()) panel->SetActive(false);
  if (engine::GameObject* root = canvas.get()) root->SetActive(true);
}

void AssetsDownloaderController::ClickNo() {
  if (blockedButtons_) return;
  blockedButtons_ = true;
  Close();
}

void AssetsDownloaderController::ClickCancelDownload() {
  if (blockedButtons_) return;
  blockedButtons_ = true;
  Close();
}

void AssetsDownloaderController::ClickDownload() {
  if (blockedButtons_) return;
  blockedButtons_ = true;
  // At 0.3 s the first task shows the bar and sets it to 0; at 0.5 s the second starts the
  // download. In the other order that reset would wipe real progress. Only the download's handle
  // is kept, because Close must stop that task.
  StartTask(ShowDownloadPanel());
  downloadTask_ = StartTask(RunDownload());
}

engine::Task AssetsDownloaderController::ShowDownloadPanel() {
  co_await engine::WaitForSeconds(kStepToDownloadPanel);
  if (state_ == State::Closing) co_return;
  blockedButtons_ = false;
  state_ = State::Downloading;
  if (engine::GameObject* panel = panelConfirmation.get()) panel->SetActive(false);
  currentVisiblePanel_ = panelDownload;
  if (engine::GameObject* panel = panelDownload.get()) ShowPanel(*panel);
  SetProgress(0);
  if (engine::GameObject* holder = downloadProgress.get()) holder->SetActive(true);
  if (engine::GameObject* root = canvas.get()) root->SetActive(true);
}

engine::Task AssetsDownloaderController::RunDownload() {
  co_await engine::WaitForSeconds(kStepToDownloadStart);
  engine::AsyncOperationHandle download;
  if (engine::AssetCatalogue* catalogue = Catalogue()) {
    download = catalogue->DownloadDependenciesAsync(currentAssetsKeyForDownload_);
  } else {
    engine::Log::Error("[AssetsDownloaderController] ERROR: No hay catalogo de assets para descargar: " +
                       currentAssetsKeyForDownload_);
  }
  // Progress is read every 0.5 s, so the end can be noticed up to that much late. Success is not
  // looked at here: the handle goes to the listeners as it is.
  while (!download.IsDone()) {
    SetProgress(download.PercentComplete());
    co_await engine::WaitForSeconds(kPollInterval);
  }
  SetProgress(1);
  // A cancel during this pause still stops the task, so no completion is raised although the
  // download has ended.
  co_await engine::WaitForSeconds(kFullBarPause);
  const AssetDownloadInfo info{download, currentAssetsKeyForDownload_};
  // Cleared before the event and Close, or Close would stop the very task that is running it.
  downloadTask_ = {};
  eventOnDownloadCompleted.Invoke(info);
  Close();
}

void AssetsDownloaderController::Close() {
  if (state_ == State::Closing) return;
  // Tasks still waiting to show a panel are not stopped; they see this state on waking and return.
  state_ = State::Closing;
  // A cancelled download is neither awaited nor reported by the panel.
  if (downloadTask_) world().tasks().Stop(downloadTask_);
  downloadTask_ = {};
  StartTask(CloseSteps());
}

engine::Task AssetsDownloaderController::CloseSteps() {
  // Null when the panel was refused before the confirmation showed; there is nothing to animate
  // then.
  if (engine::GameObject* panel = currentVisiblePanel_.get()) HidePanel(*panel);
  // Hiding takes a 0.15 s delay plus 0.15 s of animation, 0.3 s in all, so it ends before the
  // canvas is switched off.
  co_await engine::WaitForSeconds(kCloseWait);
  if (engine::GameObject* root = canvas.get()) root->SetActive(false);
  eventOnDownloadCompleted.RemoveAllListeners();
  world().Destroy(gameObject());
}

}  // namespace Tavol_Assets
