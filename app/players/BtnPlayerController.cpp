/*
 * Draws one player's small avatar and name, and reports clicks. SetWithUserInfo hides the avatar,
 * stores the record and starts LoadCostumeItems, which loads the equipped items, puts the drawable
 * ones on their image layers and then shows the avatar again. A generation counter ties these
 * tasks together: a newer call raises it, and an older task ends at its next check. Loads
 * registered along the way gather in listAssetsLoaded across redraws until OnDisable releases
 * them.
 */
#include "app/players/BtnPlayerController.h"

#include "app/content/AssetsManager.h"
#include "app/content/AvatarItem_SO.h"
#include "app/content/ContentDefinitions.h"
#include "app/core/InterfaceArt.h"
#include "app/core/ScreenServices.h"
#include "app/core/UI_Effects.h"
#include "app/players/UserManager.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_PlayerSelection {

using Tavol_Content::AvatarPart;

namespace {

Tavol_UI::UI_Effects& EffectsOn(engine::GameObject& object) {
  if (auto* effects = object.GetComponent<Tavol_UI::UI_Effects>()) return *effects;
  return object.AddComponent<Tavol_UI::UI_Effects>();
}

void SetImageEnabled(const engine::WeakRef<engine::Image>& image, bool enabled) {
  if (engine::Image* layer = image.get()) layer->SetEnabled(enabled);
}

}  // namespace

engine::AssetCatalogue* BtnPlayerController::Catalogue() const {
  return catalogue != nullptr ? catalogue : Tavol_User::UserManager::CurrentCatalogue();
}

// Hair, beard, glasses and hat are switched off because the new player may have none. Head and
// face keep their picture until a new sprite replaces it.
void BtnPlayerController::SetWithUserInfo(const Tavol_Storage::RecordUser& recordUser) {
  if (engine::GameObject* container = containerAvatar.get()) EffectsOn(*container).HideWithScale(0.15f, 0.0f);
  userInfo = recordUser;
  loaded = false;
  for (const auto* layer : {&imgGlasses, &imgHair, &imgHat, &imgBeard}) SetImageEnabled(*layer, false);
  if (engine::Text* label = txtPlayerName.get()) label->SetText(userInfo.name);
  // A redraw that starts while an earlier one is loading wins.
  StartTask(LoadCostumeItems(++generation_));
}

// Example: two quick calls start tasks 1 and 2. When task 1 reaches its next check it finds
// generation_ at 2 and ends without setting loaded, which is left to task 2.
engine::Task BtnPlayerController::LoadCostumeItems(std::uint64_t generation) {
  std::vector<std::shared_ptr<const Tavol_Content::AvatarItem_SO>> items;
  engine::AssetCatalogue* source = Catalogue();
  if (source != nullptr && !userInfo.listCostumeItemsEquipped.empty()) {
    engine::AsyncOperationHandle load = source->LoadAssetsAsync(userInfo.listCostumeItemsEquipped);
    // Registered before the wait, so a disable during loading finds this load in the list.
    listAssetsLoaded.push_back(Tavol_User::RegisterLoad(load));
    co_await engine::WaitFor(load);
    items = Tavol_Content::DefinitionsOf<Tavol_Content::AvatarItem_SO>(load);
  }
  for (const auto& item : items) {
    if (generation != generation_) co_return;
    if (item->categoriaAvatarItem == AvatarPart::Cuerpo) {
      // The body itself is not drawn: it chooses the head.
      if (const engine::AssetReference* head = ChooseHead(item->assetReferenceForImage)) {
        engine::SpriteHandle sprite;
        engine::Task load = LoadSprite(*head, sprite);
        co_await load;
        // Checked again after the wait: a newer redraw may have begun, and this sprite would
        // belong to the earlier player.
        if (generation != generation_) co_return;
        if (engine::Image* image = imgHead.get(); image != nullptr && sprite) {
          image->SetSprite(sprite);
          image->SetEnabled(true);
        }
      }
      continue;
    }
    // Stays null for Traje and Extra, which this button does not draw; the item is then skipped.
    engine::WeakRef<engine::Image>* layer = nullptr;
    switch (item->categoriaAvatarItem) {
      case AvatarPart::Cara:
        layer = &imgFace;
        break;
      case AvatarPart::Pelo:
        layer = &imgHair;
        break;
      case AvatarPart::Barba:
        layer = &imgBeard;
        break;
      case AvatarPart::Gafas:
        layer = &imgGlasses;
        break;
      case AvatarPart::Gorro:
        layer = &imgHat;
        break;
      case AvatarPart::Cuerpo:
      case AvatarPart::Traje:
      case AvatarPart::Extra:
        break;
    }
    if (layer == nullptr) continue;
    engine::SpriteHandle sprite;
    engine::Task load = LoadSprite(item->assetReferenceForImage, sprite);
    co_await load;
    if (generation != generation_) co_return;
    // The image is looked up after the wait because it may have gone meanwhile. An empty sprite,
    // from a failed load, leaves the layer as it was.
    if (engine::Image* image = layer->get(); image != nullptr && sprite) {
      image->SetSprite(sprite);
      image->SetEnabled(true);
    }
  }
  // Needed besides the checks in the loop: with no items the loop body does not run, and a newer
  // redraw may have begun during the first wait.
  if (generation != generation_) co_return;
  if (engine::GameObject* container = containerAvatar.get()) {
    EffectsOn(*container).ShowWithScale(0.3f, Tavol_UI::TAnimationEase::SPRING, 0.0f);
  }
  // Means that the redraw has finished, not that every picture arrived: a failed sprite, or no
  // catalogue at all, still ends here.
  loaded = true;
}

