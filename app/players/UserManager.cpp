/*
 * Keeps the selected player in memory in step with the database. InitFromStorage is the shared
 * path: it runs at start and on each storage change, reads the record into Info, requests the worn
 * items' definitions from the catalogue, and raises onUserInfoChanged once that request is
 * settled. Requests are numbered through loadGeneration_, so a task that was overtaken while
 * waiting ends without calling back. Items that did not load are replaced through the stored parts
 * and the default players' data. Edits from the costume screen skip the loading and go straight to
 * Info and the event.
 */
#include "app/players/UserManager.h"

#include <algorithm>
#include <exception>
#include <set>
#include <utility>

#include "app/content/AssetsManager.h"
#include "app/content/AvatarItem_SO.h"
#include "app/content/ContentDefinitions.h"
#include "app/storage/StorageManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace Tavol_User {
namespace {

std::string JoinIds(const std::vector<std::string>& ids) {
  std::string text;
  for (const std::string& id : ids) {
    if (!text.empty()) text += ", ";
    text += id;
  }
  return text;
}

// Gives 0 when there is no storage manager or the read throws, so Info.Id always gets a value.
int SelectedIdWithoutRecord() {
  Tavol_Storage::StorageManager* storage = Tavol_Storage::StorageManager::Instance();
  if (storage == nullptr) return 0;
  try {
    return storage->GetIdForCurrentUser();
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

Tavol_Assets::AssetInfo RegisterLoad(const engine::AsyncOperationHandle& handle) {
  if (Tavol_Assets::AssetsManager* assets = Tavol_Assets::AssetsManager::Instance()) {
    return assets->AddAsset(handle, true);
  }
  return Tavol_Assets::AssetInfo(handle, true);
}

engine::AssetCatalogue* UserManager::FindCatalogue() {
  // The asset manager owns the catalogue and has taught it the content definitions.
  const Tavol_Assets::AssetsManager* assets = Tavol_Assets::AssetsManager::Instance();
  return assets != nullptr ? assets->Catalogue() : nullptr;
}

engine::AssetCatalogue* UserManager::CurrentCatalogue() {
  const UserManager* users = Instance();
  return users != nullptr ? users->Catalogue() : FindCatalogue();
}

// Looked up on every call rather than kept, so setting `catalogue` or starting the asset manager
// later takes effect on the next load.
engine::AssetCatalogue* UserManager::Catalogue() const {
  return catalogue != nullptr ? catalogue : FindCatalogue();
}

void UserManager::Awake() { RegisterInstance(); }

void UserManager::OnEnable() {
  // The storage manager has to be running by the time this is enabled; otherwise no connection is
  // made here and its changes go unheard.
  if (Tavol_Storage::StorageManager* storage = Tavol_Storage::StorageManager::Instance()) {
    storageConnection_ = storage->eventOnUserDataChangedAtBBDD.Connect([this] { OnUserDataUpdated(); });
  }
}

void UserManager::OnDisable() { storageConnection_.Disconnect(); }

void UserManager::Start() {
  InitFromStorage();
  // Runs beside the player load, and readiness does not wait for it, so views can find
  // facialAnimationsData still null.
  StartTask(LoadFacialAnimations());
}

engine::Task UserManager::LoadFacialAnimations() {
  engine::AssetCatalogue* source = Catalogue();
  if (source == nullptr) co_return;
  // The manifest is read only after the catalogue has left the Opening state. An opening that
  // fails also ends this wait, hence the null check on the manifest afterwards.
  std::function<bool()> opened = [source] {
    return source->state() != engine::AssetCatalogue::State::Opening;
  };
  co_await engine::WaitUntil(opened);
  const engine::AssetManifest* manifest = source->manifest();
  if (manifest == nullptr) co_return;
  std::string key;
  for (const engine::AssetEntry& entry : manifest->entries()) {
    // The data set is found by its type, not by a fixed key; the first entry of that type wins.
    if (entry.type == "FacialAnimationsData_SO") {
      key = entry.key;
      break;
    }
  }
  if (key.empty()) {
    engine::Log::Warning("ATENCION: El catálogo no tiene caras animadas (FacialAnimationsData_SO).");
    co_return;
  }
  engine::AsyncOperationHandle load = source->LoadAssetAsync(key);
  co_await engine::WaitFor(load);
  listAssetsLoaded.push_back(RegisterLoad(load));
  facialAnimationsData = Tavol_Content::DefinitionOf<FacialAnimationsData_SO>(load);
}

void UserManager::InitFromStorage() {
  std::optional<Tavol_Storage::RecordUser> record;
  if (Tavol_Storage::StorageManager* storage = Tavol_Storage::StorageManager::Instance()) {
    // A read that throws leaves `record` empty, so it continues on the same path as a player
    // without a record.
    try {
      record = storage->GetCurrentUserInfo();
    } catch (const std::exception& error) {
      engine::Log::Error(std::string("[UserManager] ERROR: No se ha podido leer el jugador seleccionado: ") +
                         error.what());
    }
  } else {
    engine::Log::Error("[UserManager] ERROR: No hay StorageManager para leer el jugador seleccionado.");
  }
  // Starting from a blank UserInfo keeps fields of the previous player from surviving when there
  // is no record.
  Info = UserInfo{};
  std::vector<std::string> wornIds;
  if (record) {
    Info.Id = record->id;
    Info.IdAtServer = record->idUserAtServer;
    Info.Name = record->name;
    Info.Surname = record->surname;
    Info.LeftHanded = record->leftHanded;
    Info.ConnectedToSchool = record->connectedToSchool;
    wornIds = record->listCostumeItemsEquipped;
  } else {
    // The selected player's row is read through the worn items, so a player who wears nothing (or a
    // database without a selection) gives no record: keep the selected id when there is one, so the
    // robot and the saves still go to that player, and go on without name and items.
    Info.Id = SelectedIdWithoutRecord();
    engine::Log::Warning("ATENCION: No se ha podido leer el jugador seleccionado; se sigue con el jugador " +
                         std::to_string(Info.Id) + " sin datos.");
  }
  // Ready is set before the event, so listeners that check the flag already find it set. A request
  // overtaken by a newer one never gets here; the newer one reports instead.
  LoadCostumeItems(wornIds, [this](bool loaded) {
    if (loaded) {
      SetLoaded();
      onUserInfoChanged.Invoke(Info);
    }
  });
}

void UserManager::LoadCostumeItems(const std::vector<std::string>& listCostumeItemsId,
                                   std::function<void(bool)> callback) {
  // Counted before the empty check, so a request without items also cancels a running one. With
  // request 4 loading, a player who wears nothing makes the number 5; task 4 then sees 4 != 5 and
  // leaves Info alone.
  const std::uint64_t generation = ++loadGeneration_;
  if (listCostumeItemsId.empty() || Catalogue() == nullptr) {
    if (!listCostumeItemsId.empty()) {
      engine::Log::Error("[UserManager] ERROR: No hay catálogo para cargar los elementos del avatar: " +
                         JoinIds(listCostumeItemsId));
    }
    Info.ListCostumeItemsInfo.clear();
    if (callback) callback(true);
    return;
  }
  StartTask(LoadCostumeItemsTask(listCostumeItemsId, generation, std::move(callback)));
}

// The ids and the callback are taken by value because the coroutine outlives the caller's
// arguments once it suspends.
engine::Task UserManager::LoadCostumeItemsTask(std::vector<std::string> ids, std::uint64_t generation,
                                               std::function<void(bool)> callback) {
  engine::AsyncOperationHandle load = Catalogue()->LoadAssetsAsync(ids);
  // One deadline covers both loads. Starting at 12.0 it is 22.0; if the first load answers at
  // 19.0, the default items have 3 seconds left.
  const double deadline = world().clock().time() + kCostumeItemsLoadTimeout;
  engine::World* owner = &world();
  std::function<bool()> doneOrLate = [load, owner, deadline] {
    return load.IsDone() || owner->clock().time() + engine::kTimeEpsilon >= deadline;
  };
  co_await engine::WaitUntil(doneOrLate);
  // Registered before the generation check, so overtaken and late loads are recorded too.
  listAssetsLoaded.push_back(RegisterLoad(load));
  if (generation != loadGeneration_) {
    // A newer request replaced this one; its result is not used.
    co_return;
  }
  if (!load.IsDone()) {
    engine::Log::Error("[UserManager] ERROR: No han llegado a tiempo los elementos del avatar: " +
                       JoinIds(ids));
    Info.ListCostumeItemsInfo.clear();
  } else {
    // A failed request is only logged: the definitions it did deliver are still used below.
    if (!load.Succeeded()) {
      engine::Log::Error("[UserManager] ERROR: No se han podido cargar todos los elementos del avatar: " +
                         JoinIds(ids));
    }
    Info.ListCostumeItemsInfo.clear();
    for (auto& item : Tavol_Content::DefinitionsOf<Tavol_Content::AvatarItem_SO>(load)) {
      Info.ListCostumeItemsInfo.push_back(std::move(item));
    }
    // The parts whose worn item this catalogue lacks (another device's newer content) get the player's
    // default items for those parts, so the avatar is not left without them.
    std::vector<std::string> standIns = DefaultsForPartsNotLoaded(ids);
    if (!standIns.empty()) {
      engine::AsyncOperationHandle more = Catalogue()->LoadAssetsAsync(standIns);
      std::function<bool()> moreDoneOrLate = [more, owner, deadline] {
        return more.IsDone() || owner->clock().time() + engine::kTimeEpsilon >= deadline;
      };
      co_await engine::WaitUntil(moreDoneOrLate);
      listAssetsLoaded.push_back(RegisterLoad(more));
      // A reload may have started during this second wait as well, so the number is checked again
      // before more items are added.
      if (generation != loadGeneration_) co_return;
      for (auto& item : Tavol_Content::DefinitionsOf<Tavol_Content::AvatarItem_SO>(more)) {
        Info.ListCostumeItemsInfo.push_back(std::move(item));
      }
    }
  }
  if (callback) callback(true);
}

// Needs Info.ListCostumeItemsInfo already filled from the first load. Example: a face and an
// unknown body are asked for and only the face loads; storage tells which part the unknown id is
// worn on, no loaded item covers that part, so the default body is returned.
std::vector<std::string> UserManager::DefaultsForPartsNotLoaded(const std::vector<std::string>& asked) const {
  Tavol_Storage::StorageManager* storage = Tavol_Storage::StorageManager::Instance();
  if (storage == nullptr) return {};
  std::set<std::string> loaded;
  std::set<int> dressed;
  for (const auto& item : Info.ListCostumeItemsInfo) {
    loaded.insert(item->id);
    dressed.insert(static_cast<int>(item->categoriaAvatarItem));
  }
  std::set<std::string> missing;
  for (const std::string& id : asked) {
    if (!id.empty() && loaded.count(id) == 0) missing.insert(id);
  }
  if (missing.empty()) return {};
  std::set<int> bare;
  try {
    // The part has to come from storage, since an item that did not load has no definition to give
    // its category.
    for (const auto& [part, id] : storage->GetAvatarItemsEquippedForUser(Info.Id)) {
      if (missing.count(id) != 0 && dressed.count(part) == 0) bare.insert(part);
    }
  } catch (const std::exception& error) {
    engine::Log::Error(std::string("[UserManager] ERROR: No se han podido leer las partes del avatar: ") +
                       error.what());
    return {};
  }
  const auto& defaults = storage->defaultUserInfo;
  const auto& players = defaults.listDefaultUsers;
  const auto match =
      std::find_if(players.begin(), players.end(),
                   [this](const Tavol_Storage::DefaultUserInfo& p) { return p.idUser == Info.Id; });
  const Tavol_Storage::DefaultUserInfo* player =
      match != players.end() ? &*match : (players.empty() ? nullptr : &players.front());
  std::vector<std::string> standIns;
  if (player == nullptr || bare.empty()) return standIns;
  for (const std::string& id : player->listCostumeItemsEquiped) {
    for (const Tavol_Storage::DefaultCostumeItem& item : defaults.listCostumeItemsAvailablesFromStart) {
      // The player's defaults are plain ids, so their part is looked up in the list of items
      // available from the start; an id absent there is passed over.
      if (item.id == id && bare.count(item.categoriaAvatarItem) != 0 && loaded.count(id) == 0) {
        standIns.push_back(id);
        bare.erase(item.categoriaAvatarItem);
      }
    }
  }
  if (!standIns.empty()) {
    std::vector<std::string> lacking(missing.begin(), missing.end());
    engine::Log::Warning("ATENCION: El catálogo no tiene los elementos del avatar " + JoinIds(lacking) +
                         "; se muestran los de por defecto de esas partes: " + JoinIds(standIns));
  }
  return standIns;
}

// The items arrive as definitions, so nothing is loaded and the event is raised before this
// returns. Id, IdAtServer and ConnectedToSchool keep their values.
void UserManager::UpdateCurrentUserInfo(
    const std::string& name, const std::string& surname, bool leftHanded,
    std::vector<std::shared_ptr<const Tavol_Content::AvatarItem_SO>> listCostumeItems) {
  Info.Name = name;
  Info.Surname = surname;
  Info.LeftHanded = leftHanded;
  Info.ListCostumeItemsInfo.clear();
  Info.ListCostumeItemsInfo = std::move(listCostumeItems);
  onUserInfoChanged.Invoke(Info);
}

void UserManager::OnUserDataUpdated() { InitFromStorage(); }

}  // namespace Tavol_User
