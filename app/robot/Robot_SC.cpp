/*
 * Runs the robot screen. Start reads the score once and launches tasks that run side by side: the
 * count-up, the text table, the badge pictures and the progress bar. All of them work with that
 * first score, so a later change of the robot does not reach them. Play leads to the card viewer,
 * either at once or after the premium assets have been downloaded, and blockedButtons lets only
 * one of these paths leave the screen.
 */
#include "app/robot/Robot_SC.h"

#include <algorithm>

#include "app/content/AssetsManager.h"
#include "app/core/AppManager.h"
#include "app/core/InterfaceArt.h"
#include "app/core/ScreenServices.h"
#include "app/core/TextCase.h"
#include "app/players/UserManager.h"
#include "app/robot/RobotLevelArt.h"
#include "app/robot/RobotLevelController.h"
#include "app/robot/RobotManager.h"
#include "engine/core/World.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_Robot {

using Tavol_Language::LocalizedTextsDefinitions;
using Tavol_Utils::TranslatedText;

namespace {

void Show(engine::GameObject* object, const std::string& text) {
  // A node that is gone or has no Text is passed over, so callers need no checks of their own.
  if (object == nullptr) return;
  if (auto* label = object->GetComponent<engine::Text>()) label->SetText(text);
}

int CurrentScore() {
  const RobotManager* manager = RobotManager::Instance();
  return manager != nullptr ? manager->robotInfo.score : 0;
}

}  // namespace

void Robot_SC::Start() {
  const int score = CurrentScore();
  SetButtonPlay();
  StartTask(SetScore(score));
  // Writes the texts with whatever table `translations` holds now; LoadTexts writes them again
  // when the screen's own table is there.
  SetLocalizedTexts();
  StartTask(LoadTexts());
  StartTask(LevelsWhenArtArrives(score));
  StartTask(SetProgressForScore(score));
}

// Drops the download listener, so a download that ends after the screen is disabled does not
// change the scene.
void Robot_SC::OnDisable() { premiumDownloaded_ = {}; }

engine::Task Robot_SC::LoadTexts() {
  ownTexts_.Load(world(), translationsKey);
  std::function<bool()> settled = [this] { return ownTexts_.Settled(); };
  co_await engine::WaitUntil(settled);
  // If loading settles without a table, the texts already shown stay.
  if (ownTexts_.table() != nullptr) {
    translations = ownTexts_.table();
    SetLocalizedTexts();
  }
}

void Robot_SC::SetButtonPlay() {
  const RobotManager* manager = RobotManager::Instance();
  // This only hides the button. Without a manager it stays visible, which matches the "may train"
  // line in SetLocalizedTexts.
  if (manager != nullptr && !manager->CanTrainToday()) {
    if (engine::GameObject* play = btnPlay.get()) play->SetActive(false);
  }
}

void Robot_SC::SetLocalizedTexts() {
  const Tavol_User::UserManager* users = Tavol_User::UserManager::Instance();
  const std::string name = users != nullptr ? users->Info.Name : std::string();
  auto text = [this](LocalizedTextsDefinitions id) { return TranslatedText(translations, id); };
  Show(txtTitleLine1.get(), text(LocalizedTextsDefinitions::ROBOT_TITLE_LINE1_PRE_USERNAME) + " " + name +
                                ", " + text(LocalizedTextsDefinitions::ROBOT_TITLE_LINE1_POST_USERNAME));
  Show(txtTitleLine2.get(), text(LocalizedTextsDefinitions::ROBOT_TITLE_LINE2));
  const RobotManager* manager = RobotManager::Instance();
  const bool canTrain = manager == nullptr || manager->CanTrainToday();
  Show(txtEntrena.get(), text(canTrain ? LocalizedTextsDefinitions::ROBOT_PUEDES_ENTRENAR
                                       : LocalizedTextsDefinitions::ROBOT_NO_PUEDES_ENTRENAR));
  Show(txtBottomLine1.get(), text(LocalizedTextsDefinitions::ROBOT_BOTTOM_LINE1));
  Show(txtBottomLine2.get(), text(LocalizedTextsDefinitions::ROBOT_BOTTOM_LINE2));
  Show(txtBottomLine3.get(), text(LocalizedTextsDefinitions::ROBOT_BOTTOM_LINE3));
  Show(txtPoints.get(), Tavol_Utils::ToUpperText(text(LocalizedTextsDefinitions::VISOR_ROBOT_PUNTOS)));
}

