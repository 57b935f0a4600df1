/*
 * Runs the parts of the slot selection screen: slot buttons, their pages, the course's status line
 * and mascot, and the area and course buttons. SetSlot fills a slot button from its content and
 * the stored progress, then LoadIcon brings in the picture and sets `loaded`. AddSlotToPage scales
 * a new slot to zero, so it stays invisible until ShowSlot brings it to size. The area and course
 * buttons write the choice to AppManager, and the area buttons then raise an event as well.
 * Widgets are held by weak references and tested before use, so a missing part is skipped.
 */
#include "app/slots/SlotSelectionControllers.h"

#include <algorithm>
#include <exception>

#include "app/content/AssetsManager.h"
#include "app/core/AppManager.h"
#include "app/core/InterfaceArt.h"
#include "app/core/SoundsManager.h"
#include "app/core/UI_Effects.h"
#include "app/players/UserManager.h"
#include "app/storage/StorageManager.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_SlotSelection {

namespace {
// Both overloads do nothing when the reference is empty. The image one switches the object that
// carries the image, not only its picture.
void Show(const engine::WeakRef<engine::GameObject>& object, bool shown) {
  if (engine::GameObject* target = object.get()) target->SetActive(shown);
}
void Show(const engine::WeakRef<engine::Image>& image, bool shown) {
  if (engine::Image* target = image.get()) target->gameObject().SetActive(shown);
}
void Click() {
  if (auto* sounds = Tavol_Sounds::SoundsManager::Instance()) sounds->PlaySound(Tavol_Sounds::TSound::CLICK);
}
}  // namespace

// --- SlotController ---

void SlotController::SetSlot(std::shared_ptr<const Tavol_Content::Slot_SO> slot, engine::Color primaryColor,
                             engine::Color secondaryColor, bool canUnblockSlot) {
  slotInfo = std::move(slot);
  if (slotInfo == nullptr) return;
  if (auto* number = txtSlotNumber.get()) number->SetText(std::to_string(slotInfo->numero));
  if (auto* name = txtSlotName.get()) name->SetText(slotInfo->nombre);
  if (auto* background = imgSlotBackground.get()) background->color = secondaryColor;
  if (auto* bar = imgSlotProgress.get()) bar->color = primaryColor;
  if (auto* completed = imgSlotCompleted.get()) completed->color = primaryColor;

  // canUnblockSlot overrides the lock in the content: a slot marked blocked then shows neither
  // padlock nor veil.
  slotBlocked = canUnblockSlot ? false : slotInfo->blocked;
  Show(iconCandado, slotBlocked);
  Show(velado, slotBlocked);

  // The player's progress in this slot.
  fichasCompleted_ = 0;
  // The count was set to 0 just above, so a missing manager, a missing row or a failed read shows
  // an unstarted slot, not the count of a slot set earlier.
  auto* storage = Tavol_Storage::StorageManager::Instance();
  const auto* users = Tavol_User::UserManager::Instance();
  if (storage != nullptr && users != nullptr) {
    try {
      const auto row = storage->GetProgressForSlot(
          users->Info.Id, static_cast<int>(Tavol_Content::AreaOf(slotInfo->categoria)), slotInfo->curso,
          slotInfo->id);
      if (row) fichasCompleted_ = row->numExercisesCompleted;
    } catch (const std::exception& e) {
      // A failed read is only logged, so the button is still filled in and its icon still loads.
      engine::Log::Error(std::string("[SlotController] ERROR: No se ha podido leer el progreso del slot ") +
                         slotInfo->id + ": " + e.what());
    }
  }
  // Has to follow the read above, because the test uses fichasCompleted_. The tick and medal take
  // the place of the bar, never both at once: 10 solved of 10 shows the medal, 9 of 10 a bar
  // filled to 0.9.
  const bool completed = IsSlotCompleted();
  Show(imgSlotCompleted, completed);
  Show(imgSlotMedal, completed);
  Show(imgSlotProgress, !completed);
  Show(progressBar, !completed);
  if (auto* bar = imgSlotProgress.get()) bar->SetFillAmount(GetProgress());
  Show(iconRepaso, false);

  // Reset before the task starts, since LoadIcon sets it to true on every way out and a later
  // reset would wipe that.
  loaded = false;
  StartTask(LoadIcon(slotInfo->icono.key()));
}

