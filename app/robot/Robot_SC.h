#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core/ScreenTranslations.h"
#include "app/core/Translations_SO.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"

namespace engine {
class Image;
}

namespace Tavol_Robot {

class RobotLevelController;

// The robot screen: greets the player, shows the six levels with the robot's lit, counts the score up
// from 0, fills the bar towards the top of the scale, tells whether the child may train today and opens
// the day's training (after the large content download when it is not on the device yet).
class Robot_SC : public engine::Behaviour {
 public:
  static constexpr float kMaxScore = 1200.0f;
  static constexpr float kStartDelay = 0.1f;
  static constexpr float kProgressStep = 0.005f;
  static constexpr float kDelayBeforeViewer = 0.5f;
  // How long the badges wait for the interface art before they are drawn with what has arrived.
  static constexpr double kArtWaitSeconds = 3.0;

  std::shared_ptr<const Tavol_Language::Translations_SO> translations;
  engine::WeakRef<engine::GameObject> txtTitleLine1;
  engine::WeakRef<engine::GameObject> txtTitleLine2;
  engine::WeakRef<engine::GameObject> txtEntrena;
  engine::WeakRef<engine::GameObject> txtScore;
  engine::WeakRef<engine::GameObject> txtBottomLine1;
  engine::WeakRef<engine::GameObject> txtBottomLine2;
  engine::WeakRef<engine::GameObject> txtBottomLine3;
  engine::WeakRef<engine::GameObject> txtPoints;
  std::vector<engine::WeakRef<RobotLevelController>> listRobotControllers;
  engine::WeakRef<engine::Image> imgProgress;
  engine::WeakRef<engine::GameObject> btnPlay;
  bool blockedButtons = false;
  // The screen's own texts in the catalogue.
  std::string translationsKey = "translations/robot";

  void SetLocalizedTexts();
  void SetRobotLevelsForScore(int score);
  void SetButtonPlay();
  void DownloadPremiumAssets();
  void GoToFichas();
  void ClickBtnPlay();
  void OnAssetsDownloadCompleted();

  // The number the score count shows now, and the bar's fill.
  int shownScore() const { return shownScore_; }
  float progress() const;
  std::string KindName() const override { return "Robot_SC"; }

 protected:
  void Start() override;
  void OnDisable() override;

 private:
  // The screen's own texts, loaded when it starts.
  Tavol_Utils::ScreenTranslations ownTexts_;
  engine::Task SetScore(int score);
  engine::Task SetProgressForScore(int score);
  engine::Task LoadTexts();
  engine::Task LevelsWhenArtArrives(int score);
  engine::EventConnection premiumDownloaded_;
  int shownScore_ = 0;
};

}  // namespace Tavol_Robot
