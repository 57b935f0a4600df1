/*
 * Fills one badge from RobotManager and the badge's own robotImageInfo. The name is written at
 * Start, while the picture changes only through InitWithScore, so the sprites must be in
 * robotImageInfo before that call.
 */
#include "app/robot/RobotLevelController.h"

#include "app/core/LanguageManager.h"
#include "app/robot/RobotManager.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_Robot {

std::string LocalizedLevelText(const Tavol_Language::TranslationList& list) {
  if (const auto* language = Tavol_Language::LanguageManager::Instance()) {
    return language->GetTranslationForListOfTexts(list);
  }
  for (const auto& text : list) {
    if (text.language == Tavol_Language::Language::Esp) return text.translatedText;
  }
  return {};
}

void RobotLevelController::Start() { SetLocalizedText(); }

void RobotLevelController::SetLocalizedText() {
  const RobotManager* manager = RobotManager::Instance();
  engine::Text* label = txtLevelName.get();
  if (manager == nullptr || label == nullptr) return;
  // The lookup falls back to the nearest lower level in the manager's list, so a badge whose level
  // has no entry there shows that lower level's name.
  label->SetText(
      LocalizedLevelText(manager->GetLevelDescriptionsNoLocalizedForLevel(robotImageInfo.robotLevel)));
}

void RobotLevelController::InitWithScore(int /*score*/) {
  const RobotManager* manager = RobotManager::Instance();
  // A missing manager counts as no match and leaves the badge grey.
  if (manager != nullptr && manager->GetCurrentLevel() == robotImageInfo.robotLevel) {
    SetAsActivated();
  } else {
    SetAsDeactivated();
  }
}

void RobotLevelController::SetAsActivated() {
  if (engine::Image* image = imgRobot.get()) image->SetSprite(robotImageInfo.sprAvatarForLevel);
}

void RobotLevelController::SetAsDeactivated() {
  if (engine::Image* image = imgRobot.get()) image->SetSprite(robotImageInfo.sprAvatarForLevelDisabled);
}

}  // namespace Tavol_Robot