// The key is taken by value so that the coroutine keeps its own copy while it is suspended.
// Failures end in a log line and a slot without a picture.
engine::Task SlotController::LoadIcon(std::string key) {
  const Tavol_Utils::InterfaceArt* art = Tavol_Utils::InterfaceArt::Of(world());
  engine::AssetCatalogue* catalogue = art != nullptr ? art->Catalogue() : nullptr;
  if (key.empty() || catalogue == nullptr) {
    engine::Log::Error("[SlotController] ERROR: No se ha podido cargar el icono para el slot " + GetSlotId());
    // Set on failure too, so that code polling IsLoaded does not wait for an icon that will not
    // come.
    loaded = true;
    co_return;
  }
  engine::AsyncOperationHandle load = catalogue->LoadAssetAsync(key);
  // The handle is listed before the wait, so OnDestroy can release it even when the button goes
  // away in the middle of the load.
  if (auto* assets = Tavol_Assets::AssetsManager::Instance()) {
    listAssetsLoaded.push_back(assets->AddAsset(load, true));
  } else {
    listAssetsLoaded.push_back(Tavol_Assets::AssetInfo{load, true});
  }
  // `load` lives in the coroutine's frame, which outlasts the suspension, so the lambda may refer
  // to it.
  co_await engine::WaitUntil([&load] { return load.IsDone(); });
  const auto result = load.Succeeded() ? load.Result() : nullptr;
  // Fetched after the wait, as the widget may have gone while the icon was loading.
  engine::Image* icon = imgSlotIcon.get();
  if (result != nullptr && result->sprite != nullptr && icon != nullptr) {
    icon->SetSprite(result->sprite);
    // The scene builds the icon with a clear tint; white makes the new picture visible in its own
    // colours.
    icon->color = engine::Color::White();
  } else {
    engine::Log::Error("[SlotController] ERROR: No se ha podido cargar el icono para el slot " + GetSlotId());
  }
  loaded = true;
}

// Gives back the icons LoadIcon listed, through the assets manager when there is one and one by
// one otherwise. The list is cleared so that no handle is released twice.
void SlotController::OnDestroy() {
  if (auto* assets = Tavol_Assets::AssetsManager::Instance()) {
    assets->ReleaseAssets(listAssetsLoaded);
  } else {
    for (auto& info : listAssetsLoaded) info.Release();
  }
  listAssetsLoaded.clear();
}

// Changes this button only; nothing is stored, and the next SetSlot works the lock out again.
void SlotController::Unblock() {
  slotBlocked = false;
  Show(iconCandado, false);
  Show(velado, false);
}

std::string SlotController::GetSlotId() const { return slotInfo != nullptr ? slotInfo->id : std::string(); }

SlotProgressCount SlotController::Count() const {
  return {fichasCompleted_, slotInfo != nullptr ? slotInfo->NumFichasAResolver : 0};
}

bool SlotController::IsSlotCompleted() const { return IsCompleted(Count()); }

float SlotController::GetProgress() const { return Progress(Count()); }

// Call it after SetSlot, which hides the review mark and sets the medal by progress. The two marks
// sit in the same corner, so the medal has to give way.
void SlotController::ShowAsRefuerzo() {
  Show(iconRepaso, true);
  Show(imgSlotMedal, false);
}

