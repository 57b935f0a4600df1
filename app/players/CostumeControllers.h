#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/content/AssetInfo.h"
#include "app/content/AvatarItem_SO.h"
#include "app/core/ScreenServices.h"
#include "app/players/CostumeParts.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"
#include "engine/core/World.h"
#include "engine/input/PointerEvents.h"

namespace engine {
class AssetCatalogue;
class Button;
class Image;
class InputField;
class ScrollRect;
class Text;
}  // namespace engine

namespace Tavol_CostumeSelection {

using ItemHandle = std::shared_ptr<const Tavol_Content::AvatarItem_SO>;

// Hands drags that start on a button inside a scroll view on to the scroll view, so the list moves
// instead of the button being pressed.
class ButtonOnScrollFix : public engine::Behaviour,
                          public engine::IBeginDragHandler,
                          public engine::IDragHandler,
                          public engine::IEndDragHandler {
 public:
  engine::WeakRef<engine::ScrollRect> MainScroll;

  void OnBeginDrag(engine::PointerEventData& data) override;
  void OnDrag(engine::PointerEventData& data) override;
  void OnEndDrag(engine::PointerEventData& data) override;

  std::string KindName() const override { return "ButtonOnScrollFix"; }
};

// One item button of the costume list: the item's button picture; a tap puts the item on. A drag that
// starts on it moves the list and never presses it.
class BtnCostumeController : public engine::Behaviour,
                             public engine::IBeginDragHandler,
                             public engine::IDragHandler,
                             public engine::IEndDragHandler {
 public:
  // Set in the template.
  engine::WeakRef<engine::ScrollRect> scroll;
  engine::WeakRef<engine::Image> imgIcon;
  engine::Event<const ItemHandle&> onClicked;
  // Where the picture comes from (non-owning); the application's catalogue when not set.
  engine::AssetCatalogue* catalogue = nullptr;

  // Held.
  ItemHandle avatarItemInfo;
  bool loaded = false;
  // The picture could not be loaded: the button never reports loaded.
  bool failed = false;
  std::vector<Tavol_Assets::AssetInfo> listAssetsLoaded;
  engine::WeakRef<engine::Button> button;
  bool dragging = false;

  void SetWithAvatarInfo(const ItemHandle& item);
  void HighlightButton();
  bool IsPulsing() const;
  void Click();
  void ReleaseAssets();

  void OnBeginDrag(engine::PointerEventData& data) override;
  void OnDrag(engine::PointerEventData& data) override;
  void OnEndDrag(engine::PointerEventData& data) override;

  std::string KindName() const override { return "BtnCostumeController"; }

 protected:
  void Awake() override;

 private:
  engine::Task LoadIcon();
  void StopPulse();
};

// The scroll list of the item buttons, one list per category, and the none button.
class ScrollController : public engine::Behaviour {
 public:
  // Set in the scene: the item-button template (built under `content`, the list's content), the none
  // button and the scroll view.
  engine::Prefab btnCostumeToInstantiate;
  engine::WeakRef<engine::GameObject> content;
  engine::WeakRef<engine::GameObject> btnNone;
  engine::WeakRef<engine::ScrollRect> scrollRect;
  engine::Event<CostumeParts> onBtnNoneClicked;
  // Every item button's tap (bound to the screen), set on each clone.
  std::function<void(const ItemHandle&)> onItemClicked;
  engine::AssetCatalogue* catalogue = nullptr;

  // Held.
  std::map<CostumeParts, std::vector<engine::WeakRef<BtnCostumeController>>> dictCostumeButtonsByCategory;
  // The buttons of items that belong to no category (Extra): built, never shown.
  std::vector<engine::WeakRef<BtnCostumeController>> buttonsWithoutCategory;
  CostumeParts currentCategoryShowing = CostumeParts::BODY;
  bool showingItems = false;
  int numButtonsToLoad = 0;
  int numButtonsLoaded = 0;

