/*
 * Turns requests from a viewer session into changes on the screen's panels, and turns the taps and
 * events of those panels into scene changes or into events of its own. Start connects to the robot
 * avatar and its message panel, and OnDisable drops those connections. The panels are held as weak
 * references looked up on each call, so a scene that lacks one simply skips that step. Leaving for
 * the slot selection or the robot scene goes through one shared flag, so only the first request to
 * leave takes effect.
 */
#include "app/viewer/VisorFichas_UI.h"

#include "app/core/AppManager.h"
#include "app/core/ScreenServices.h"
#include "app/core/SpinnerController.h"
#include "app/core/TextCase.h"
#include "app/robot/RobotAvatarController.h"
#include "app/robot/RobotLevelArt.h"
#include "app/viewer/ViewerWidgets.h"
#include "app/viewer/framework/FichaFadeController.h"
#include "app/viewer/framework/HelpController.h"
#include "app/viewer/panels/ComodinesController.h"
#include "app/viewer/panels/FlotanteGameOverController.h"
#include "app/viewer/panels/FlotanteRegalosController.h"
#include "app/viewer/panels/StarsController.h"
#include "app/viewer/robot/FlotanteGameOverRobotController.h"
#include "app/viewer/robot/FlotanteRobotMessagesController.h"
#include "engine/widgets/HorizontalOrVerticalLayoutGroup.h"
#include "engine/widgets/UiSpace.h"

