/*
 * Fills and opens the results panel that closes a robot session, then leads home on a click.
 * ShowWithInfo is the centre: it writes the texts, figures, level and picture from one
 * GameOverRobotInfo, decides whether the reinforcement part appears, and only then turns the
 * canvas on. The slot's course and number are loaded by a separate task, so they can arrive after
 * the panel is visible. The canvas being active is what counts as shown, and OnClick relies on it.
 */
#include "app/viewer/robot/FlotanteGameOverRobotController.h"

#include "app/content/Slot_SO.h"
#include "app/core/ScreenServices.h"
#include "app/core/SoundsManager.h"
#include "app/core/TextCase.h"
#include "app/robot/RobotLevelController.h"
#include "app/robot/RobotManager.h"
#include "app/viewer/ViewerPlayer.h"
#include "app/viewer/ViewerWidgets.h"
#include "app/viewer/framework/FichaAssets.h"
#include "engine/widgets/Image.h"

namespace Tavol_Robot {

using Tavol_Language::LocalizedTextsDefinitions;
using Tavol_Utils::ToUpperText;
using Tavol_Utils::TranslatedText;
namespace widgets = Tavol_Visores::widgets;

void FlotanteGameOverRobotController::ShowWithInfoAfterDelay(float delay,
                                                             GameOverRobotInfo gameOverRobotInfo) {
  // The info is moved into the task, which keeps its own copy through the wait, long after this
  // call has returned.
  StartTask(ShowAfterDelay(delay, std::move(gameOverRobotInfo)));
}

engine::Task FlotanteGameOverRobotController::ShowAfterDelay(float delay, GameOverRobotInfo info) {
  co_await engine::WaitForSeconds(delay);
  ShowWithInfo(info);
}

void FlotanteGameOverRobotController::ShowWithInfo(const GameOverRobotInfo& info) {
  SetLocalizedTexts();
  SetFeedbackLines(info.numPointsSuccess);
  SetScore(info.score);
  SetLevelDescriptionForScore(info.score);
  SetExercisesSuccessful(info.numPointsSuccess);
  SetExercisesFailed(info.numPointsFailed);
  SetSpriteForScore(info.score);
  // With nothing failed the slot is not loaded at all. Otherwise the part is turned on here, and
  // LoadRefuerzoSlotInfo may still turn it off when the slot cannot be read.
  if (info.numPointsFailed <= 0) {
    widgets::SetActive(panelRefuerzo.get(), false);
  } else {
    widgets::SetActive(panelRefuerzo.get(), true);
    SetRefuerzoInfo(info.idSlotRefuerzo);
  }
  // The canvas comes on after the texts and picture are set, so the panel does not open with the
  // previous or empty contents.
  widgets::SetActive(canvas.get(), true);
  if (auto* sounds = Tavol_Sounds::SoundsManager::Instance())
    sounds->PlaySound(Tavol_Sounds::TSound::INFO_ROBOT_SESSION, 0);
}

void FlotanteGameOverRobotController::SetLocalizedTexts() {
  // Shared step for the fixed labels: look the text up in translations, turn it to upper case and
  // write it.
  auto upper = [this](engine::GameObject* text, LocalizedTextsDefinitions id) {
    widgets::SetText(text, ToUpperText(TranslatedText(translations, id)));
  };
  upper(txtNumFichasSuccessDescription.get(), LocalizedTextsDefinitions::VISOR_ROBOT_PUNTOS_GANADOS);
  upper(txtNumFichasFailedDescription.get(), LocalizedTextsDefinitions::VISOR_ROBOT_PUNTOS_PERDIDOS);
  upper(txtPoints.get(), LocalizedTextsDefinitions::VISOR_ROBOT_PUNTOS);
  upper(txtCurso.get(), LocalizedTextsDefinitions::VISOR_ROBOT_CURSO);
  upper(txtExercise.get(), LocalizedTextsDefinitions::VISOR_ROBOT_EJERCICIO);
  widgets::SetText(txtBtnContinue.get(),
                   ToUpperText(TranslatedText(nullptr, LocalizedTextsDefinitions::VARIOS_ACEPTAR)));
  // This is a full sentence of advice, so unlike the labels it keeps its own upper and lower case.
  widgets::SetText(txtBottomLine.get(),
                   TranslatedText(translations, LocalizedTextsDefinitions::VISOR_ROBOT_VUELVE_PRACTICAR));
}

// Picks the two lines by the number of cards solved at the first try: 20 gives the top praise, 14
// falls in 10 to 19 and gets the middle one, 9 falls in 0 to 9 and gets encouragement. The
// player's name is joined to the first line.
void FlotanteGameOverRobotController::SetFeedbackLines(int numFichasSuccess) {
  const std::string name = Tavol_Visores::CurrentViewerPlayer().name;
  auto text = [this](LocalizedTextsDefinitions id) { return TranslatedText(translations, id); };
  std::string line1;
  std::string line2;
  if (numFichasSuccess == 20) {
    line1 = text(LocalizedTextsDefinitions::VISOR_ROBOT_EXCELENTE) + " " + name + "!";
    line2 = text(LocalizedTextsDefinitions::VISOR_ROBOT_EJERCICIO_EXCELENTE);
  } else if (numFichasSuccess >= 10 && numFichasSuccess <= 19) {
    line1 = text(LocalizedTextsDefinitions::VISOR_ROBOT_MUY_BIEN) + " " + name + "!";
    line2 = text(LocalizedTextsDefinitions::VISOR_ROBOT_PUEDES_MEJORAR);
  } else if (numFichasSuccess >= 0 && numFichasSuccess <= 9) {
    line1 = text(LocalizedTextsDefinitions::VISOR_ROBOT_ANIMO) + ", " + name;
    line2 = text(LocalizedTextsDefinitions::VISOR_ROBOT_PUEDES_MEJORAR);
  } else {
    // A number below 0 or above 20 leaves both lines as they were.
    return;
  }
  widgets::SetText(txtFeedbackLine1.get(), line1);
  widgets::SetText(txtFeedbackLine2.get(), line2);
}

void FlotanteGameOverRobotController::SetScore(int score) {
  widgets::SetText(txtScore.get(), std::to_string(score));
}

void FlotanteGameOverRobotController::SetLevelDescriptionForScore(int score) {
  const RobotManager* manager = RobotManager::Instance();
  // Without a RobotManager the level text keeps what it had.
  if (manager == nullptr) return;
  widgets::SetText(txtLevel.get(),
                   ToUpperText(LocalizedLevelText(manager->GetLevelDescriptionsNoLocalizedForScore(score))));
}

void FlotanteGameOverRobotController::SetExercisesSuccessful(int n) {
  widgets::SetText(txtNumFichasSuccess.get(), std::to_string(n));
}

void FlotanteGameOverRobotController::SetExercisesFailed(int n) {
  widgets::SetText(txtNumFichasFailed.get(), std::to_string(n));
}

// Turns the score into a level through the manager, then looks for that level's picture in
// listSpritesForLevels. The current picture stays when the manager, the image or a usable entry is
// missing.
void FlotanteGameOverRobotController::SetSpriteForScore(int score) {
  const RobotManager* manager = RobotManager::Instance();
  engine::GameObject* object = imgRobot.get();
  engine::Image* image = object != nullptr ? object->GetComponent<engine::Image>() : nullptr;
  if (manager == nullptr || image == nullptr) return;
  const RobotLevel level = manager->GetLevelForScore(score);
  // The loop does not stop at a match, so with two usable entries for one level the later one
  // wins.
  for (const RobotImageForLevelInfo& entry : listSpritesForLevels) {
    if (entry.robotLevel == level && entry.sprAvatarForLevel != nullptr)
      image->SetSprite(entry.sprAvatarForLevel);
  }
}

void FlotanteGameOverRobotController::SetRefuerzoInfo(const std::string& idSlotRefuerzo) {
  StartTask(LoadRefuerzoSlotInfo(idSlotRefuerzo));
}

// The id is taken by value because the task outlives the caller's string. The wait's condition
// refers to load, which lives in the task's own frame until the end.
engine::Task FlotanteGameOverRobotController::LoadRefuerzoSlotInfo(std::string idSlotRefuerzo) {
  Tavol_Visores::DefinitionLoad load = Tavol_Visores::DefinitionLoad::Start(world(), idSlotRefuerzo);
  co_await engine::WaitUntil([&load] { return load.IsDone(); });
  // Registered whether or not the slot could be read, so the single release at the end serves both
  // branches.
  const Tavol_Assets::AssetInfo info = load.Register();
  if (auto slot = load.As<Tavol_Content::Slot_SO>()) {
    widgets::SetText(txtNumCurso.get(), std::to_string(slot->curso));
    widgets::SetText(txtNumExercise.get(), std::to_string(slot->numero));
  } else {
    // Nothing to recommend that the child could find: the part stays hidden.
    widgets::SetActive(panelRefuerzo.get(), false);
  }
  // Released last, once the two numbers have been copied into texts and slot has gone out of
  // scope.
  Tavol_Visores::ReleaseLoads({info});
}

void FlotanteGameOverRobotController::OnClick() {
  // leaving_ is never set back, so a double click starts just one scene change.
  if (leaving_ || !IsShown()) return;
  leaving_ = true;
  // The panel stays up under the scene change's cover, so the card area never shows again.
  Tavol_Utils::GoToScene(world(), "Home", 0, "", true);
}

}  // namespace Tavol_Robot
