/*
 * Runs the pieces of the costume screen: item buttons in a scroll list, category tabs, and the
 * name, left-handed and players controls. ScrollController builds the buttons one after another,
 * waiting for each icon, and files them by category; a tab reports its category through an event,
 * and ShowWithCostumePart switches which buttons are active. Clicks travel outwards through events
 * and callbacks. Nothing here stores the player's edits: they stay in the controls, with flags
 * telling that they were touched.
 */
#include "app/players/CostumeControllers.h"

#include <algorithm>

#include "app/content/AssetsManager.h"
#include "app/core/AppManager.h"
#include "app/core/InterfaceArt.h"
#include "app/core/UI_Effects.h"
#include "app/players/UserManager.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/InputField.h"
#include "engine/widgets/ScrollRect.h"
#include "engine/widgets/Text.h"

namespace Tavol_CostumeSelection {

using Tavol_Language::LocalizedTextsDefinitions;
using Tavol_Utils::TranslatedText;

namespace {

Tavol_UI::UI_Effects& EffectsOn(engine::GameObject& object) {
  if (auto* effects = object.GetComponent<Tavol_UI::UI_Effects>()) return *effects;
  return object.AddComponent<Tavol_UI::UI_Effects>();
}

bool ConnectedToSchool() {
  const Tavol_Utils::AppManager* app = Tavol_Utils::AppManager::Instance();
  return app != nullptr && app->ConnectionType == Tavol_Utils::AppConnectionType::CONNECTED_TO_SCHOOL;
}

// The list is emptied at the end, so releasing the same button again does nothing.
void ReleaseLoads(std::vector<Tavol_Assets::AssetInfo>& loads) {
  if (Tavol_Assets::AssetsManager* assets = Tavol_Assets::AssetsManager::Instance()) {
    assets->ReleaseAssets(loads);
  } else {
    for (Tavol_Assets::AssetInfo& load : loads) load.Release();
  }
  loads.clear();
}

}  // namespace

// ---- ButtonOnScrollFix ----

void ButtonOnScrollFix::OnBeginDrag(engine::PointerEventData& data) {
  // The drag reaches the button under the pointer, so these three handlers pass it on and the list
  // still scrolls when dragged from there.
  if (engine::ScrollRect* scroll = MainScroll.get()) scroll->OnBeginDrag(data);
}
void ButtonOnScrollFix::OnDrag(engine::PointerEventData& data) {
  if (engine::ScrollRect* scroll = MainScroll.get()) scroll->OnDrag(data);
}
void ButtonOnScrollFix::OnEndDrag(engine::PointerEventData& data) {
  if (engine::ScrollRect* scroll = MainScroll.get()) scroll->OnEndDrag(data);
}

// ---- BtnCostumeController ----

void BtnCostumeController::Awake() { button = gameObject().GetComponent<engine::Button>(); }

// Clears both flags; for a non-null item LoadIcon ends by setting one of them, and
// InitWithAvatarsInfo waits for that.
void BtnCostumeController::SetWithAvatarInfo(const ItemHandle& item) {
  avatarItemInfo = item;
  loaded = false;
  failed = false;
  StartTask(LoadIcon());
}

engine::Task BtnCostumeController::LoadIcon() {
  // A copy, so the task stays with the item it began with if avatarItemInfo is set again during
  // the wait.
  const ItemHandle item = avatarItemInfo;
  if (!item) co_return;
  const engine::AssetReference& reference = item->assetReferenceForButton;
  engine::AssetCatalogue* source =
      catalogue != nullptr ? catalogue : Tavol_User::UserManager::CurrentCatalogue();
  engine::AsyncOperationHandle load;
  if (reference.IsValid()) {
    // Already loaded through the reference (an earlier screen): registered once more, with its own count.
    load = reference.OperationHandle();
    load.Acquire();
  } else if (source != nullptr && reference.RuntimeKeyIsValid()) {
    load = reference.LoadAssetAsync(*source);
  }
  // Invalid when the item has no usable reference or there is no catalogue to load from; the
  // button then ends as failed.
  if (load.IsValid()) {
    listAssetsLoaded.push_back(Tavol_User::RegisterLoad(load));
    co_await engine::WaitFor(load);
  }
  if (load.IsValid() && load.Succeeded() && load.Result() != nullptr && load.Result()->sprite) {
    if (engine::Image* icon = imgIcon.get()) icon->SetSprite(load.Result()->sprite);
    loaded = true;
  } else {
    engine::Log::Error(
        "[BtnCostume] ERROR: No se ha podido cargar la imagen para el icono del boton de distraz");
    failed = true;
  }
}

void BtnCostumeController::HighlightButton() { EffectsOn(gameObject()).StartPulse(0.5f, 1.05f); }

// Looks the component up without adding one, so asking does not change the button.
bool BtnCostumeController::IsPulsing() const {
  const auto* effects = gameObject().GetComponent<Tavol_UI::UI_Effects>();
  return effects != nullptr && effects->IsPulsing();
}

void BtnCostumeController::StopPulse() {
  if (auto* effects = gameObject().GetComponent<Tavol_UI::UI_Effects>(); effects && effects->IsPulsing()) {
    effects->StopPulse();
  }
}

// A click that arrives during a drag is ignored. The pulse stops after the listeners have run, so
// one started by them ends too.
void BtnCostumeController::Click() {
  if (dragging) return;
  onClicked.Invoke(avatarItemInfo);
  StopPulse();
}

void BtnCostumeController::ReleaseAssets() { ReleaseLoads(listAssetsLoaded); }

// The button is not interactable for the length of the drag, and Click also checks the flag, so
// scrolling the list does not pick an item.
void BtnCostumeController::OnBeginDrag(engine::PointerEventData& data) {
  dragging = true;
  if (engine::Button* own = button.get()) own->SetInteractable(false);
  if (engine::ScrollRect* list = scroll.get()) list->OnBeginDrag(data);
}

void BtnCostumeController::OnDrag(engine::PointerEventData& data) {
  if (engine::ScrollRect* list = scroll.get()) list->OnDrag(data);
}

void BtnCostumeController::OnEndDrag(engine::PointerEventData& data) {
  if (engine::ScrollRect* list = scroll.get()) list->OnEndDrag(data);
  dragging = false;
  if (engine::Button* own = button.get()) own->SetInteractable(true);
}

// ---- ScrollController ----

engine::Task ScrollController::InitWithAvatarsInfo(std::vector<ItemHandle> listAvatarInfo,
                                                   std::function<void()> allButtonsLoaded) {
  // One button at a time: the next clone is made once the last one's icon has settled, so the
  // buttons keep the order of the list. The list is taken by value because the loop goes on after
  // the caller has moved on.
  numButtonsToLoad = static_cast<int>(listAvatarInfo.size());
  numButtonsLoaded = 0;
  dictCostumeButtonsByCategory.clear();
  buttonsWithoutCategory.clear();
  for (CostumeParts category : kCostumePartsInListOrder) dictCostumeButtonsByCategory[category] = {};
  // Weak, because the listener stored in a button may run after this controller has gone.
  engine::WeakRef<ScrollController> self(this);
  for (const ItemHandle& item : listAvatarInfo) {
    if (!item || !btnCostumeToInstantiate) {
      // Skipped items count as loaded too. With 5 items, one null and one whose icon fails, the
      // counter still reaches 5 and allButtonsLoaded runs, with 3 buttons kept.
      ++numButtonsLoaded;
      continue;
    }
    engine::GameObject& clone = world().Instantiate(btnCostumeToInstantiate, content.get());
    clone.rect().localScale = {1, 1, 1};
    clone.rect().rotation = 0;
    clone.SetName(item->id);  // the item's id names its button (scripts tap it by name)
    clone.SetActive(true);
    auto* button = clone.GetComponent<BtnCostumeController>();
    if (button == nullptr) {
      world().Destroy(clone);
      ++numButtonsLoaded;
      continue;
    }
    // scroll and catalogue are set before SetWithAvatarInfo, since the task it starts reads
    // catalogue to find the icon.
    button->scroll = scrollRect;
    button->catalogue = catalogue;
    button->onClicked.AddListener([self](const ItemHandle& clicked) {
      if (ScrollController* owner = self.get(); owner != nullptr && owner->onItemClicked) {
        owner->onItemClicked(clicked);
      }
    });
    button->SetWithAvatarInfo(item);
    const engine::WeakRef<BtnCostumeController> ref(button);
    // A destroyed button counts as settled, otherwise the wait would never end.
    std::function<bool()> settled = [ref] {
      const BtnCostumeController* b = ref.get();
      return b == nullptr || b->loaded || b->failed;
    };
    co_await engine::WaitUntil(settled);
    BtnCostumeController* done = ref.get();
    if (done == nullptr || done->failed) {
      // Left out of the list: a button without its picture would be a blank square.
      if (done != nullptr) {
        engine::Log::Warning("ATENCION: El elemento de disfraz " + item->id +
                             " no se muestra: no tiene icono.");
        // Released here because the button is not in the lists that OnDisable goes through.
        done->ReleaseAssets();
        world().Destroy(done->gameObject());
      }
    } else {
      const std::optional<CostumeParts> category = CategoryForAvatarPart(item->categoriaAvatarItem);
      if (category) {
        dictCostumeButtonsByCategory[*category].push_back(ref);
      } else {
        // Not shown under a tab, but kept here so that OnDisable can release its loads.
        buttonsWithoutCategory.push_back(ref);
      }
      // Uses the category showing now, which may have changed during the wait. Before the first
      // ShowWithCostumePart, a button is hidden once its icon has loaded.
      const bool visible = category && showingItems && *category == currentCategoryShowing;
      done->gameObject().SetActive(visible);
    }
    ++numButtonsLoaded;
  }
  // An empty list gives 0 >= 0, so the callback runs then as well.
  if (numButtonsLoaded >= numButtonsToLoad && allButtonsLoaded) allButtonsLoaded();
}

// Buttons destroyed since are left out, and a category with no entry gives an empty result. The
// pointers are for immediate use: do not keep them across a wait.
std::vector<BtnCostumeController*> ScrollController::ButtonsOf(CostumeParts category) const {
  std::vector<BtnCostumeController*> buttons;
  const auto found = dictCostumeButtonsByCategory.find(category);
  if (found == dictCostumeButtonsByCategory.end()) return buttons;
  for (const auto& ref : found->second) {
    if (BtnCostumeController* button = ref.get()) buttons.push_back(button);
  }
  return buttons;
}

void ScrollController::SetCategoryActive(CostumeParts category, bool active) {
  for (BtnCostumeController* button : ButtonsOf(category)) button->gameObject().SetActive(active);
}

void ScrollController::ShowWithCostumePart(CostumeParts costumePart) {
  // Choosing the category already shown changes nothing, not even the scroll position. The
  // showingItems test lets the first call through when its category equals the initial one.
  if (costumePart == currentCategoryShowing && showingItems) return;
  if (showingItems) SetCategoryActive(currentCategoryShowing, false);
  currentCategoryShowing = costumePart;
  SetCategoryActive(costumePart, true);
  showingItems = true;
  if (engine::GameObject* none = btnNone.get()) none->SetActive(CategoryHasNoneButton(costumePart));
  // Back to the start, as the offset left by the former category means nothing for this one.
  if (engine::GameObject* list = content.get()) list->rect().anchoredPosition.y = 0;
}

void ScrollController::ClickButtonNone() { onBtnNoneClicked.Invoke(currentCategoryShowing); }

// Searches the category on screen, so call ShowWithCostumePart first when the item belongs to
// another one; otherwise nothing pulses.
void ScrollController::HighlightButton(const ItemHandle& item) {
  if (!item) return;
  for (BtnCostumeController* button : ButtonsOf(currentCategoryShowing)) {
    // The same item: the definition the prize panel showed may be another load of the same asset.
    if (button->avatarItemInfo && button->avatarItemInfo->id == item->id) {
      button->HighlightButton();
      return;
    }
  }
}

// Releases the icons but keeps the buttons and their entries in the lists.
void ScrollController::OnDisable() {
  for (auto& [category, buttons] : dictCostumeButtonsByCategory) {
    for (auto& ref : buttons) {
      if (BtnCostumeController* button = ref.get()) button->ReleaseAssets();
    }
  }
  for (auto& ref : buttonsWithoutCategory) {
    if (BtnCostumeController* button = ref.get()) button->ReleaseAssets();
  }
}

// ---- BtnCostumePartSelection ----

void BtnCostumePartSelection::Click() {
  if (currentlySelected) return;
  // The tab marks itself before the event goes out, because OnButtonCategoryClicked takes the mark
  // off the former tab but does not put one on the new tab.
  Select();
  OnBtnCostumePartClicked.Invoke(*this);
}

void BtnCostumePartSelection::Select() {
  SetBackground(sprSelected);
  currentlySelected = true;
}

void BtnCostumePartSelection::UnSelect() {
  SetBackground(sprUnSelected);
  currentlySelected = false;
}

void BtnCostumePartSelection::SetBackground(const std::string& key) {
  backgroundKey_ = key;
  if (engine::Image* image = imgBackground.get(); image != nullptr && !key.empty()) {
    if (auto* art = Tavol_Utils::InterfaceArt::Of(world())) art->Apply(*image, key);
  }
}

// ---- CostumeCategoriesController ----

void CostumeCategoriesController::OnButtonCategoryClicked(BtnCostumePartSelection& tab) {
  BtnCostumePartSelection* current = currentSelectedButtonController.get();
  if (current != nullptr && current != &tab) current->UnSelect();
  currentSelectedButtonController = &tab;
  onCategoryChanged.Invoke(tab.costumePart);
}

// Chooses a tab from code: onCategoryChanged is not invoked, so the caller has to switch the list
// itself. The first tab of the category is taken; if there is none, the present tab keeps its
// mark.
void CostumeCategoriesController::SelectCategory(CostumeParts category) {
  BtnCostumePartSelection* found = nullptr;
  for (const auto& ref : listButtonsControllers) {
    if (BtnCostumePartSelection* tab = ref.get(); tab != nullptr && tab->costumePart == category) {
      found = tab;
      break;
    }
  }
  if (found == nullptr) return;
  found->Select();
  // The tab that was current loses its mark, unless it is the one just selected.
  BtnCostumePartSelection* current = currentSelectedButtonController.get();
  if (current != nullptr && current != found) current->UnSelect();
  currentSelectedButtonController = found;
}

// ---- NameController ----

void NameController::Start() {
  const Tavol_User::UserManager* users = Tavol_User::UserManager::Instance();
  engine::InputField* name = inputName.get();
  engine::InputField* surname = inputSurname.get();
  if (ConnectedToSchool()) {
    // A school student cannot rename.
    if (name != nullptr) name->SetInteractable(false);
    if (surname != nullptr) surname->SetInteractable(false);
  }
  if (users != nullptr) {
    // Filled in without notifying, so that showing the stored name does not pass for an edit.
    if (name != nullptr) name->SetTextWithoutNotify(users->Info.Name);
    if (surname != nullptr) surname->SetTextWithoutNotify(users->Info.Surname);
  }
  ShowTexts();
}

void NameController::ShowTexts() {
  if (engine::Text* label = lblInputNamePlaceholder.get()) {
    label->SetText(TranslatedText(translations, LocalizedTextsDefinitions::COSTUMES_NOMBRE) + "...");
  }
  if (engine::Text* label = lblInputSurnamePlaceholder.get()) {
    label->SetText(TranslatedText(translations, LocalizedTextsDefinitions::COSTUMES_APELLIDOS) + "...");
  }
}

// The flags are raised but not lowered, so two fields can share them: a valid name does not wipe
// out a refusal in the surname. The field is written just when the text changes, and without
// notifying, so the correction does not count as another edit.
void NameController::Clean(engine::InputField& field, std::size_t limit, bool& refused, bool& cut) {
  const NameRules::Cleaned cleaned = NameRules::Clean(field.text(), limit);
  refused = refused || cleaned.refusedCharacters;
  cut = cut || cleaned.cut;
  const std::string text = NameRules::Trimmed(cleaned.text);
  if (text != field.text()) field.SetTextWithoutNotify(text);
}

void NameController::OnInputFinished() {
  nameUpdated = true;
  bool refused = false;
  bool cut = false;
  if (engine::InputField* surname = inputSurname.get()) {
    Clean(*surname, NameRules::kMaxSurnameLength, refused, cut);
  }
  bool emptyName = false;
  if (engine::InputField* name = inputName.get()) {
    Clean(*name, NameRules::kMaxNameLength, refused, cut);
    if (NameRules::Trimmed(name->text()).empty()) {
      emptyName = true;
      if (const Tavol_User::UserManager* users = Tavol_User::UserManager::Instance()) {
        // A blank name is not accepted: the stored one comes back, when there is a UserManager to
        // ask.
        name->SetTextWithoutNotify(users->Info.Name);
      }
    }
  }
  // One notice at a time, the empty name first: a blank name plus refused characters in the
  // surname shows the request for a name. With neither, the empty text clears an earlier notice.
  if (emptyName) {
    ShowNotice(TranslatedText(translations, LocalizedTextsDefinitions::COSTUMES_ESCRIBE_TU_NOMBRE));
  } else if (refused) {
    ShowNotice(TranslatedText(translations, LocalizedTextsDefinitions::COSTUMES_SOLO_LETRAS));
  } else {
    ShowNotice({});
  }
}

void NameController::ShowNotice(std::string text) {
  notice_ = std::move(text);
  if (engine::Text* label = lblNotice.get()) {
    label->SetText(notice_);
    label->gameObject().SetActive(!notice_.empty());
  }
}

std::string NameController::GetName() const {
  const engine::InputField* field = inputName.get();
  return field != nullptr ? field->text() : std::string();
}

std::string NameController::GetSurname() const {
  const engine::InputField* field = inputSurname.get();
  return field != nullptr ? field->text() : std::string();
}

// ---- BtnLeftHandedController ----

void BtnLeftHandedController::Start() {
  ShowTexts();
  const Tavol_User::UserManager* users = Tavol_User::UserManager::Instance();
  if (users != nullptr && users->Info.LeftHanded) {
    // Goes through Activate and not Click, so showing the stored choice does not set updated.
    Activate();
  } else {
    SetCheck(sprCheckOff);
  }
}

void BtnLeftHandedController::ShowTexts() {
  if (engine::Text* label = lblButton.get()) {
    label->SetText(TranslatedText(translations, LocalizedTextsDefinitions::COSTUMES_SOY_ZURDO));
  }
}

// The updated flag records that the button was used, not that the value differs: two clicks return
// to the stored choice and still leave it true.
void BtnLeftHandedController::Click() {
  updated = true;
  if (activated) {
    Deactivate();
  } else {
    Activate();
  }
}

void BtnLeftHandedController::Activate() {
  activated = true;
  SetCheck(sprCheckOn);
}

void BtnLeftHandedController::Deactivate() {
  activated = false;
  SetCheck(sprCheckOff);
}

// The key is stored before the checks, so checkKey_ holds the wanted picture even with no image or
// art.
void BtnLeftHandedController::SetCheck(const std::string& key) {
  checkKey_ = key;
  engine::Image* image = imgCheck.get();
  auto* art = Tavol_Utils::InterfaceArt::Of(world());
  if (image != nullptr && art != nullptr && !key.empty()) art->Apply(*image, key);
}

// ---- BtnPlayersController ----

void BtnPlayersController::Start() {
  // A school student has a single player.
  if (ConnectedToSchool()) gameObject().SetActive(false);
  ShowTexts();
}

void BtnPlayersController::ShowTexts() {
  if (engine::Text* label = lblButton.get()) {
    label->SetText(TranslatedText(translations, LocalizedTextsDefinitions::COSTUMES_JUGADORES));
  }
}

// The eyes shift to (6, -6) while the button is held and return to a fixed (0, 0), not to a
// remembered place, so the container has to rest at (0, 0) in the template.
void BtnPlayersController::OnPointerDown() {
  if (engine::GameObject* eyes = rtEyesContainer.get()) eyes->rect().anchoredPosition = {6, -6};
}

void BtnPlayersController::OnPointerUp() {
  if (engine::GameObject* eyes = rtEyesContainer.get()) eyes->rect().anchoredPosition = {0, 0};
}

}  // namespace Tavol_CostumeSelection
