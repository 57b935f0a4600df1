/*
 * Builds the options of a verb card and tells when all of them can be checked. Init creates one
 * panel for each option with a separator between neighbours, and listens to each panel's click
 * event. After a click the check button is shown once no option lacks a chosen or already right
 * word. Clear undoes what Init built, so it has to run before the next Init, or the new options
 * would be added to the old ones.
 */
#include "app/viewer/verbs/FichaVerbFormsUIController.h"

#include "app/viewer/BtnCheckController.h"
#include "app/viewer/ViewerWidgets.h"
#include "app/viewer/panels/SuccessIndicatorController.h"
#include "app/viewer/verbs/VerbOptionController.h"

namespace Tavol_Visores {

void FichaVerbFormsUIController::Awake() {
  widgets::SetTextSize(txtPlanteamiento.get(), kPlanteamientoFontSize);
}

void FichaVerbFormsUIController::Init(const std::vector<Tavol_Content::VerbFormsOption>& listOptions) {
  for (std::size_t p = 0; p < listOptions.size(); ++p) {
    // Separators go before every option but the first: three options get two, before positions 1
    // and 2.
    if (p >= 1 && separatorToInstantiate) {
      engine::GameObject& separator = world().Instantiate(separatorToInstantiate, containerOptionPanel.get());
      separator.rect().localScale = {1, 1, 1};
      separator.SetActive(true);
      listSeparators.emplace_back(&separator);
    }
    // The id counts from 0 and the number shown to the player from 1, so the first option has id 0
    // and number 1.
    const VerbOptionInfo info(static_cast<int>(p), static_cast<int>(p) + 1, listOptions[p]);
    if (!panelOptionToInstantiate) continue;
    engine::GameObject& object = world().Instantiate(panelOptionToInstantiate, containerOptionPanel.get());
    auto* option = object.GetComponent<VerbOptionController>();
    if (option != nullptr) {
      // Set before InitWithInfo, which passes the styles on to the buttons it creates.
      option->styles = styles;
      option->InitWithInfo(info);
      connections_.push_back(option->eventOnVerbButtonClicked.Connect([this] { OnVerbButtonClicked(); }));
    }
    object.rect().localScale = {1, 1, 1};
    object.SetActive(true);
    listVerbOptionsControllers.emplace_back(option);
  }
}

std::vector<VerbOptionController*> FichaVerbFormsUIController::GetVerbOptionControllers() const {
  std::vector<VerbOptionController*> options;
  for (const auto& ref : listVerbOptionsControllers) {
    // Skips references that are empty, either because the panel had no VerbOptionController or
    // because it has been destroyed.
    if (ref) options.push_back(ref.get());
  }
  return options;
}

void FichaVerbFormsUIController::ShowAsSuccess() {
  if (auto* indicator = successIndicatorController.get()) indicator->Show(true);
}

void FichaVerbFormsUIController::ShowAsFailed() {
  if (auto* indicator = successIndicatorController.get()) indicator->Show(false);
}

void FichaVerbFormsUIController::ResetSuccessIndicators() {
  if (auto* indicator = successIndicatorController.get()) indicator->Hide();
}

void FichaVerbFormsUIController::Clear() {
  ResetSuccessIndicators();
  connections_.clear();
  for (VerbOptionController* option : GetVerbOptionControllers()) {
    option->ClearButtons();
    option->gameObject().SetActive(false);
    world().Destroy(option->gameObject());
  }
  for (const ObjectRef& separator : listSeparators) {
    if (separator) world().Destroy(*separator);
  }
  listVerbOptionsControllers.clear();
  listSeparators.clear();
}

void FichaVerbFormsUIController::BlockButtonsInOption(int idOption) {
  for (VerbOptionController* option : GetVerbOptionControllers()) {
    if (option->GetIdOption() == idOption) option->BlockButtons();
  }
}

bool FichaVerbFormsUIController::AreAllOptionsReadyToCheck() const {
  for (VerbOptionController* option : GetVerbOptionControllers()) {
    // An option whose word was marked wrong counts as not ready until another word is chosen.
    if (!option->IsReadyToCheck()) return false;
  }
  return true;
}

void FichaVerbFormsUIController::OnVerbButtonClicked() {
  if (!AreAllOptionsReadyToCheck()) return;
  if (auto* check = btnCheckController.get()) check->Show(0);
}

}  // namespace Tavol_Visores
