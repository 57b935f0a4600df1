/*
 * Turns the authored default players into storage data and delivers them to a caller's object.
 * ItemKeys lists the costume items a document depends on, and FromJson then asks its lookup for
 * those items to learn which avatar part each one dresses. LoadDefaultUser is the asynchronous
 * route: it waits for the catalogue, loads the definition and copies its value out.
 */
#include "app/content/DefaultUserAsset.h"

#include <algorithm>

#include "app/content/AvatarItem_SO.h"
#include "app/content/ContentDefinitions.h"
#include "app/content/DefinitionReader.h"
#include "engine/core/Log.h"

namespace Tavol_Content {

// Keys keep the order of first appearance, owned items before worn ones: owned [a, b] and a player
// wearing [b, c] give [a, b, c]. A document that is not an object gives an empty list without a
// log line.
std::vector<std::string> DefaultUserAsset::ItemKeys(const nlohmann::json& document) {
  std::vector<std::string> keys;
  if (!document.is_object()) return keys;
  const DefinitionReader read(document, "DefaultUser_SO");
  auto add = [&keys](const std::string& key) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  };
  for (const std::string& key : read.StringList("listCostumeItemsAvailablesFromStart")) add(key);
  // List is used only to visit each player; the zeros it collects are thrown away.
  read.List<int>("listDefaultUsers", [&add](const DefinitionReader& user) {
    for (const std::string& key : user.StringList("listCostumeItemsEquiped")) add(key);
    return 0;
  });
  return keys;
}

std::shared_ptr<const DefaultUserAsset> DefaultUserAsset::FromJson(const nlohmann::json& document,
                                                                   const engine::DependencyLookup* lookup) {
  if (!DefinitionReader::CheckObject(document, "DefaultUser_SO")) return nullptr;
  const DefinitionReader read(document, "DefaultUser_SO");
  auto asset = std::make_shared<DefaultUserAsset>();
  int position = 0;
  asset->value.listDefaultUsers = read.List<Tavol_Storage::DefaultUserInfo>(
      "listDefaultUsers", [&position](const DefinitionReader& user) {
        Tavol_Storage::DefaultUserInfo info;
        // `position` advances for every player object, even one with its own id: ids 10, missing,
        // missing become 10, 2, 3.
        info.idUser = user.Int("idUser", ++position);
        info.userName = user.String("userName");
        info.userSurname = user.String("userSurname");
        info.leftHanded = user.Bool("leftHanded");
        info.listCostumeItemsEquiped = user.StringList("listCostumeItemsEquiped");
        return info;
      });
  for (const std::string& key : read.StringList("listCostumeItemsAvailablesFromStart")) {
    Tavol_Storage::DefaultCostumeItem item;
    item.id = key;
    // Stands unless the lookup below yields an AvatarItem_SO; the item is added to the list either
    // way.
    item.categoriaAvatarItem = static_cast<int>(AvatarPart::Cuerpo);
    const std::shared_ptr<const engine::LoadedAsset> loaded = lookup ? (*lookup)(key) : nullptr;
    if (const auto avatarItem = loaded ? loaded->As<AvatarItem_SO>() : nullptr) {
      item.categoriaAvatarItem = static_cast<int>(avatarItem->categoriaAvatarItem);
    } else if (lookup != nullptr) {
      // Without a lookup no part can be resolved for any item, so there is nothing to warn about.
      read.Warn("listCostumeItemsAvailablesFromStart", "no se ha podido cargar " + key);
    }
    asset->value.listCostumeItemsAvailablesFromStart.push_back(std::move(item));
  }
  return asset;
}

engine::Task LoadDefaultUser(std::function<engine::AssetCatalogue*()> catalogue, std::string key,
                             Tavol_Storage::DefaultUser_SO* target) {
  const std::string failure =
      "[DefaultUserAsset] ERROR: No se han podido cargar los jugadores por defecto: " + key;
  // The captured references stay valid across the waits because the parameters live in the
  // coroutine's frame. Only the Opening state keeps the task waiting; a null catalogue goes on to
  // the error below.
  std::function<bool()> opened = [&catalogue] {
    const engine::AssetCatalogue* source = catalogue ? catalogue() : nullptr;
    return source == nullptr || source->state() != engine::AssetCatalogue::State::Opening;
  };
  co_await engine::WaitUntil(opened);
  // Asked again because the catalogue seen before the wait may have been replaced or removed
  // meanwhile.
  engine::AssetCatalogue* source = catalogue ? catalogue() : nullptr;
  if (source == nullptr) {
    engine::Log::Error(failure + " (no hay catalogo)");
    co_return;
  }
  engine::AsyncOperationHandle load = source->LoadAssetAsync(key);
  // The catalogue ends its own operations when it goes away: stop waiting then too.
  std::function<bool()> finished = [&load, &catalogue, source] {
    return load.IsDone() || !catalogue || catalogue() != source;
  };
  co_await engine::WaitUntil(finished);
  // The second wait can also end with the load unfinished, when the catalogue changed, so IsDone
  // is tested before the result is read.
  const auto definition = load.IsDone() ? DefinitionOf<DefaultUserAsset>(load) : nullptr;
  if (definition == nullptr) {
    const std::string reason = !load.IsDone()     ? "el catalogo ya no existe"
                               : load.Succeeded() ? "no es un DefaultUser_SO"
                                                  : load.Error();
    engine::Log::Error(failure + " (" + reason + ")");
  } else {
    *target = definition->value;
  }
  // Reached after success and failure alike, and only once the value has been copied out.
  load.Release();
}

}  // namespace Tavol_Content
