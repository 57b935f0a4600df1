/*
 * Runs the costume screen: loads the texts and the player's items, dresses the avatar as buttons
 * are tapped and stores the outcome on leaving. StartScreen waits for one load after another
 * behind the spinner, then shows the starting category. Taps change the avatar at once and raise
 * costumesUpdated; Save combines that flag with those of the name and left-handed controllers to
 * decide whether to write. Both exits share the blocked flag and call Save before asking for the
 * next scene.
 */
#include "app/players/CostumesSelection_SC.h"

#include <exception>

#include "app/content/AssetsManager.h"
#include "app/content/ContentDefinitions.h"
#include "app/core/DataBetweenScenes.h"
#include "app/core/SceneLoadManager.h"
#include "app/core/SpinnerController.h"
#include "app/players/UserAvatarController.h"
#include "app/players/UserManager.h"
#include "app/storage/StorageManager.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace Tavol_CostumeSelection {

using Tavol_User::UserManager;

void CostumesSelection_SC::Awake() {
  // The prize panel hands the item just won over on a surviving object; it is used once.
  if (Tavol_Utils::DataBetweenScenes* carrier = Tavol_Utils::DataBetweenScenes::Find(world())) {
    // Taken before the carrier is destroyed, because StartScreen needs the item later for the
    // starting category and the highlight.
    avatarItemRecentlyAdded = carrier->avatarItemRecentlyAdded;
    Tavol_Utils::DataBetweenScenes::DestroyIfExists(world());
  }
}

void CostumesSelection_SC::Start() { StartTask(StartScreen()); }

engine::AssetCatalogue* CostumesSelection_SC::Catalogue() const {
  return catalogue != nullptr ? catalogue : UserManager::CurrentCatalogue();
}

// Missing controllers, catalogue, storage or user are skipped rather than treated as fatal, so the
// screen still opens, if need be with an empty list. Controllers are looked up through their weak
// references after the waits, since they may have been destroyed meanwhile.
engine::Task CostumesSelection_SC::StartScreen() {
  if (Tavol_UI::SpinnerController* spinner = spinnerController.get()) {
    spinner->Show(Tavol_UI::SpinnerController::SpinnerMode::WHITE_OPAQUE);
  }
  engine::AssetCatalogue* source = Catalogue();

  // The screen's own texts, handed to the controllers that show them.
  if (!translations && source != nullptr) {
    // The callback holds a weak reference, so texts that arrive after the screen is gone are
    // dropped instead of written into a dead object.
    engine::WeakRef<CostumesSelection_SC> self(this);
    // Named before awaiting: the compiler must not own temporaries across the suspension.
    std::function<void(Tavol_Utils::TranslationsHandle)> take = [self](Tavol_Utils::TranslationsHandle set) {
      if (CostumesSelection_SC* screen = self.get()) screen->translations = std::move(set);
    };
    engine::Task load = Tavol_Utils::LoadScreenTranslations(source, kTranslationsKey, std::move(take));
    co_await load;
  }
  if (NameController* names = nameController.get()) {
    names->translations = translations;
    names->ShowTexts();
  }
  if (BtnLeftHandedController* lefty = leftHandedController.get()) {
    lefty->translations = translations;
    lefty->ShowTexts();
  }
  if (BtnPlayersController* players = playersController.get()) {
    players->translations = translations;
    players->ShowTexts();
  }

  // The items the player owns, newest first.
  std::vector<std::string> ids;
  const UserManager* users = UserManager::Instance();
  if (auto* storage = Tavol_Storage::StorageManager::Instance(); storage != nullptr && users != nullptr) {
    // A failed read is caught here so that ids stays empty and the coroutine still gets as far as
    // hiding the spinner.
    try {
      ids = storage->GetAllCostumesIdsAvailablesForUser(users->Info.Id);
    } catch (const std::exception& error) {
      engine::Log::Error(std::string("[CostumesSelection_SC] ERROR: No se han podido leer los disfraces: ") +
                         error.what());
    }
  }
  std::vector<ItemHandle> items;
  if (!ids.empty() && source != nullptr) {
    engine::AsyncOperationHandle load = source->LoadAssetsAsync(ids);
    // Registered before the wait, so OnDisable can release the load even when the screen closes
    // while it is still running.
    listAssetsLoaded.push_back(Tavol_User::RegisterLoad(load));
    co_await engine::WaitFor(load);
    // A failed load is logged without stopping; the list is filled with whatever definitions the
    // load yields.
    if (!load.Succeeded()) {
      engine::Log::Error(
          "[CostumesSelection_SC] ERROR: No se han podido cargar todos los disfraces del jugador.");
    }
    items = Tavol_Content::DefinitionsOf<Tavol_Content::AvatarItem_SO>(load);
  }

  if (ScrollController* scroll = scrollController.get()) {
    // No callback is passed because awaiting the task already tells when the buttons are done.
    engine::Task fill = scroll->InitWithAvatarsInfo(std::move(items), {});
    co_await fill;
  }
  // A won item of part Gafas opens ACCESORIES, for example; with no won item the screen opens on
  // BODY.
  const CostumeParts category =
      avatarItemRecentlyAdded ? StartingCategoryForAvatarPart(avatarItemRecentlyAdded->categoriaAvatarItem)
                              : CostumeParts::BODY;
  InitWithCategory(category);
  if (Tavol_UI::SpinnerController* spinner = spinnerController.get()) spinner->Hide();
  ready_ = true;
}

