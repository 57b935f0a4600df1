/*
 * Runs one picture item: it loads the image and optional sound, shows the word, tracks selection
 * and plays the narration on request. Loads are counted when started and compared with the
 * finished list, which is how the card learns that the item is ready. Clicks change the item's own
 * state first and then raise an event, so the owner can adjust the other items around it.
 */
#include "app/viewer/images/SelectionImageItemController.h"

#include "app/viewer/ViewerWidgets.h"
#include "app/viewer/panels/SuccessIndicatorController.h"

namespace Tavol_Visores {

void SelectionImageItemController::InitWithInfo(const Tavol_Content::SelectionImageItemInfo& info) {
  infoItem_ = info;
  // Either the flag or a set reference shows the button. With the flag alone no clip is loaded,
  // and a press just runs through the statuses without starting a sound.
  if (info.hasLocucionItem || IsReferenceSet(info.locucionItem)) {
    widgets::SetActive(btnNarration.get(), true);
    LoadItemNarration();
  } else {
    widgets::SetActive(btnNarration.get(), false);
  }
  LoadImageItem();
  ShowWordInitial();
  ShowAsNotSelected();
}

void SelectionImageItemController::LoadItemNarration() {
  if (!IsReferenceSet(infoItem_.locucionItem)) return;
  // A clip that is already loaded is used directly and not counted, so it never enters the list
  // that ReleaseAssets releases.
  if (AudioClipRef ready = AlreadyLoadedClip(infoItem_.locucionItem)) {
    clip_ = ready;
    SetAudioClip(audioSourceNarration.get(), ready);
    return;
  }
  // Counted before the task starts, so IsLoaded cannot report ready while this load is pending. If
  // both sound and image need loading, the count reaches 2 and the item is ready at two list
  // entries.
  ++numItemsToLoad_;
  StartTask(LoadCounted<AudioClipRef>(
      world(), infoItem_.locucionItem,
      [this](AudioClipRef clip) {
        clip_ = clip;
        SetAudioClip(audioSourceNarration.get(), clip);
      },
      "[SelectionImageItem] ERROR: No se ha podido cargar la narracion del item", listAssetsLoaded_));
}

void SelectionImageItemController::LoadImageItem() {
  if (SpriteRef ready = AlreadyLoadedSprite(infoItem_.imagen)) {
    SetSprite(imgItem.get(), ready);
    return;
  }
  ++numItemsToLoad_;
  StartTask(LoadCounted<SpriteRef>(
      world(), infoItem_.imagen, [this](SpriteRef sprite) { SetSprite(imgItem.get(), sprite); },
      "[SelectionImageItem] ERROR: No se ha podido cargar la imagen del item", listAssetsLoaded_));
}

void SelectionImageItemController::ShowWordInitial() {
  shownWord_ = infoItem_.palabraVisibleInicio;
  widgets::SetText(txtWordItem.get(), shownWord_);
}

void SelectionImageItemController::ShowWordEnd() {
  shownWord_ = infoItem_.palabraVisibleFin;
  widgets::SetText(txtWordItem.get(), shownWord_);
}

void SelectionImageItemController::ShowAsSelected() {
  selected_ = true;
  widgets::SetActive(imgItemSelected.get(), true);
}

void SelectionImageItemController::ShowAsNotSelected() {
  selected_ = false;
  widgets::SetActive(imgItemSelected.get(), false);
}

// Right and wrong answers both reveal the final word; only the indicator differs.
void SelectionImageItemController::ShowAsSuccess() {
  if (auto* indicator = successIndicatorController.get()) indicator->Show(true);
  ShowWordEnd();
}

void SelectionImageItemController::ShowAsFailed() {
  if (auto* indicator = successIndicatorController.get()) indicator->Show(false);
  ShowWordEnd();
}

engine::Task SelectionImageItemController::PlayItemNarration() {
  if (clip_ != nullptr) widgets::PlayAudio(audioSourceNarration.get());
  narrationStatus = AudioStatus::PLAYING;
  // Keeps PLAYING visible for at least a frame, even for an item without a clip, before the source
  // is polled.
  co_await engine::NextFrame();
  co_await engine::WaitWhile([this] { return widgets::IsAudioPlaying(audioSourceNarration.get()); });
  narrationStatus = AudioStatus::PLAYED;
}

void SelectionImageItemController::StartItemNarration() {
  // Ends an earlier run, which could otherwise mark the item PLAYED while the new one is still
  // sounding.
  StopTask(narration_);
  narration_ = StartTask(PlayItemNarration());
}

void SelectionImageItemController::StopNarration() {
  StopTask(narration_);
  widgets::StopAudio(audioSourceNarration.get());
  // The stopped task no longer sets this itself, and the automatic reading waits for it before
  // going on.
  narrationStatus = AudioStatus::PLAYED;
}

void SelectionImageItemController::ClickBtnNarration() {
  if (narrationStatus == AudioStatus::PLAYING || blocked_) return;
  StartItemNarration();
  eventOnNarrationClicked.Invoke(this);
}

void SelectionImageItemController::ClickImage() {
  if (selected_ || blocked_) return;
  // Selected before the event is raised, so listeners already find this item when they ask which
  // one is chosen. A repeated click on it raises nothing.
  ShowAsSelected();
  eventOnItemClicked.Invoke(infoItem_.id);
}

void SelectionImageItemController::ReleaseAssets() {
  ReleaseLoads(listAssetsLoaded_);
  listAssetsLoaded_.clear();
  // Reset together with the list, so the counts match again and a later call from OnDestroy finds
  // nothing left to release.
  numItemsToLoad_ = 0;
}

void SelectionImageItemController::OnDestroy() { ReleaseAssets(); }

}  // namespace Tavol_Visores
