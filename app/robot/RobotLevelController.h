#pragma once

#include <string>

#include "app/core/TextWithTranslation.h"
#include "app/robot/RobotImageForLevelInfo.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace Tavol_Robot {

// One level badge of the robot screen: the level's name and the robot's picture, lit when the badge's
// level is the robot's current level and greyed otherwise.
class RobotLevelController : public engine::Behaviour {
 public:
  RobotImageForLevelInfo robotImageInfo;
  engine::WeakRef<engine::Text> txtLevelName;
  engine::WeakRef<engine::Image> imgRobot;

  // Shows the translated name of the badge's level.
  void SetLocalizedText();
  // Lit when the robot manager's current level is the badge's level; the score is not consulted.
  void InitWithScore(int score);
  void SetAsActivated();
  void SetAsDeactivated();

  std::string KindName() const override { return "RobotLevelController"; }

 protected:
  void Start() override;
};

// The level name in the current language (Spanish when no language manager runs); empty when the list
// has no text for it.
std::string LocalizedLevelText(const Tavol_Language::TranslationList& list);

}  // namespace Tavol_Robot