namespace Tavol_Visores {

using Tavol_Utils::GoToScene;

void VisorFichas_UI::Start() {
  // The handler passes on only whether the level went up; the new level itself is dropped here.
  if (auto* avatar = robotAvatarController.get()) {
    connections_.push_back(avatar->eventOnRobotLevelChanged.Connect(
        [this](Tavol_Robot::RobotLevel, bool levelUp) { OnRobotLevelChanged(levelUp); }));
  }
  if (auto* messages = flotanteRobotMessagesController.get()) {
    connections_.push_back(
        messages->eventOnContinueExit.Connect([this] { OnFlotanteRobotMessagesContinueExit(); }));
    connections_.push_back(
        messages->eventOnCancelExit.Connect([this] { OnFlotanteRobotMessagesCancelExit(); }));
    connections_.push_back(messages->eventOnContinueAfterLevelChanged.Connect(
        [this] { OnFlotanteRobotMessagesContinueAfterLevelChanges(); }));
  }
}

// The handlers capture a plain `this`, so the connections must not outlive the view's active time.
void VisorFichas_UI::OnDisable() { connections_.clear(); }

// Swaps the two side panels only. What ShowRobotMode does to the slot name, the help and back
// buttons and the star row is not undone here.
void VisorFichas_UI::ShowStandardMode() {
  widgets::SetActive(avatarPanel.get(), true);
  widgets::SetActive(robotPanel.get(), false);
}

void VisorFichas_UI::ShowRobotBackButton() {
  widgets::SetActive(btnBackToRobot.get(), true);
  widgets::SetActive(btnBackToSlots.get(), false);
  widgets::SetActive(btnHome.get(), false);
}

void VisorFichas_UI::ShowRobotMode() {
  widgets::SetActive(robotPanel.get(), true);
  widgets::SetActive(avatarPanel.get(), false);
  widgets::SetActive(txtSlotName.get(), false);
  // Without a slot name its plate would stand empty; a robot session has no jokers either.
  if (engine::GameObject* name = txtSlotName.get(); name != nullptr && name->parent() != nullptr) {
    name->parent()->SetActive(false);
  }
  HideComodines();
  widgets::SetActive(btnHelp.get(), false);
  ShowRobotBackButton();
  // The picture list is assigned before InitRobot so that it is already in place when the robot is
  // set up.
  if (auto* avatar = robotAvatarController.get()) {
    // The pictures of the levels as the interface art has them by now.
    avatar->listAvatarSpritesForLevels = Tavol_Robot::RobotPicturesForLevels(world());
    avatar->InitRobot();
  }
  if (auto* results = flotanteGameOverRobotController.get()) {
    results->listSpritesForLevels = Tavol_Robot::RobotPicturesForLevels(world());
  }
  if (engine::GameObject* stars = starsContainer.get()) {
    // The row keeps clear of the strip's rounded ends on both sides, so the stars sit centred in the
    // strip; the vertical offsets stay.
    engine::RectTransform& r = stars->rect();
    // With horizontally stretched anchors these are the insets from the parent's left and right
    // edges. The width delta becomes -48, and a pivot of 0.5 gives a position of 24 - 48 * 0.5 =
    // 0, while a pivot of 0 gives 24. The values are assigned, not added, so running this again
    // changes nothing.
    const float offsetMin = 24.0f;
    const float offsetMax = -24.0f;
    r.sizeDelta.x = offsetMax - offsetMin;
    r.anchoredPosition.x = offsetMin + r.sizeDelta.x * r.pivot.x;
  }
}

void VisorFichas_UI::SetForLefties() {
  // The exercise area is moved by an addition below, so a second run would push it a further panel
  // width to the right.
  if (leftiesApplied_) return;
  leftiesApplied_ = true;
  engine::GameObject* right = rightPanel.get();
  float rightWidth = 0;
  if (right != nullptr) {
    // Measured before the anchors change, since the size of a stretched rectangle depends on them.
    // Without a right panel the width stays 0 and the exercise area keeps its place.
    rightWidth = engine::RectSizeOf(*right).x;
    const engine::Vector2 keep = right->rect().anchoredPosition;
    right->rect().anchorMin = {0, 0.5f};
    right->rect().anchorMax = {0, 0.5f};
    right->rect().pivot = {0, 0.5f};
    // The same offset now counts from the parent's left edge to the panel's own left edge, so an
    // offset of 0 sits flush left.
    right->rect().anchoredPosition = keep;
  }
  if (engine::GameObject* area = exerciseArea.get()) {
    // The area gives up the left side to the panel: with a panel 200 wide, an x of -100 becomes
    // 100. The flying star panel copies the result instead of adding to its own x, so the two stay
    // aligned wherever it was before.
    area->rect().anchoredPosition.x += rightWidth;
    if (engine::GameObject* flying = flyingStarPanel.get()) {
      flying->rect().anchoredPosition.x = area->rect().anchoredPosition.x;
    }
  }
  widgets::SetActive(leftNotchBackground.get(), true);
  widgets::SetActive(rightNotchBackground.get(), false);
  if (auto* jokers = comodinesController.get()) jokers->leftHanded = true;
  if (auto* gameOver = flotanteGameOverController.get()) gameOver->leftHanded = true;
}

void VisorFichas_UI::SetSlotName(const std::string& name) {
  slotName_ = name;
  widgets::SetText(txtSlotName.get(), name);
}

void VisorFichas_UI::SetPlayerName(const std::string& name) { widgets::SetText(playerName.get(), name); }

// Builds the row from scratch, with the won stars first: 10 in total and 3 won lights indexes 0 to
// 2. Only the first prize of the list is shown, at the end of the row, and it counts as reached
// once the won stars equal or exceed the total.
void VisorFichas_UI::InitStarsPanel(
    int numStarsTotal, int numStarsSuccess,
    const std::vector<std::shared_ptr<const Tavol_Content::Regalo_SO>>& listPrizes) {
  std::vector<ItemAtStarsPanelInfo> items;
  for (int i = 0; i < numStarsTotal; ++i) {
    items.push_back({ItemAtStarsPanelType::Star, i < numStarsSuccess, nullptr});
  }
  if (!listPrizes.empty()) {
    items.push_back({ItemAtStarsPanelType::Prize, numStarsSuccess >= numStarsTotal, listPrizes.front()});
  }
  if (auto* stars = starsController.get()) stars->SetWithItems(items);
}

void VisorFichas_UI::InitStarsPanelForRobot(int numStars) {
  // A negative count is raised to 0 first, because converted to an unsigned size it would ask for
  // a huge list.
  std::vector<ItemAtStarsPanelInfo> items(static_cast<std::size_t>(std::max(numStars, 0)));
  if (auto* stars = starsController.get()) stars->SetWithItems(items);
  // A robot session has more cards than a slot: the stars shrink until the whole row fits the strip.
  engine::GameObject* container = starsContainer.get();
  if (container == nullptr || numStars <= 0) return;
  constexpr float kMinSpacing = 6.0f;
  auto* layout = container->GetComponent<engine::HorizontalLayoutGroup>();
  const float spacing = layout != nullptr ? layout->spacing : 0.0f;
  const float available = engine::RectSizeOf(*container).x;
  // The stars must already be in the container, as the widest child gives the size. With none
  // there the size stays 0 and the method leaves the row as it is.
  float size = 0;
  for (const auto& child : container->children()) size = std::max(size, child->rect().sizeDelta.x);
  const float needed = numStars * size + (numStars - 1) * spacing;
  if (size <= 0 || needed <= available) return;
  const float gap = std::min(spacing, kMinSpacing);
  // For 20 stars of 50 with spacing 10 in a strip of 800, the row needs 1000 + 190 = 1190. The gap
  // drops to 6 and each star to (800 - 114) / 20 = 34.3. The floor of 1 keeps the size positive
  // when the gaps alone use up the strip.
  const float fitted = std::max(1.0f, (available - (numStars - 1) * gap) / numStars);
  if (layout != nullptr) layout->spacing = gap;
  for (const auto& child : container->children()) child->rect().sizeDelta = {fitted, fitted};
}

// The wait runs as a task of this view and the stars panel is looked up only afterwards, so a
// panel that has gone by then is skipped. The animation itself then runs as a task of the panel.
void VisorFichas_UI::ShowEnabledStarsAfterDelay(float delay) {
  StartTask(AfterDelay(delay, [this] {
    if (auto* stars = starsController.get()) stars->StartTask(stars->ShowEnabledStars());
  }));
}

void VisorFichas_UI::EnableNextStarAsSuccess() {
  if (auto* stars = starsController.get()) stars->EnableNextStar(true);
}

void VisorFichas_UI::EnableNextStarAsFail() {
  if (auto* stars = starsController.get()) stars->EnableNextStar(false);
}

void VisorFichas_UI::DisableAllStarsAfterDelay(float delay) {
  if (auto* stars = starsController.get()) stars->StartTask(stars->DisableAllStarsAfterDelay(delay));
}

void VisorFichas_UI::ShowGameOverAfterDelay(float delay) {
  if (auto* gameOver = flotanteGameOverController.get()) gameOver->ShowAfterDelay(delay);
}

// The names cross over: showing the exercise area calls the fade controller's FadeOut, and
// FadeOutExerciseArea calls its FadeIn. Keep the pair crossed when changing either.
void VisorFichas_UI::FadeInExerciseArea() {
  if (auto* fade = fichaFadeController.get()) fade->FadeOut();
}

void VisorFichas_UI::FadeOutExerciseArea() {
  if (auto* fade = fichaFadeController.get()) fade->FadeIn();
}

void VisorFichas_UI::ShowSpinner() {
  if (auto* s = spinner.get()) s->Show(Tavol_UI::SpinnerController::SpinnerMode::WHITE_OPAQUE);
}

void VisorFichas_UI::HideSpinner() {
  if (auto* s = spinner.get()) s->Hide();
}

void VisorFichas_UI::GivePrize(const std::shared_ptr<const Tavol_Content::Regalo_SO>& regalo) {
  if (auto* stars = starsController.get()) stars->SetPrizeAsCompleted(regalo);
  if (auto* prize = flotanteRegalosController.get()) prize->ShowWithPrize(regalo);
}

void VisorFichas_UI::InitComodines(int numComodines) {
  if (auto* jokers = comodinesController.get()) jokers->SetWithComodines(numComodines);
}

void VisorFichas_UI::HideComodines() {
  if (auto* jokers = comodinesController.get()) jokers->HideComodines();
}

void VisorFichas_UI::ConsumeComodin() {
  if (auto* jokers = comodinesController.get()) jokers->ReduceComodines(1);
}

void VisorFichas_UI::ShowComodinBirdAtInitPosition() {
  if (auto* jokers = comodinesController.get()) jokers->SetBirdToInitPosition();
}

// An empty text hides the button and leaves the previous help text in the controller. Any other
// text shows the button, even after ShowRobotMode has hidden it.
void VisorFichas_UI::SetHelpMessage(const std::string& text) {
  widgets::SetActive(btnHelp.get(), !text.empty());
  if (!text.empty()) {
    if (auto* help = helpController.get()) help->SetHelpText(text);
  }
}

void VisorFichas_UI::ClickBtnHelp() {
  if (auto* help = helpController.get()) help->Show();
}

void VisorFichas_UI::GotoSlotsScene() {
  if (navigating_) return;
  // Shared with GotoRobotScene and not set back anywhere in this class, so a double tap, or a tap
  // on another exit, cannot start a second scene change.
  navigating_ = true;
  GoToScene(world(), "SlotSelection", 0.3f, "", true);
}

void VisorFichas_UI::ShowNoFichasMessage(const std::string& text, const std::string& buttonLabel) {
  HideSpinner();
  widgets::SetText(txtNoFichas.get(), text);
  widgets::SetText(txtBtnNoFichas.get(), Tavol_Utils::ToUpperText(buttonLabel));
  widgets::SetActive(noFichasPanel.get(), true);
}

bool VisorFichas_UI::noFichasMessageShown() const {
  const engine::GameObject* panel = noFichasPanel.get();
  // Also false while the panel itself is switched on but one of its parents is hidden.
  return panel != nullptr && panel->activeInHierarchy();
}

void VisorFichas_UI::GotoRobotScene() {
  if (navigating_) return;
  navigating_ = true;
  GoToScene(world(), "Robot", 0.3f, "", true);
}

void VisorFichas_UI::OnFlotanteRegaloContinueClicked() { GotoSlotsScene(); }

void VisorFichas_UI::ClickBtnBackToRobotScene() {
  const auto* app = Tavol_Utils::AppManager::Instance();
  // Outside robot mode, or without an AppManager, the button leaves at once for the slot
  // selection. In robot mode it only opens the warning: the scene changes when the message panel
  // reports that the player continues, and cancelling just hides the message.
  if (app == nullptr || app->Mode != Tavol_Utils::AppMode::Robot) {
    GotoSlotsScene();
    return;
  }
  ShowRobotExitMessage();
  eventOnRobotWarningBeforeExitShowed.Invoke();
}

engine::SpriteHandle VisorFichas_UI::RobotAvatarSprite() const {
  const auto* avatar = robotAvatarController.get();
  return avatar != nullptr ? avatar->GetAvatarSprite() : nullptr;
}

void VisorFichas_UI::SetRobotAvatarScore(int score) {
  // The avatar announces a change of level through its event, which this view raises again as its own.
  if (auto* avatar = robotAvatarController.get()) avatar->SetScore(score);
}

void VisorFichas_UI::ShowRobotLevelUpMessage() {
  if (auto* messages = flotanteRobotMessagesController.get())
    messages->ShowLevelUpMessage(RobotAvatarSprite());
}

void VisorFichas_UI::ShowGameOverForRobotAfterDelay(float delay, Tavol_Robot::GameOverRobotInfo info) {
  if (auto* results = flotanteGameOverRobotController.get())
    results->ShowWithInfoAfterDelay(delay, std::move(info));
}

void VisorFichas_UI::ShowRobotExitMessage() {
  if (auto* messages = flotanteRobotMessagesController.get()) messages->ShowExitMessage(RobotAvatarSprite());
}

void VisorFichas_UI::OnFlotanteRobotMessagesContinueExit() { GotoRobotScene(); }

void VisorFichas_UI::OnFlotanteRobotMessagesCancelExit() {
  if (auto* messages = flotanteRobotMessagesController.get()) messages->Hide();
}

void VisorFichas_UI::OnFlotanteRobotMessagesContinueAfterLevelChanges() {
  // Hidden before the event is raised, so a message that a listener opens in response is not
  // closed again by this call.
  if (auto* messages = flotanteRobotMessagesController.get()) messages->Hide();
  eventOnContinueAfterRobotLevelChanged.Invoke();
}

void VisorFichas_UI::OnRobotLevelChanged(bool levelUp) { eventOnRobotLevelChanged.Invoke(levelUp); }

// The action is taken by value so that the coroutine keeps its own copy; the caller's lambda is a
// temporary that is gone before the wait ends.
engine::Task VisorFichas_UI::AfterDelay(float delay, std::function<void()> action) {
  co_await engine::WaitForSeconds(delay);
  action();
}

}  // namespace Tavol_Visores
