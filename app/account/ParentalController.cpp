/*
 * Puts up a gate that asks the user to press the picture matching a description, and reports the
 * outcome through eventOnParentalCompleted. ShowParental swaps two pictures, picks the answer and
 * starts the task that pops the buttons in; a tap is compared with that answer, raises the event
 * and starts the closing task. Opening and closing both stop the running tasks first, so the two
 * sequences do not overlap.
 */
#include "app/account/ParentalController.h"

#include <utility>

#include "app/core/SoundsManager.h"
#include "app/core/UI_Button_GoToUrl.h"
#include "app/core/UI_Effects.h"
#include "engine/core/World.h"
#include "engine/widgets/Text.h"

namespace Tavol_Utils {

namespace {
void Play(Tavol_Sounds::TSound sound) {
  if (auto* sounds = Tavol_Sounds::SoundsManager::Instance()) sounds->PlaySound(sound);
}
}  // namespace

void ParentalController::Start() {
  translations.Load(world(), kTranslationsKey);
  StartTask([](ParentalController* self) -> engine::Task {
    co_await engine::WaitUntil([self] { return self->translations.Settled(); });
    if (auto* title = self->txtTitle.get()) {
      title->SetText(Tavol_UI::ToUpperSpanish(
          self->translations.Own(Tavol_Language::LocalizedTextsDefinitions::PARENTAL_CONTROL_PARENTAL)));
    }
  }(this));
}

int ParentalController::Pick(int count) {
  if (count <= 0) return 0;
  // The result is used directly as a list index, so randomIndex has to return 0 to count - 1.
  if (randomIndex) return randomIndex(count);
  return world().random().Range(0, count);
}

// Stays true while the panel is closing, until HideAfter switches the backdrop off.
bool ParentalController::IsShown() const {
  const engine::GameObject* backdrop = panelBackground.get();
  return backdrop != nullptr && backdrop->activeSelf();
}

void ParentalController::ShowParental() {
  blockedButtons = false;
  if (engine::GameObject* backdrop = panelBackground.get()) backdrop->SetActive(true);
  auto& list = listParentalButtonsWithDefinitions;
  const int count = static_cast<int>(list.size());
  if (count == 0) return;

  // Swap two pictures, on screen and in the list.
  const int i = Pick(count);
  const int j = Pick(count);
  // Positions and entries are swapped together, so ShowButtons still visits the places on screen
  // in the same order. With i = 0 and j = 2, the list A B C becomes C B A while A and C trade
  // places; equal picks change nothing.
  if (i != j) {
    engine::GameObject* a = list[static_cast<std::size_t>(i)].parentalButton.get();
    engine::GameObject* b = list[static_cast<std::size_t>(j)].parentalButton.get();
    if (a != nullptr && b != nullptr) std::swap(a->rect().anchoredPosition, b->rect().anchoredPosition);
    std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
  }

  if (auto* title = txtTitle.get()) {
    title->SetText(Tavol_UI::ToUpperSpanish(
        translations.Own(Tavol_Language::LocalizedTextsDefinitions::PARENTAL_CONTROL_PARENTAL)));
  }

  // The answer.
  const auto& answer = list[static_cast<std::size_t>(Pick(count))];
  correctButton = answer.parentalButton;
  if (auto* description = txtDescription.get())
    description->SetText(translations.Own(answer.descriptionDefinition));

  for (const auto& entry : list) {
    if (engine::GameObject* button = entry.parentalButton.get()) {
      button->SetActive(false);
      // ShowButtons undoes this zero scale, through the effect or, for a button without one, by
      // setting it to 1.
      button->rect().localScale = {0, 0, 1};
    }
  }
  // A HideAfter left from the last closing would otherwise switch the backdrop and buttons off
  // under the new question.
  StopAllTasks();
  StartTask(ShowButtons());
  if (engine::GameObject* dialog = box.get()) {
    if (auto* effects = dialog->GetComponent<Tavol_UI::UI_Effects>()) {
      dialog->rect().localScale = {0, 0, 1};
      effects->ShowWithScale(0.2f, Tavol_UI::TAnimationEase::LINEAR, 0);
    }
  }
  Play(Tavol_Sounds::TSound::POP);
}

engine::Task ParentalController::ShowButtons() {
  co_await engine::WaitForSeconds(0.2);
  const std::vector<ParentalButtonWithDescriptionDefinition> list = listParentalButtonsWithDefinitions;
  for (const auto& entry : list) {
    if (engine::GameObject* button = entry.parentalButton.get()) {
      button->SetActive(true);
      if (auto* effects = button->GetComponent<Tavol_UI::UI_Effects>()) {
        effects->ShowWithScale(0.3f, Tavol_UI::TAnimationEase::SPRING, 0);
      } else {
        button->rect().localScale = {1, 1, 1};
      }
      Play(Tavol_Sounds::TSound::POP);
    }
    co_await engine::WaitForSeconds(0.15);
  }
}

void ParentalController::ClickParentalButton(engine::GameObject& clickedButton) {
  if (blockedButtons) return;
  // Stays set until the next ShowParental, so one question takes one picture tap.
  blockedButtons = true;
  const bool success = &clickedButton == correctButton.get();
  Play(success ? Tavol_Sounds::TSound::ACIERTO : Tavol_Sounds::TSound::ERROR);
  eventOnParentalCompleted.Invoke(success);
  Hide(0.3f);
}

void ParentalController::ClickBackground() {
  eventOnParentalCompleted.Invoke(false);
  Hide(0.15f);
}

void ParentalController::Hide(float delay) {
  StopAllTasks();
  StartTask(HideAfter(delay));
}

// The second wait gives the box time to shrink before the backdrop goes. After a picture tap that
// is 0.3 + 0.3 = 0.6 s in all, and after a tap on the background 0.15 + 0.3 = 0.45 s.
engine::Task ParentalController::HideAfter(float delay) {
  co_await engine::WaitForSeconds(delay);
  if (engine::GameObject* dialog = box.get()) {
    if (auto* effects = dialog->GetComponent<Tavol_UI::UI_Effects>()) effects->HideWithScale(0.15f, 0);
  }
  Play(Tavol_Sounds::TSound::CLICK);
  co_await engine::WaitForSeconds(0.3);
  if (engine::GameObject* backdrop = panelBackground.get()) backdrop->SetActive(false);
  for (const auto& entry : listParentalButtonsWithDefinitions) {
    if (engine::GameObject* button = entry.parentalButton.get()) button->SetActive(false);
  }
}

}  // namespace Tavol_Utils
