/*
 * Carries what the rest of the app may know about the robot between two reads of storage. The
 * values belong together, since RobotManager derives the level and its texts from the score and
 * replaces the whole struct.
 */
#pragma once

#include <utility>

#include "app/core/TextWithTranslation.h"
#include "app/core/Utils.h"
#include "app/robot/RobotLevel.h"

namespace Tavol_Robot {

// The current player's robot as read from storage; rebuilt on every change.
struct RobotInfo {
  RobotInfo() = default;
  RobotInfo(int _score, RobotLevel _level, Tavol_Language::TranslationList _levelDescriptions,
            Tavol_Utils::DateTime _dateLastSession, Tavol_Utils::DateTime _dateLastScoreCheck)
      : score(_score),
        level(_level),
        levelDescriptionsNotLocalized(std::move(_levelDescriptions)),
        dateLastSession(_dateLastSession),
        dateLastScoreCheck(_dateLastScoreCheck) {}

  int score = 0;
  RobotLevel level = RobotLevel::PRINCIPIANTE;
  Tavol_Language::TranslationList levelDescriptionsNotLocalized;
  // The minimum date stands for "no session yet"; CanTrainToday then finds today later and allows
  // training.
  Tavol_Utils::DateTime dateLastSession = Tavol_Utils::Utils::GetDateMinValue();
  Tavol_Utils::DateTime dateLastScoreCheck = Tavol_Utils::Utils::GetDateMinValue();
};

}  // namespace Tavol_Robot