  // Builds one button per item, in order, each waiting for its picture; then calls allButtonsLoaded.
  // A button whose picture cannot be loaded is left out of the list (and counted), so the screen opens.
  engine::Task InitWithAvatarsInfo(std::vector<ItemHandle> listAvatarInfo,
                                   std::function<void()> allButtonsLoaded);
  void ShowWithCostumePart(CostumeParts costumePart);
  void ClickButtonNone();
  void HighlightButton(const ItemHandle& item);
  // The buttons of a category, in order (those still alive).
  std::vector<BtnCostumeController*> ButtonsOf(CostumeParts category) const;

  std::string KindName() const override { return "ScrollController"; }

 protected:
  void OnDisable() override;

 private:
  void SetCategoryActive(CostumeParts category, bool active);
};

// One category tab.
class BtnCostumePartSelection : public engine::Behaviour {
 public:
  CostumeParts costumePart = CostumeParts::BODY;
  std::string sprSelected;  // picture keys
  std::string sprUnSelected;
  engine::WeakRef<engine::Image> imgBackground;
  engine::Event<BtnCostumePartSelection&> OnBtnCostumePartClicked;

  bool currentlySelected = false;

  void Click();
  void Select();
  void UnSelect();
  CostumeParts GetCategory() const { return costumePart; }
  const std::string& backgroundKey() const { return backgroundKey_; }

  std::string KindName() const override { return "BtnCostumePartSelection"; }

 private:
  void SetBackground(const std::string& key);
  std::string backgroundKey_;
};

// The five tabs.
class CostumeCategoriesController : public engine::Behaviour {
 public:
  std::vector<engine::WeakRef<BtnCostumePartSelection>> listButtonsControllers;
  engine::WeakRef<BtnCostumePartSelection> currentSelectedButtonController;
  engine::Event<CostumeParts> onCategoryChanged;

  void OnButtonCategoryClicked(BtnCostumePartSelection& tab);
  void SelectCategory(CostumeParts category);

  std::string KindName() const override { return "CostumeCategoriesController"; }
};

// The name and surname fields.
class NameController : public engine::Behaviour {
 public:
  Tavol_Utils::TranslationsHandle translations;
  engine::WeakRef<engine::InputField> inputName;
  engine::WeakRef<engine::InputField> inputSurname;
  engine::WeakRef<engine::Text> lblInputNamePlaceholder;
  engine::WeakRef<engine::Text> lblInputSurnamePlaceholder;
  // Optional: a line under the fields that explains what was refused.
  engine::WeakRef<engine::Text> lblNotice;

  bool nameUpdated = false;

  // The placeholders' texts, in the current translations.
  void ShowTexts();
  void OnInputFinished();
  // The fields' texts as they stand.
  std::string GetName() const;
  std::string GetSurname() const;
  const std::string& notice() const { return notice_; }

  std::string KindName() const override { return "NameController"; }

 protected:
  void Start() override;

 private:
  void Clean(engine::InputField& field, std::size_t limit, bool& refused, bool& cut);
  void ShowNotice(std::string text);
  std::string notice_;
};

// The left-handed check button.
class BtnLeftHandedController : public engine::Behaviour {
 public:
  Tavol_Utils::TranslationsHandle translations;
  engine::WeakRef<engine::Image> imgCheck;
  engine::WeakRef<engine::Text> lblButton;
  std::string sprCheckOn = "ui/check_on";
  std::string sprCheckOff = "ui/check_off";

  bool activated = false;
  bool updated = false;

  void ShowTexts();
  void Click();
  void Activate();
  void Deactivate();
  const std::string& checkKey() const { return checkKey_; }

  std::string KindName() const override { return "BtnLeftHandedController"; }

 protected:
  void Start() override;

 private:
  void SetCheck(const std::string& key);
  std::string checkKey_;
};

// The button to the player selection screen, with the eyes that follow the finger.
class BtnPlayersController : public engine::Behaviour {
 public:
  Tavol_Utils::TranslationsHandle translations;
  engine::WeakRef<engine::GameObject> rtEyesContainer;
  engine::WeakRef<engine::Text> lblButton;

  void ShowTexts();
  void OnPointerDown();
  void OnPointerUp();

  std::string KindName() const override { return "BtnPlayersController"; }

 protected:
  void Start() override;
};

}  // namespace Tavol_CostumeSelection
