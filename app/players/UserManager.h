#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/content/AssetInfo.h"
#include "app/content/FacialAnimationsData_SO.h"
#include "app/core/Singleton.h"
#include "app/players/UserInfo.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Event.h"
#include "engine/core/Task.h"

namespace Tavol_User {

// Holds the selected player for the whole run: loaded from the database when the manager starts and
// again whenever the storage manager reports that the selected player or its data changed. Listeners of
// onUserInfoChanged (the avatar views) redraw on every reload.
//
// Start-up waits for this manager's ready flag, so it never stays unset: when the database gives no
// selected player (none selected, or the selected one wears nothing) Info keeps the selected id, if any,
// with no name and no items; worn items that cannot be loaded (no catalogue, a failed request, keys the
// catalogue does not know, or no answer within kCostumeItemsLoadTimeout) are logged and the player goes
// on with the items that did load, and with the player's default items of the parts those items were
// for (when the request answered).
class UserManager : public Tavol_Utils::Singleton<UserManager> {
 public:
  // Seconds a costume item request may take before the player goes on without its items.
  static constexpr double kCostumeItemsLoadTimeout = 10.0;

  // Where costume item definitions come from (their ids are their keys): this catalogue when set
  // (non-owning; it outlives the manager), otherwise the asset manager's.
  engine::AssetCatalogue* catalogue = nullptr;

  // The selected player.
  UserInfo Info;
  // Raised after Info was (re)loaded, and after the costume screen updated it.
  engine::Event<const UserInfo&> onUserInfoChanged;
  // The costume item loads this manager started, registered with the asset manager as releasable.
  std::vector<Tavol_Assets::AssetInfo> listAssetsLoaded;

  // Which faces of the avatar views are animated: the catalogue's FacialAnimationsData_SO, loaded when
  // the manager starts (views with their own data set keep theirs). Null until it has arrived.
  std::shared_ptr<const FacialAnimationsData_SO> facialAnimationsData;

  // The catalogue loads go to (see catalogue), or null.
  engine::AssetCatalogue* Catalogue() const;
  // The application's catalogue, owned by the asset manager; null when there is none.
  static engine::AssetCatalogue* FindCatalogue();
  // Where the player screens load from: the running manager's catalogue (see catalogue), else the
  // application's.
  static engine::AssetCatalogue* CurrentCatalogue();

  // Reads the selected player from the database and loads the items it wears; when they are in, reports
  // the manager ready and raises onUserInfoChanged.
  void InitFromStorage();
  // Loads the definitions of the given items into Info.ListCostumeItemsInfo, then calls back with true.
  void LoadCostumeItems(const std::vector<std::string>& listCostumeItemsId,
                        std::function<void(bool)> callback);
  // The costume screen's edit of the player in memory; nothing is written to the database here.
  void UpdateCurrentUserInfo(
      const std::string& name, const std::string& surname, bool leftHanded,
      std::vector<std::shared_ptr<const Tavol_Content::AvatarItem_SO>> listCostumeItems);
  // Listener of the storage manager's change event.
  void OnUserDataUpdated();

  std::string KindName() const override { return "UserManager"; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

 private:
  engine::Task LoadFacialAnimations();
  engine::Task LoadCostumeItemsTask(std::vector<std::string> ids, std::uint64_t generation,
                                    std::function<void(bool)> callback);
  // Of the player's default items, those of the parts whose worn item (among `asked`) did not load and
  // that no loaded item dresses; logged when there are any.
  std::vector<std::string> DefaultsForPartsNotLoaded(const std::vector<std::string>& asked) const;

  engine::EventConnection storageConnection_;
  // Only the latest request fills Info: a reload that starts while an earlier one is still loading wins.
  std::uint64_t loadGeneration_ = 0;
};

// Registers a finished or running load with the asset manager as releasable (a plain record of it when
// no asset manager runs).
Tavol_Assets::AssetInfo RegisterLoad(const engine::AsyncOperationHandle& handle);

}  // namespace Tavol_User