// The list is shown here directly as well as selecting the tab, so it does not depend on the tab
// raising its change event. The highlight comes last, once the category is showing.
void CostumesSelection_SC::InitWithCategory(CostumeParts category) {
  if (CostumeCategoriesController* tabs = categoriesController.get()) tabs->SelectCategory(category);
  if (ScrollController* scroll = scrollController.get()) {
    scroll->ShowWithCostumePart(category);
    if (avatarItemRecentlyAdded) scroll->HighlightButton(avatarItemRecentlyAdded);
  }
}

// The flag goes up even if the same item is put on again, so Save will write on leaving.
void CostumesSelection_SC::OnBtnCostumeClicked(const ItemHandle& item) {
  costumesUpdated = true;
  if (Tavol_User::UserAvatarController* avatar = avatarController.get()) avatar->SetAvatarPart(item, true);
}

void CostumesSelection_SC::OnCategoryChanged(CostumeParts category) {
  if (ScrollController* scroll = scrollController.get()) scroll->ShowWithCostumePart(category);
}

// For ACCESORIES this takes off beard, glasses and hat parts in one tap, as listed by
// PartsTakenOffByNone.
void CostumesSelection_SC::OnBtnNoneClicked(CostumeParts category) {
  costumesUpdated = true;
  Tavol_User::UserAvatarController* avatar = avatarController.get();
  if (avatar == nullptr) return;
  for (Tavol_Content::AvatarPart part : PartsTakenOffByNone(category)) avatar->DisableAvatarPart(part);
}

// Setting blocked before saving makes a second tap during the 0.3 second delay do nothing, on this
// button or the players button. The result of Save is ignored: a failed write is logged and the
// screen is left anyway.
void CostumesSelection_SC::ClickBackButton() {
  if (blocked) return;
  blocked = true;
  Save();
  auto* loader = Tavol_Utils::SceneLoadManager::Instance();
  if (loader != nullptr && !loader->backScene.empty()) {
    loader->GoToBackScene(kDelayBeforeLeaving);
  } else {
    // Reached without a remembered screen: the way back is the home screen.
    Tavol_Utils::GoToScene(world(), kDefaultBackScene, kDelayBeforeLeaving, "", true);
  }
}

void CostumesSelection_SC::ClickPlayersButton() {
  if (blocked) return;
  blocked = true;
  Save();
  Tavol_Utils::GoToScene(world(), "PlayerSelection", kDelayBeforeLeaving, "", false);
}

// False means either that nothing had changed or that the write was not possible. When one thing
// has changed the whole record is written, so the unchanged values have to be gathered too.
bool CostumesSelection_SC::Save() {
  NameController* names = nameController.get();
  BtnLeftHandedController* lefty = leftHandedController.get();
  const bool nameUpdated = names != nullptr && names->nameUpdated;
  const bool leftHandedUpdated = lefty != nullptr && lefty->updated;
  if (!nameUpdated && !leftHandedUpdated && !costumesUpdated) return false;
  UserManager* users = UserManager::Instance();
  Tavol_Storage::StorageManager* storage = Tavol_Storage::StorageManager::Instance();
  if (users == nullptr || storage == nullptr) return false;

  // Without a name controller the stored name and surname are written back unchanged.
  std::string name = names != nullptr ? names->GetName() : users->Info.Name;
  const std::string surname = names != nullptr ? names->GetSurname() : users->Info.Surname;
  // A field left blank while it still had the focus keeps the stored name.
  if (NameRules::Trimmed(name).empty()) name = users->Info.Name;
  const bool leftHanded = lefty != nullptr ? lefty->activated : users->Info.LeftHanded;
  Tavol_User::UserAvatarController* avatar = avatarController.get();
  const std::vector<std::string> ids =
      avatar != nullptr ? avatar->GetCurrentCostumeItemsIds() : std::vector<std::string>{};
  auto worn = avatar != nullptr ? avatar->GetCurrentCostumeItemsInfo() : users->Info.ListCostumeItemsInfo;
  try {
    // Storage comes first: if it throws, the function returns before touching the user in memory,
    // which then still matches the last stored record.
    storage->SaveUserInfo(users->Info.Id, name, surname, leftHanded, ids);
  } catch (const std::exception& error) {
    engine::Log::Error(std::string("[CostumesSelection_SC] ERROR: No se ha podido guardar el jugador: ") +
                       error.what());
    return false;
  }
  if (UserManager* current = UserManager::Instance()) {
    current->UpdateCurrentUserInfo(name, surname, leftHanded, std::move(worn));
  }
  return true;
}

void CostumesSelection_SC::OnDisable() {
  if (Tavol_Assets::AssetsManager* assets = Tavol_Assets::AssetsManager::Instance()) {
    assets->ReleaseAssets(listAssetsLoaded);
  }
  // Cleared so that disabling the screen a second time does not release the same loads again.
  listAssetsLoaded.clear();
}

}  // namespace Tavol_CostumeSelection
