#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/content/AssetInfo.h"
#include "app/core/ScreenTranslations.h"
#include "app/players/CostumeControllers.h"
#include "engine/core/Component.h"
#include "engine/core/Task.h"

namespace Tavol_UI {
class SpinnerController;
}
namespace Tavol_User {
class UserAvatarController;
}

namespace Tavol_CostumeSelection {

// The costume screen ("Costume"): the selected player dresses the avatar with the items the player owns,
// edits name and surname and the left-handed switch; everything is stored when the child leaves by the
// back or the players button (and uploaded by the storage manager when an account is connected). Opened
// from the prize panel, it starts on the won item's category with that item's button pulsing.
class CostumesSelection_SC : public engine::Behaviour {
 public:
  static constexpr const char* kSceneName = "Costume";
  static constexpr const char* kTranslationsKey = "translations/costume";
  // Where the back button goes when no back scene was remembered.
  static constexpr const char* kDefaultBackScene = "Home";
  static constexpr float kDelayBeforeLeaving = 0.3f;

  // Set in the scene.
  Tavol_Utils::TranslationsHandle translations;
  engine::WeakRef<ScrollController> scrollController;
  engine::WeakRef<CostumeCategoriesController> categoriesController;
  engine::WeakRef<Tavol_User::UserAvatarController> avatarController;
  engine::WeakRef<Tavol_UI::SpinnerController> spinnerController;
  engine::WeakRef<NameController> nameController;
  engine::WeakRef<BtnLeftHandedController> leftHandedController;
  engine::WeakRef<BtnPlayersController> playersController;
  // Where the item definitions come from (non-owning); the application's catalogue when not set.
  engine::AssetCatalogue* catalogue = nullptr;

  // Held.
  bool blocked = false;
  bool costumesUpdated = false;
  ItemHandle avatarItemRecentlyAdded;
  std::vector<Tavol_Assets::AssetInfo> listAssetsLoaded;

  void InitWithCategory(CostumeParts category);
  void OnBtnCostumeClicked(const ItemHandle& item);
  void OnCategoryChanged(CostumeParts category);
  void OnBtnNoneClicked(CostumeParts category);
  void ClickBackButton();
  void ClickPlayersButton();
  // Stores the player when something changed; true when it wrote.
  bool Save();
  // Every item button has loaded and the starting category is shown.
  bool ready() const { return ready_; }

  std::string KindName() const override { return "CostumesSelection_SC"; }

 protected:
  void Awake() override;
  void Start() override;
  void OnDisable() override;

 private:
  engine::Task StartScreen();
  engine::AssetCatalogue* Catalogue() const;
  bool ready_ = false;
  // The screen's own texts, loaded when it starts.
  Tavol_Utils::ScreenTranslations ownTexts_;
};

}  // namespace Tavol_CostumeSelection
