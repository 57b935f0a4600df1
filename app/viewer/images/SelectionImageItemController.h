/*
 * Declares a picture item that manages its own state and loads and reports clicks to whoever built
 * it. The status, selection and block flags are independent: a blocked item ignores clicks but can
 * still be played, stopped or marked by direct calls.
 */
#pragma once

#include <string>
#include <vector>

#include "app/content/FichaSelectionWithImages_SO.h"
#include "app/viewer/ViewerEffects.h"
#include "app/viewer/framework/AudioStatus.h"
#include "app/viewer/framework/FichaAssets.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"

namespace Tavol_Visores {

class SuccessIndicatorController;

// One picture item of a selection-with-images card: its picture, its word, its own narration button,
// and its own loads.
class SelectionImageItemController : public engine::Behaviour {
 public:
  ObjectRef btnNarration;
  ObjectRef imgItem;
  ObjectRef imgItemSelected;
  ObjectRef txtWordItem;
  ObjectRef audioSourceNarration;
  engine::WeakRef<SuccessIndicatorController> successIndicatorController;
  // Carries the item's id, while the narration event below carries the item itself, which lets the
  // listener exclude exactly that item when stopping the others.
  engine::Event<std::string> eventOnItemClicked;
  engine::Event<SelectionImageItemController*> eventOnNarrationClicked;

  void InitWithInfo(const Tavol_Content::SelectionImageItemInfo& info);
  void ShowWordInitial();
  void ShowWordEnd();
  void ShowAsSelected();
  void ShowAsNotSelected();
  void ShowAsSuccess();
  void ShowAsFailed();
  bool IsSelected() const { return selected_; }
  const std::string& GetId() const { return infoItem_.id; }
  const std::string& shownWord() const { return shownWord_; }
  // Normally run through StartItemNarration, which keeps the handle that StopNarration needs.
  engine::Task PlayItemNarration();
  void StartItemNarration();
  void StopNarration();
  bool IsNarrationPlaying() const { return narrationStatus == AudioStatus::PLAYING; }
  // Also true after StopNarration, so it means finished or cut short. It stays true until the
  // narration is started again.
  bool IsNarrationPlayed() const { return narrationStatus == AudioStatus::PLAYED; }
  void ClickBtnNarration();
  void ClickImage();
  // Compares loads started with loads finished, so an item whose assets were all ready beforehand
  // passes at once with 0 and 0.
  bool IsLoaded() const { return static_cast<std::size_t>(numItemsToLoad_) == listAssetsLoaded_.size(); }
  void ReleaseAssets();
  // Kept quiet after the card is solved.
  void Block() { blocked_ = true; }
  bool blocked() const { return blocked_; }
  bool HasClip() const { return clip_ != nullptr; }
  std::string KindName() const override { return "SelectionImageItemController"; }

  AudioStatus narrationStatus = AudioStatus::NOT_PLAYED;

 protected:
  void OnDestroy() override;

 private:
  void LoadItemNarration();
  void LoadImageItem();
  // A copy of the definition, so the item can switch from the first word to the final one without
  // the caller's data.
  Tavol_Content::SelectionImageItemInfo infoItem_;
  std::string shownWord_;
  bool selected_ = false;
  bool blocked_ = false;
  int numItemsToLoad_ = 0;
  // Holds only the loads this item started itself; ReleaseAssets gives back these and no others.
  std::vector<Tavol_Assets::AssetInfo> listAssetsLoaded_;
  AudioClipRef clip_;
  engine::TaskHandle narration_;
};

}  // namespace Tavol_Visores
