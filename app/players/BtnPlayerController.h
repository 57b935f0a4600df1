#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/content/AssetInfo.h"
#include "app/content/BodyToHead_SO.h"
#include "app/storage/Records.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"
#include "engine/render/Sprite.h"

namespace engine {
class AssetCatalogue;
class AssetReference;
class Image;
class Text;
}  // namespace engine

namespace Tavol_PlayerSelection {

// One player's button on the player selection screen: a small avatar head (no body: the body item only
// chooses the head) and the player's name without surname, a selected look and a delete icon.
class BtnPlayerController : public engine::Behaviour {
 public:
  // Set in the template.
  engine::WeakRef<engine::GameObject> containerAvatar;
  engine::WeakRef<engine::Image> imgHead;
  engine::WeakRef<engine::Image> imgFace;
  engine::WeakRef<engine::Image> imgHair;
  engine::WeakRef<engine::Image> imgBeard;
  engine::WeakRef<engine::Image> imgGlasses;
  engine::WeakRef<engine::Image> imgHat;
  engine::WeakRef<engine::Text> txtPlayerName;
  std::shared_ptr<const BodyToHead_SO> bodyToHeadTranslation;
  engine::WeakRef<engine::Image> imgButton;
  std::string sprSelected = "ui/btn_jugador_seleccionado_up";  // picture keys
  std::string sprUnselected = "ui/btn_jugador_up";
  engine::WeakRef<engine::GameObject> deleteIcon;
  engine::Event<BtnPlayerController&> eventOnClick;
  // Where the items come from (non-owning); the application's catalogue when not set.
  engine::AssetCatalogue* catalogue = nullptr;

  // Held.
  Tavol_Storage::RecordUser userInfo;
  std::vector<Tavol_Assets::AssetInfo> listAssetsLoaded;
  bool loaded = false;
  bool selected = false;

  void SetWithUserInfo(const Tavol_Storage::RecordUser& recordUser);
  int GetUserIdForPlayerAtThisButton() const { return userInfo.id; }
  void SetAsSelected();
  void SetAsUnSelected();
  void ShowDeleteIcon();
  void HideDeleteIcon();
  void Click();
  bool IsLoaded() const { return loaded; }
  bool IsSelected() const { return selected; }
  // The key of the head picture chosen for the player's body (empty before one is chosen).
  const std::string& headKey() const { return headKey_; }
  const std::string& backgroundKey() const { return backgroundKey_; }

  std::string KindName() const override { return "BtnPlayerController"; }

 protected:
  void OnDisable() override;

 private:
  engine::Task LoadCostumeItems(std::uint64_t generation);
  // Loads the referenced picture (or takes the load the reference holds) and returns its sprite.
  engine::Task LoadSprite(const engine::AssetReference& reference, engine::SpriteHandle& sprite);
  // The head for the body's picture: its entry, else the first one (logged); null without heads.
  const engine::AssetReference* ChooseHead(const engine::AssetReference& bodyImage);
  void SetBackground(const std::string& key);
  engine::AssetCatalogue* Catalogue() const;

  std::string headKey_;
  std::string backgroundKey_;
  std::uint64_t generation_ = 0;
};

}  // namespace Tavol_PlayerSelection
