#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/content/AssetInfo.h"
#include "app/content/RobotLevel_SO.h"
#include "app/core/Singleton.h"
#include "app/core/TextWithTranslation.h"
#include "app/robot/RobotInfo.h"
#include "app/robot/RobotLevel.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Event.h"
#include "engine/core/Task.h"

namespace Tavol_Content {
enum class Curso;
}

namespace Tavol_Robot {

// Owns the current player's robot for the whole run: reads score and dates from storage, takes off the
// daily loss of points for days without training, answers level questions by score or by level, tells
// whether the child may train today and stores a finished session.
//
// The current date comes from Tavol_Utils::Utils::GetCurrentDate (the wall clock unless replaced), the
// same source storage uses for the dates it writes.
class RobotManager : public Tavol_Utils::Singleton<RobotManager> {
 public:
  static constexpr int kDefaultNumExercisesForSession = 1;

  // Set up with the scene.
  int numExercisesForSession = kDefaultNumExercisesForSession;
  // In ascending order of level and range start; the first range starts at 0. When left empty, the
  // manager takes every RobotLevel_SO of the catalogue (this one when set, non-owning, otherwise the
  // application's) before it reads the robot.
  std::vector<std::shared_ptr<const RobotLevel_SO>> listRobotLevels;
  engine::AssetCatalogue* catalogue = nullptr;
  // Seconds the start waits for the catalogue's levels before it goes on without them.
  static constexpr double kLevelsLoadTimeout = 10.0;

  RobotInfo robotInfo;
  // Raised every time robotInfo is rebuilt.
  engine::Event<> eventOnRobotInfoChanged;

  // Rebuilds robotInfo for the current player and raises eventOnRobotInfoChanged.
  void InitRobotFromStorage();
  // The daily loss of points for the days since the last session; runs once when the manager starts.
  void CheckLastRobotSession();

  int GetCurrentScore() const { return robotInfo.score; }
  RobotLevel GetCurrentLevel() const { return robotInfo.level; }
  const Tavol_Language::TranslationList& GetCurrentLevelDescription() const {
    return robotInfo.levelDescriptionsNotLocalized;
  }

  // The last entry whose range starts at or below the score; none (with an error line) when there is none.
  const RobotLevel_SO* GetLevelInfoForScore(int score) const;
  // The last entry whose level is not greater than the given one; none (with an error line) otherwise.
  const RobotLevel_SO* GetLevelInfoForLevel(RobotLevel level) const;
  // The level for a score; PRINCIPIANTE when no entry covers it.
  RobotLevel GetLevelForScore(int score) const;
  Tavol_Language::TranslationList GetLevelDescriptionsNoLocalizedForScore(int score) const;
  Tavol_Language::TranslationList GetLevelDescriptionsNoLocalizedForLevel(RobotLevel level) const;

  // The school year whose cards a session draws: the course with the level's number.
  Tavol_Content::Curso GetCursoForCurrentLevel() const;
  // True when the last session was on an earlier calendar day than today.
  bool CanTrainToday() const;
  // Stores a finished session for the current player and course, then reloads the robot.
  void SaveSession(int score, int numExercisesCompleted, const std::string& idSlotRefuerzo,
                   const std::vector<std::string>& listSlotsWithFails);

  // Listener of the storage manager's change event.
  void OnUserDataUpdated();

  std::string KindName() const override { return "RobotManager"; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

 private:
  static int CurrentUserId();
  engine::Task LoadLevelsThenStart(engine::AssetCatalogue* source);
  void FinishStart();

  engine::EventConnection storageConnection_;
  std::vector<Tavol_Assets::AssetInfo> listAssetsLoaded_;
};

}  // namespace Tavol_Robot