// The result points into the list held by bodyToHeadTranslation, so it is valid while that object
// lives. With a null result the caller leaves the head image alone.
const engine::AssetReference* BtnPlayerController::ChooseHead(const engine::AssetReference& bodyImage) {
  const BodyToHead_SO* heads = bodyToHeadTranslation.get();
  if (heads == nullptr || heads->listBodiesWithHeads.empty()) {
    engine::Log::Error("[FaceAvatarController] ERROR: No hay cabezas para los cuerpos de los jugadores.");
    return nullptr;
  }
  const BodyToHeadItem* entry = heads->FindForBody(bodyImage.key());
  if (entry == nullptr) {
    engine::Log::Error(
        "[FaceAvatarController] ERROR: No se ha encontrado el sprite para la cabeza del cuerpo: " +
        bodyImage.ToString());
    entry = &heads->listBodiesWithHeads.front();
  }
  headKey_ = entry->spriteHeadForBody.key();
  return &entry->spriteHeadForBody;
}

// The sprite comes back through the parameter, so callers must keep both arguments alive until the
// awaited task ends. When nothing loads, sprite stays as it was passed.
engine::Task BtnPlayerController::LoadSprite(const engine::AssetReference& reference,
                                             engine::SpriteHandle& sprite) {
  if (reference.IsValid()) {
    // Already loaded through the reference: used at once, nothing more registered.
    const engine::AsyncOperationHandle& held = reference.OperationHandle();
    co_await engine::WaitFor(held);
    if (held.Succeeded() && held.Result() != nullptr) sprite = held.Result()->sprite;
    co_return;
  }
  engine::AssetCatalogue* source = Catalogue();
  if (source == nullptr || !reference.RuntimeKeyIsValid()) {
    engine::Log::Error("[FaceViewController] ERROR: No se ha podido cargar el sprite referenciado.");
    co_return;
  }
  engine::AsyncOperationHandle load = reference.LoadAssetAsync(*source);
  co_await engine::WaitFor(load);
  listAssetsLoaded.push_back(Tavol_User::RegisterLoad(load));
  if (load.Succeeded() && load.Result() != nullptr && load.Result()->sprite) {
    sprite = load.Result()->sprite;
  } else {
    engine::Log::Error("[FaceViewController] ERROR: No se ha podido cargar el sprite referenciado.");
  }
}

void BtnPlayerController::SetAsSelected() {
  if (selected) return;
  SetBackground(sprSelected);
  selected = true;
}

// Has no early return, unlike SetAsSelected: selected starts false, so a first call must still
// draw the unselected background.
void BtnPlayerController::SetAsUnSelected() {
  SetBackground(sprUnselected);
  selected = false;
}

// The key is kept even when there is no image or art to draw it with, so backgroundKey() tells the
// wanted look.
void BtnPlayerController::SetBackground(const std::string& key) {
  backgroundKey_ = key;
  engine::Image* image = imgButton.get();
  auto* art = Tavol_Utils::InterfaceArt::Of(world());
  if (image != nullptr && art != nullptr && !key.empty()) art->Apply(*image, key);
}

void BtnPlayerController::ShowDeleteIcon() {
  if (engine::GameObject* icon = deleteIcon.get()) {
    icon->SetActive(true);
    EffectsOn(*icon).ShowWithScale(0.2f, Tavol_UI::TAnimationEase::SPRING, 0.0f);
  }
}

void BtnPlayerController::HideDeleteIcon() {
  if (engine::GameObject* icon = deleteIcon.get()) icon->SetActive(false);
}

void BtnPlayerController::Click() { eventOnClick.Invoke(*this); }

void BtnPlayerController::OnDisable() {
  if (Tavol_Assets::AssetsManager* assets = Tavol_Assets::AssetsManager::Instance()) {
    assets->ReleaseAssets(listAssetsLoaded);
  }
  // Emptied so that a later disable does not release the same loads twice.
  listAssetsLoaded.clear();
}

}  // namespace Tavol_PlayerSelection