void SlotController::ShowSlot(bool withEffect) {
  auto* effects = gameObject().GetComponent<Tavol_UI::UI_Effects>();
  if (withEffect && effects != nullptr) {
    effects->ShowWithScale(0.15f, Tavol_UI::TAnimationEase::EASE_IN, 0);
  } else {
    // Without the effect, or without the component for it, the slot jumps to full size; otherwise
    // it would stay at the zero scale AddSlotToPage gave it.
    gameObject().rect().localScale = {1, 1, 1};
  }
}

// --- PageWithSlotsController ---

void PageWithSlotsController::AddSlotToPage(engine::GameObject& slot) {
  engine::GameObject* container = trContainerSlots.get();
  if (container == nullptr) container = &gameObject();
  slot.SetParent(container);
  // Active but with no width or height: the slot is in place on the page and unseen until
  // ShowSlot.
  slot.rect().localScale = {0, 0, 1};
  slot.SetActive(true);
  listSlots.emplace_back(&slot);
}

// Ids come in the order the slots were added. Slots that no longer exist are left out, so
// positions here can differ from those in listSlots.
std::vector<std::string> PageWithSlotsController::GetSlotsIdsAtThisPage() const {
  std::vector<std::string> ids;
  for (const auto& slot : listSlots) {
    if (const engine::GameObject* object = slot.get()) {
      if (const auto* controller = object->GetComponent<SlotController>())
        ids.push_back(controller->GetSlotId());
    }
  }
  return ids;
}

// --- CursoStatusBannerController ---

void CursoStatusBannerController::SetStatus(CursoStatus status) {
  const auto it = std::find_if(listStatus.begin(), listStatus.end(),
                               [status](const CursoStatusBannerInfo& info) { return info.status == status; });
  if (it == listStatus.end()) {
    engine::Log::Error(
        std::string("[CursoStatusBannerController] ERROR: No se ha encontrado el status para el curso: ") +
        CursoStatusName(status));
    return;
  }
  engine::Text* text = txtStatus.get();
  if (text == nullptr) return;
  // The screen's own texts come first; the global ones serve when no screen has been attached.
  text->SetText(translations != nullptr ? translations->Own(it->localizedDefinition)
                                        : Tavol_Utils::ScreenTranslations::Global(it->localizedDefinition));
  text->color = it->colorTextForStatus;
}

// --- CursoMascotaController ---

void CursoMascotaController::Awake() { gameObject().rect().localScale = {0, 0, 1}; }

// Falls back to the image on this same object when imgMascota is unset. An empty picture leaves
// the old one in place, but the growing effect still plays.
void CursoMascotaController::SetMascota(engine::SpriteHandle picture) {
  engine::Image* image = imgMascota.get();
  if (image == nullptr) image = gameObject().GetComponent<engine::Image>();
  if (image != nullptr && picture != nullptr) {
    image->SetSprite(picture);
    image->color = engine::Color::White();
  }
  // Back to nothing first, so a change of course makes the mascot grow again.
  gameObject().rect().localScale = {0, 0, 1};
  auto* effects = gameObject().GetComponent<Tavol_UI::UI_Effects>();
  if (effects == nullptr) effects = &gameObject().AddComponent<Tavol_UI::UI_Effects>();
  effects->ShowWithScale(0.3f, Tavol_UI::TAnimationEase::SPRING, 0);
}

// --- BotoneraAreaController ---

void BotoneraAreaController::Start() { StartTask(LabelWhenTextsArrive()); }

engine::Task BotoneraAreaController::LabelWhenTextsArrive() {
  // Labels need the translations to be settled. With no translations attached the condition holds
  // at once and FillTexts uses the global texts.
  co_await engine::WaitUntil([this] { return translations == nullptr || translations->Settled(); });
  FillTexts();
  const auto* app = Tavol_Utils::AppManager::Instance();
  ShowSelected(app != nullptr ? app->GetArea() : Tavol_Content::Area::ORTOGRAFIA);
}

