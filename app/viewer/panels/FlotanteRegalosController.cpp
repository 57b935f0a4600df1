/*
 * Presents a won avatar item on a preview figure and handles the two ways out of the panel.
 * ShowWithPrize stores the item and starts ShowTask, which finds or loads the sprite, has
 * PlacePicture put it on the matching part, sets the texts and only then opens the canvas. The
 * continue button raises an event, while the costume button hands the item to the next scene. Both
 * share blocked_, so the first click on either one disables both.
 */
#include "app/viewer/panels/FlotanteRegalosController.h"

#include "app/content/AvatarItem_SO.h"
#include "app/core/DataBetweenScenes.h"
#include "app/core/ScreenServices.h"
#include "app/core/TextCase.h"
#include "app/viewer/ViewerWidgets.h"
#include "app/viewer/framework/FichaAssets.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/Image.h"

namespace Tavol_Visores {

using Tavol_Utils::GoToScene;
using Tavol_Utils::TranslatedText;

using Tavol_Content::AvatarPart;
using Tavol_Language::LocalizedTextsDefinitions;

void FlotanteRegalosController::ShowWithPrize(const std::shared_ptr<const Tavol_Content::Regalo_SO>& regalo) {
  // Only avatar items can be previewed; another kind of prize, or a null one, gives null here and
  // ends in the error branch.
  auto item = std::dynamic_pointer_cast<const Tavol_Content::AvatarItem_SO>(regalo);
  // Must be stored before ShowTask starts, because PlacePicture reads the category and name from
  // this member.
  if (item != nullptr) avatarItemInfo_ = item;
  widgets::PlayAudio(audioSourceFxPremio.get());
  if (item == nullptr) {
    engine::Log::Error(
        "[FlotanteRegalosController] ERROR: No se ha podido acceder a la info del regalo pasado");
    return;
  }
  StartTask(ShowTask(item));
}

engine::Task FlotanteRegalosController::ShowTask(std::shared_ptr<const Tavol_Content::AvatarItem_SO> item) {
  const AssetRef& reference = item->assetReferenceForImage;
  // A sprite that is already loaded is borrowed: this panel opens no handle for it and so has none
  // to release.
  SpriteRef sprite = AlreadyLoadedSprite(reference);
  bool loadedHere = false;
  engine::AsyncOperationHandle handle;
  if (sprite == nullptr) {
    handle = StartReferenceLoad(world(), reference);
    co_await engine::WaitFor(handle);
    sprite = handle.Succeeded() ? SpriteOf(handle) : nullptr;
    // Set even when the load failed, so the error branch below also gives the handle back.
    loadedHere = true;
  }
  if (sprite == nullptr) {
    engine::Log::Error("[FlotanteRegalosController] ERROR: No se ha podido cargar la imagen del regalo");
    if (loadedHere) handle.Release();
    co_return;
  }
  // Place the picture before releasing the handle, so the image has taken the sprite by then.
  PlacePicture(sprite);
  // The preview keeps the picture; the load this panel made is given back at once.
  if (loadedHere) handle.Release();
  widgets::SetText(txtBtnContinue.get(), Tavol_Utils::ToUpperText(TranslatedText(
                                             nullptr, LocalizedTextsDefinitions::VARIOS_CONTINUAR)));
  widgets::SetText(txtBtnCustome.get(), Tavol_Utils::ToUpperText(TranslatedText(
                                            nullptr, LocalizedTextsDefinitions::VARIOS_DISFRAZ)));
  widgets::SetText(txtTitle.get(), Tavol_Utils::ToUpperText(TranslatedText(
                                       translations, LocalizedTextsDefinitions::VISOR_PREMIO)));
  widgets::SetActive(canvas.get(), true);
  if (box) StartTask(effects::Scale(box, {0, 0, 1}, {1, 1, 1}, 0.3f, ViewerEase::LINEAR, 0));
}

void FlotanteRegalosController::PlacePicture(const engine::SpriteHandle& sprite) {
  // Clear every part first, or the picture of an earlier prize would stay on beside the new one.
  for (const ObjectRef& part : {imgBody, imgFace, imgGlasses, imgHair, imgHat, imgBeard}) {
    widgets::SetActive(part.get(), false);
  }
  if (trAvatarContainer) trAvatarContainer->rect().localScale = {1, 1, 1};
  engine::GameObject* target = nullptr;
  switch (avatarItemInfo_->categoriaAvatarItem) {
    case AvatarPart::Cara:
      target = imgFace.get();
      break;
    case AvatarPart::Traje:
      target = imgBody.get();
      // An outfit is shown with the whole figure scaled down, to 0.8 by default. The reset above
      // brings other categories back to full size.
      if (trAvatarContainer) trAvatarContainer->rect().localScale = scaleForAvatarWhenRegaloIsTraje;
      break;
    case AvatarPart::Pelo:
      target = imgHair.get();
      break;
    case AvatarPart::Barba:
      target = imgBeard.get();
      break;
    case AvatarPart::Gafas:
      target = imgGlasses.get();
      break;
    case AvatarPart::Gorro:
      target = imgHat.get();
      break;
    // These categories have no picture slot: the target stays null, so just the name and the base
    // face are updated.
    case AvatarPart::Cuerpo:
    case AvatarPart::Extra:
      break;
  }
  // A face item replaces the plain face, so the base one is hidden for that category alone.
  widgets::SetActive(imgBaseFace.get(), avatarItemInfo_->categoriaAvatarItem != AvatarPart::Cara);
  widgets::SetText(txtItemName.get(), avatarItemInfo_->nombreRegalo);
  if (target == nullptr) return;
  if (auto* image = target->GetComponent<engine::Image>()) image->SetSprite(sprite);
  target->SetActive(true);
}

void FlotanteRegalosController::ClickContinue() {
  if (blocked_) return;
  blocked_ = true;
  eventFlotanteRegaloContinue.Invoke();
}

void FlotanteRegalosController::ClickDisfraz() {
  if (blocked_) return;
  blocked_ = true;
  Tavol_Utils::DataBetweenScenes& carrier = Tavol_Utils::DataBetweenScenes::FindOrCreate(world());
  // Store the item in the carrier before the scene change is requested, since that object is what
  // takes it across.
  carrier.avatarItemRecentlyAdded = avatarItemInfo_;
  StartTask(GoToCostumeAfterDelay());
}

// There is no wait in here: the 0.2f is passed on to GoToScene, and co_return is what makes this a
// coroutine StartTask can run.
engine::Task FlotanteRegalosController::GoToCostumeAfterDelay() {
  GoToScene(world(), "Costume", 0.2f, "SlotSelection", true);
  co_return;
}

void FlotanteRegalosController::HideAfterDelay(float delay) { StartTask(HideTask(delay)); }

engine::Task FlotanteRegalosController::HideTask(float delay) {
  co_await engine::WaitForSeconds(delay);
  widgets::StopAudio(audioSourceFxPremio.get());
  widgets::SetActive(canvas.get(), false);
}

}  // namespace Tavol_Visores
