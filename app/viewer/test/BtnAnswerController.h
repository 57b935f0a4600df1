/*
 * Keeps what an answer button stands for, its id and its caption, together with a blocked flag, so
 * that the code receiving a click can read which answer was chosen. SetButtonWithInfo must run
 * before Id and Answer hold anything.
 */
#pragma once

#include <string>

#include "app/content/FichaTest_SO.h"
#include "app/viewer/ViewerEffects.h"
#include "engine/core/Component.h"

namespace Tavol_Visores {

// One answer button of a test card.
class BtnAnswerController : public engine::Behaviour {
 public:
  ObjectRef text;  // the caption

  void SetButtonWithInfo(const Tavol_Content::BtnAnswerInfo& info);
  void Block();
  void Unblock();
  bool blocked() const { return blocked_; }
  const std::string& Id() const { return id_; }
  const std::string& Answer() const { return answer_; }
  std::string KindName() const override { return "BtnAnswerController"; }

 private:
  Tavol_Content::BtnAnswerInfo info_;
  std::string id_;
  std::string answer_;
  // Changed only by Block and Unblock, which also switch the widget's interactable state.
  bool blocked_ = false;
};

}  // namespace Tavol_Visores