engine::Task Robot_SC::LevelsWhenArtArrives(int score) {
  if (const Tavol_Utils::InterfaceArt* art = Tavol_Utils::InterfaceArt::Of(world())) {
    engine::Clock* clock = &world().clock();
    const double until = clock->time() + kArtWaitSeconds;
    // Ends at the time limit even if the art is not ready, so the badges still get their lit or
    // grey state; pictures missing by then are null.
    co_await engine::WaitUntil([art, clock, until] { return art->ready() || clock->time() >= until; });
  }
  const std::vector<RobotImageForLevelInfo> pictures = RobotPicturesForLevels(world());
  for (const engine::WeakRef<RobotLevelController>& badge : listRobotControllers) {
    RobotLevelController* controller = badge.get();
    if (controller == nullptr) continue;
    for (const RobotImageForLevelInfo& picture : pictures) {
      // Matched by level and not by position, so the order of the badges does not matter.
      if (picture.robotLevel != controller->robotImageInfo.robotLevel) continue;
      controller->robotImageInfo.sprAvatarForLevel = picture.sprAvatarForLevel;
      controller->robotImageInfo.sprAvatarForLevelDisabled = picture.sprAvatarForLevelDisabled;
    }
  }
  // Must follow the copying above, because InitWithScore puts the badge's sprite into the image
  // straight away.
  SetRobotLevelsForScore(score);
}

void Robot_SC::SetRobotLevelsForScore(int score) {
  for (const engine::WeakRef<RobotLevelController>& badge : listRobotControllers) {
    if (RobotLevelController* controller = badge.get()) controller->InitWithScore(score);
  }
}

engine::Task Robot_SC::SetScore(int score) {
  shownScore_ = 0;
  Show(txtScore.get(), "0");
  co_await engine::WaitForSeconds(kStartDelay);
  while (shownScore_ < score) {
    // Steps of 10 while more than 10 points remain, then of 1: a score of 25 runs 10, 20, 21, 22,
    // 23, 24, 25 and never overshoots.
    shownScore_ += score - shownScore_ > 10 ? 10 : 1;
    Show(txtScore.get(), std::to_string(shownScore_));
    co_await engine::NextFrame();
  }
}

float Robot_SC::progress() const {
  const engine::Image* bar = imgProgress.get();
  return bar != nullptr ? bar->fillAmount() : 0.0f;
}

engine::Task Robot_SC::SetProgressForScore(int score) {
  engine::Image* bar = imgProgress.get();
  if (bar == nullptr) co_return;
  bar->SetFillAmount(0);
  co_await engine::WaitForSeconds(kStartDelay);
  // Scores above kMaxScore show a full bar and negative ones an empty bar.
  const float target = std::clamp(static_cast<float>(score) / kMaxScore, 0.0f, 1.0f);
  while (true) {
    // Fetched again after every wait, since the image may have been destroyed in between.
    bar = imgProgress.get();
    if (bar == nullptr || bar->fillAmount() >= target) break;
    // The last step is cut to land exactly on the target, which ends the loop.
    bar->SetFillAmount(std::min(bar->fillAmount() + kProgressStep, target));
    co_await engine::NextFrame();
  }
}

void Robot_SC::ClickBtnPlay() {
  if (blockedButtons) return;
  Tavol_Assets::AssetsManager* assets = Tavol_Assets::AssetsManager::Instance();
  // No assets manager counts as nothing to download.
  if (assets != nullptr && !assets->ArePremiumAssetsDownloaded()) {
    // blockedButtons stays false on this path, so play can be tapped again after a cancelled
    // download.
    DownloadPremiumAssets();
    return;
  }
  blockedButtons = true;
  GoToFichas();
}

void Robot_SC::DownloadPremiumAssets() {
  Tavol_Assets::AssetsManager* assets = Tavol_Assets::AssetsManager::Instance();
  if (assets == nullptr) return;
  // One listener however often the child asks (a cancelled download leaves the screen as it was).
  premiumDownloaded_ =
      assets->eventOnPremiumAssetsDownloaded.Connect([this] { OnAssetsDownloadCompleted(); });
  // Called after connecting, so a completion raised during this call is heard too.
  assets->DownloadPremiumAssets();
}

void Robot_SC::OnAssetsDownloadCompleted() {
  premiumDownloaded_ = {};
  // A tap on play may already have started the scene change once the assets were there; this keeps
  // it from being asked for twice.
  if (blockedButtons) return;
  blockedButtons = true;
  GoToFichas();
}

void Robot_SC::GoToFichas() {
  // Set before the scene change is requested, so the mode is in place when the next scene starts.
  if (auto* app = Tavol_Utils::AppManager::Instance()) app->Mode = Tavol_Utils::AppMode::Robot;
  Tavol_Utils::GoToScene(world(), "VisorFichas", kDelayBeforeViewer, "", true);
}

}  // namespace Tavol_Robot
