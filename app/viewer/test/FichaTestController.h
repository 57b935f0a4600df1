/*
 * Declares the controller of a card answered by one choice, followed by a check. The selection
 * handlers only remember the choice; OnBtnCheckClicked judges it and picks the outcome.
 */
#pragma once

#include <memory>
#include <string>

#include "app/content/FichaTest_SO.h"
#include "app/viewer/framework/FichaController.h"

namespace Tavol_Visores {

class TestUIController;

// The card kind "test with keypad": answer with an answer button, or with one digit of the keypad.
class FichaTestController : public FichaController {
 public:
  void LoadFicha(std::shared_ptr<const Tavol_Content::FichaBase_SO> fichaInfo) override;
  void ClearFicha() override;
  void Success() override;
  // The overloads taking a string do nothing, since this kind reports its outcome through those
  // without arguments.
  void Success(const std::string&) override {}
  engine::Task Fail() override;
  engine::Task Fail(const std::string&) override { co_return; }

  bool IsSolutionSuccess() const;
  void ShowPalabraFinal();
  void ShowPlanteamientoFinal();
  void OnBtnCheckClicked();
  void OnBtnAnswerClicked(const std::string& idAnswer);
  void OnBtnKeypadClicked(int keyNumber);
  const std::string& idAnswerSelected() const { return idAnswerSelected_; }
  std::string KindName() const override { return "FichaTestController"; }

 private:
  TestUIController* Ui() const;
  void LoadImagenCentral(std::function<void(SpriteRef)> callback);
  void BuildCard(SpriteRef sprite);
  // The same card as the base's fichaInfo, cast to its own type; null when the card is of another
  // kind.
  std::shared_ptr<const Tavol_Content::FichaTest_SO> fichaTestInfo;
  std::string idAnswerSelected_;
  int keyNumberSelected_ = -1;
  // One entry per view event, emptied by ClearFicha.
  std::vector<engine::EventConnection> connections_;
};

}  // namespace Tavol_Visores
