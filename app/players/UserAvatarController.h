#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/content/AssetInfo.h"
#include "app/content/AvatarItem_SO.h"
#include "app/content/FacialAnimationsData_SO.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/render/Sprite.h"

namespace engine {
class Animator;
class Image;
class Text;
}  // namespace engine

namespace Tavol_User {

// The avatar of the selected player as several screens show it: the player's name, the school icon,
// and one image per avatar part composed from the worn costume items, with an animated face for the
// faces that have one. It redraws whenever the player manager reports a change; the costume screen puts
// items on and off through it.
class UserAvatarController : public engine::Behaviour {
 public:
  using AvatarPart = Tavol_Content::AvatarPart;
  using ItemHandle = std::shared_ptr<const Tavol_Content::AvatarItem_SO>;
  using ItemCallback = std::function<void(const ItemHandle&)>;

  // Set in the scene. The image layers' stacking order is the scene's.
  engine::WeakRef<engine::Text> txtName;  // optional
  engine::WeakRef<engine::Image> imgBody;
  engine::WeakRef<engine::Image> imgFace;
  engine::WeakRef<engine::Image> imgHair;
  engine::WeakRef<engine::Image> imgClothes;
  engine::WeakRef<engine::Image> imgGlasses;
  engine::WeakRef<engine::Image> imgHat;
  engine::WeakRef<engine::Image> imgBeard;
  engine::WeakRef<engine::GameObject> connectedToSchoolIcon;  // optional
  bool dontShowSurname = false;
  bool ignoreConnectedToSchoolIcon = false;
  // The animated face: its animator on its own object, the eyes image tinted per face, and which faces
  // are animated.
  engine::WeakRef<engine::Animator> faceAnimator;
  engine::WeakRef<engine::Image> imgAnimatedEyes;
  // When not set, the player manager's (the catalogue's).
  std::shared_ptr<const FacialAnimationsData_SO> facialAnimationsInfo;
  // Where the item pictures come from (non-owning); the player manager's catalogue when not set.
  engine::AssetCatalogue* catalogue = nullptr;

  // Held at run time.
  engine::WeakRef<engine::GameObject> parentContainer;
  engine::Vector3 parentContainerScale{1, 1, 1};
  // The worn item of each part, at most one per part, in the order the parts were first put on.
  std::vector<std::pair<AvatarPart, ItemHandle>> dictCostumeItemsEquippedByCategory;
  // Every picture load this view registered.
  std::vector<Tavol_Assets::AssetInfo> listAssetsLoaded;
  // Parts drawn since the view was created; never reset.
  int numAvatarItemsLoaded = 0;

  void SetUserName();
  void SetConnectedToSchoolIcon();
  void SetAvatarCurrentCostume();
  // Puts one item on: the map changes at once, the picture when it has loaded. withEffect pops the
  // outfit, hair, beard, glasses and hat layers in (the costume screen).
  void SetAvatarPart(const ItemHandle& avatarInfo, bool withEffect, ItemCallback callback = {});
  // Takes a part off; the outfit, hair, beard, glasses and hat layers are also hidden.
  void DisableAvatarPart(AvatarPart avatarPart);
  void ReloadAvatar();
  // The worn items' ids (also their definitions' names), in the map's order.
  std::vector<std::string> GetCurrentCostumeItemsIds() const;
  std::vector<ItemHandle> GetCurrentCostumeItemsInfo() const;
  // The item worn for a part, or null.
  ItemHandle GetItemForPart(AvatarPart part) const;
  void OnAvatarItemLoaded(const ItemHandle& avatarInfo);
  void ShowAvatar();
  void SetAnimatedFace();
  void ShowRandomAnimation();

  // Seconds before the first random face animation, and between two of them.
  static constexpr double kFirstFaceAnimationDelay = 2.0;
  static constexpr double kFaceAnimationInterval = 20.0;

  std::string KindName() const override { return "UserAvatarController"; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;

 private:
  void OnUserInfoHasChanged() { ReloadAvatar(); }
  engine::Image* ImageForPart(AvatarPart part) const;
  engine::AssetCatalogue* Catalogue() const;
  const FacialAnimationsData_SO* FacialAnimations() const;
  // Loads the item's picture through its reference (or takes the load the reference already holds),
  // registers the load, then draws it.
  engine::Task LoadSpriteForAvatarPart(ItemHandle avatarInfo, bool withEffect, ItemCallback callback);
  void ApplySprite(const ItemHandle& avatarInfo, bool withEffect, const engine::SpriteHandle& sprite);
  engine::Task RandomAnimations();

  engine::EventConnection userConnection_;
};

}  // namespace Tavol_User
