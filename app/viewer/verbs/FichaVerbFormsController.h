#pragma once

#include <memory>
#include <string>

#include "app/content/FichaVerbForms_SO.h"
#include "app/viewer/framework/FichaController.h"

namespace Tavol_Visores {

class FichaVerbFormsUIController;
class VerbOptionController;

// The card kind "verb forms": one word to choose in each option; right options lock, wrong ones are
// chosen again until every option is right.
class FichaVerbFormsController : public FichaController {
 public:
  static constexpr float kTimeShowOptionResult = 0.3f;
  static constexpr float kTimeBeforeSuccess = 0.5f;

  void LoadFicha(std::shared_ptr<const Tavol_Content::FichaBase_SO> fichaInfo) override;
  void ClearFicha() override;
  void Success() override;
  void Success(const std::string&) override {}
  engine::Task Fail() override;
  engine::Task Fail(const std::string&) override { co_return; }

  bool CheckSolution();
  void OnBtnCheckClicked();
  FichaVerbFormsUIController* Layout() const;
  std::string KindName() const override { return "FichaVerbFormsController"; }

 private:
  engine::Task SetButtonSelectedAfterDelay(engine::WeakRef<VerbOptionController> option, bool success,
                                           float delay);
  engine::Task ShowSuccessAfterDelay(float delay);
  std::shared_ptr<const Tavol_Content::FichaVerbForms_SO> fichaVerbFormsInfo;
  std::vector<engine::EventConnection> connections_;
};

}  // namespace Tavol_Visores
