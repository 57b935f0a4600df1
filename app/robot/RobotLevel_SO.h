#pragma once

#include "app/core/TextWithTranslation.h"
#include "app/robot/RobotLevel.h"
#include "engine/core/Math.h"

namespace Tavol_Robot {

// The authored definition of one robot level: the range of scores it covers, the level and its name in
// each language. Only the start of the range (x) takes part in any decision; y is the highest score.
struct RobotLevel_SO {
  engine::Vector2 scoreRangeForLevel;
  RobotLevel level = RobotLevel::PRINCIPIANTE;
  Tavol_Language::TranslationList levelDescription;
};

}  // namespace Tavol_Robot
