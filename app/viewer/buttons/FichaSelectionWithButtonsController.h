/*
 * Binds the shared card lifecycle to a card answered by picking a text button. The Success and
 * Fail overloads that take an id are empty here, so an answer takes effect only through the
 * versions without arguments. Event connections are stored beside the card so that they can be
 * dropped with it.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/content/FichaSelectionWithButtons_SO.h"
#include "app/viewer/framework/FichaController.h"

namespace Tavol_Visores {

class SelectionButtonItemController;

// The card kind "selection with buttons": one picture, text buttons, one right button.
class FichaSelectionWithButtonsController : public FichaController {
 public:
  void LoadFicha(std::shared_ptr<const Tavol_Content::FichaBase_SO> fichaInfo) override;
  void ClearFicha() override;
  void Success() override;
  void Success(const std::string&) override {}
  engine::Task Fail() override;
  // The co_return makes this a coroutine that ends without touching the status or the mistake
  // count.
  engine::Task Fail(const std::string&) override { co_return; }

  void OnSelectionButtonClicked(const std::string& id);
  void OnBtnCheckClicked();
  void CheckSolution();
  std::string GetIdItemSelected() const;
  std::vector<SelectionButtonItemController*> Buttons() const;
  std::string KindName() const override { return "FichaSelectionWithButtonsController"; }

 private:
  void LoadMainImage(std::function<void(SpriteRef)> callback);
  std::shared_ptr<const Tavol_Content::FichaSelectionWithButtons_SO> fichaSelectionWithButtonsInfo;
  // Weak because SelectionWithButtonsUIController::Clear destroys the buttons, so an entry may be
  // empty when it is read.
  std::vector<engine::WeakRef<SelectionButtonItemController>> listSelectionButtonControllers;
  std::vector<engine::EventConnection> connections_;
};

}  // namespace Tavol_Visores
