#pragma once

#include <memory>
#include <string>

#include "app/core/Translations_SO.h"
#include "app/viewer/ViewerEffects.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/render/Sprite.h"

namespace Tavol_Content {
class Regalo_SO;
class AvatarItem_SO;
}  // namespace Tavol_Content

namespace Tavol_Visores {

// The prize panel: the won costume item on an avatar preview, with a button to go on and one to try the
// costume on.
class FlotanteRegalosController : public engine::Behaviour {
 public:
  std::shared_ptr<const Tavol_Language::Translations_SO> translations;
  ObjectRef box;
  ObjectRef canvas;
  ObjectRef trAvatarContainer;
  ObjectRef imgBody;
  ObjectRef imgHead;
  ObjectRef imgFace;
  ObjectRef imgHair;
  ObjectRef imgBeard;
  ObjectRef imgGlasses;
  ObjectRef imgHat;
  ObjectRef txtTitle;
  // The figure the item is shown on (a plain body and face, under the item's own picture), and its name.
  ObjectRef imgBaseFace;
  ObjectRef txtItemName;
  ObjectRef txtBtnCustome;
  ObjectRef txtBtnContinue;
  ObjectRef audioSourceFxPremio;
  engine::Event<> eventFlotanteRegaloContinue;
  engine::Vector3 scaleForAvatarWhenRegaloIsTraje{0.8f, 0.8f, 0.8f};

  void ShowWithPrize(const std::shared_ptr<const Tavol_Content::Regalo_SO>& regalo);
  void ClickContinue();
  void ClickDisfraz();
  void HideAfterDelay(float delay);

  bool IsShown() const { return canvas && canvas->activeSelf(); }
  const std::shared_ptr<const Tavol_Content::AvatarItem_SO>& avatarItemInfo() const {
    return avatarItemInfo_;
  }
  std::string KindName() const override { return "FlotanteRegalosController"; }

 private:
  engine::Task ShowTask(std::shared_ptr<const Tavol_Content::AvatarItem_SO> item);
  engine::Task HideTask(float delay);
  engine::Task GoToCostumeAfterDelay();
  void PlacePicture(const engine::SpriteHandle& sprite);
  std::shared_ptr<const Tavol_Content::AvatarItem_SO> avatarItemInfo_;
  bool blocked_ = false;
};

}  // namespace Tavol_Visores
