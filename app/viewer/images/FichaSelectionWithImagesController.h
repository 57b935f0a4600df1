/*
 * Declares the controller for cards answered by choosing a picture. It adapts the general card
 * steps of load, narrate, judge and clear to a list of items, and keeps its own event connections
 * so that they end with the card.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/content/FichaSelectionWithImages_SO.h"
#include "app/viewer/framework/FichaController.h"

namespace Tavol_Visores {

class SelectionImageItemController;

// The card kind "selection with images": a row of pictures with words, one right picture. The card's
// narrations are followed by a reading of every item's narration.
class FichaSelectionWithImagesController : public FichaController {
 public:
  void LoadFicha(std::shared_ptr<const Tavol_Content::FichaBase_SO> fichaInfo) override;
  void ClearFicha() override;
  // The versions without an id do nothing here, since showing the result needs to know which
  // picture was chosen; CheckSolution calls the versions that take one.
  void Success() override {}
  void Success(const std::string& idSelectionItem) override;
  engine::Task Fail() override { co_return; }
  engine::Task Fail(const std::string& idSelectionItem) override;
  engine::Task PlayPrimaryNarrationThenSecondaryNarration(float delay) override;
  void PlaySecondaryNarration() override;
  engine::Task CheckForAsyncItemsLoaded() override;

  void OnSelectionItemWithImageClicked(const std::string& idItem);
  void OnBtnCheckClicked();
  void CheckSolution();
  std::string GetIdItemSelected() const;
  std::vector<SelectionImageItemController*> Items() const;
  std::string KindName() const override { return "FichaSelectionWithImagesController"; }

 private:
  void SetSelectionItems(const std::vector<Tavol_Content::SelectionImageItemInfo>& items);
  engine::Task SecondaryThenItems();
  void StartItemsReading();
  // Stays null when the loaded card is of another kind, in which case CheckSolution returns
  // without judging.
  std::shared_ptr<const Tavol_Content::FichaSelectionWithImages_SO> fichaSelectionWithImagesInfo;
  std::vector<engine::WeakRef<SelectionImageItemController>> listSelectionItemsControllers;
  std::vector<engine::EventConnection> connections_;
};

}  // namespace Tavol_Visores