void BotoneraAreaController::FillTexts() {
  using Tavol_Language::LocalizedTextsDefinitions;
  auto own = [this](LocalizedTextsDefinitions id) {
    return translations != nullptr ? translations->Own(id) : Tavol_Utils::ScreenTranslations::Global(id);
  };
  if (auto* label = lblBtnOrtografia.get()) label->SetText(own(LocalizedTextsDefinitions::SLOTS_ORTOGRAFIA));
  if (auto* label = lblBtnGramatica.get()) label->SetText(own(LocalizedTextsDefinitions::SLOTS_GRAMATICA));
}

void BotoneraAreaController::ShowSelected(Tavol_Content::Area area) {
  auto* art = Tavol_Utils::InterfaceArt::Of(world());
  auto look = [&](engine::Image* image, engine::Text* label, bool selected) {
    if (image != nullptr) {
      if (art != nullptr) art->Apply(*image, selected ? sprButtonSelected : sprButtonUnSelected);
      // The selected tab is drawn in front of the other.
      if (selected) image->gameObject().SetAsLastSibling();
    }
    if (label != nullptr) {
      label->color = selected ? colorLabelSelected : colorLabelUnselected;
      label->SetFontSize(static_cast<float>(selected ? fontSizeButtonSelected : fontSizeButtonUnselected));
    }
  };
  // Two-way choice: whatever is not ORTOGRAFIA lights the grammar tab.
  const bool spelling = area == Tavol_Content::Area::ORTOGRAFIA;
  look(imgBtnOrtografia.get(), lblBtnOrtografia.get(), spelling);
  look(imgBtnGramatica.get(), lblBtnGramatica.get(), !spelling);
}

void BotoneraAreaController::Choose(Tavol_Content::Area area) {
  auto* app = Tavol_Utils::AppManager::Instance();
  // Pressing the tab already chosen makes no sound and raises no event, so listeners are called
  // only on a real change.
  if (app == nullptr || app->GetArea() == area) return;
  Click();
  // The area is stored before the event goes out, so listeners that ask AppManager get the new
  // one.
  app->SetArea(area);
  ShowSelected(area);
  eventOnAreaChanged.Invoke(area);
}

void BotoneraAreaController::ClickBtnOrtografia() { Choose(Tavol_Content::Area::ORTOGRAFIA); }
void BotoneraAreaController::clickBtnGramatica() { Choose(Tavol_Content::Area::GRAMATICA); }

// --- Course buttons ---

void BtnCursoController::ShowSelected(bool selected) {
  auto* image = gameObject().GetComponent<engine::Image>();
  auto* art = Tavol_Utils::InterfaceArt::Of(world());
  if (image != nullptr && art != nullptr) art->Apply(*image, selected ? sprBtnSelected : sprBtnUnselected);
  for (auto* text : gameObject().GetComponentsInChildren<engine::Text>(true)) {
    text->color = selected ? engine::Color::White() : engine::Color{0.25f, 0.32f, 0.45f, 1};
  }
}

// Lights the button of the course held by AppManager and remembers it, so that the first click
// knows which one to put out. Without an AppManager none is lit.
void BotoneraCursosController::Start() {
  const auto* app = Tavol_Utils::AppManager::Instance();
  for (const auto& ref : listBtnControllers) {
    BtnCursoController* button = ref.get();
    if (button == nullptr) continue;
    const bool selected = app != nullptr && button->curso == app->Curso();
    button->ShowSelected(selected);
    if (selected) btnCursoControllerSelected = button;
  }
}

void BotoneraCursosController::ClickBtnCurso(BtnCursoController& button) {
  if (btnCursoControllerSelected.get() == &button) return;
  Click();
  if (auto* app = Tavol_Utils::AppManager::Instance()) app->SetCurso(button.curso);
  // Uses the remembered button, so it has to run before btnCursoControllerSelected is replaced
  // below.
  if (BtnCursoController* previous = btnCursoControllerSelected.get()) previous->ShowSelected(false);
  button.ShowSelected(true);
  btnCursoControllerSelected = &button;
}

}  // namespace Tavol_SlotSelection
