/*
 * Composes the avatar from the items in UserManager's Info and keeps it in step with that
 * manager's change event. A redraw puts each item in the map at once and starts a task that loads
 * its picture, draws it and reports back. The container is shrunk to nothing in Awake and grows
 * back when the count of finished items equals the number of worn ones. The face layer then gives
 * way to an animator if the facial data knows the worn face. The map, not the images, is what
 * later steps consult to learn what is worn.
 */
#include "app/players/UserAvatarController.h"

#include <algorithm>

#include "app/core/AppManager.h"
#include "app/core/UI_Effects.h"
#include "app/players/UserManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/Animator.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_User {
namespace {

using Tavol_Content::AvatarPart;

// The layers that are switched off when their part is not worn, and popped in from the costume screen.
bool IsOptionalLayer(AvatarPart part) {
  // Body and face count as permanent layers, so taking them off or putting them on with an effect
  // is treated differently from the other drawn parts.
  switch (part) {
    case AvatarPart::Traje:
    case AvatarPart::Pelo:
    case AvatarPart::Barba:
    case AvatarPart::Gafas:
    case AvatarPart::Gorro:
      return true;
    case AvatarPart::Cara:
    case AvatarPart::Cuerpo:
    case AvatarPart::Extra:
      return false;
  }
  return false;
}

// Reuses the component when there is one, so repeated effects on an object don't pile up new
// components.
Tavol_UI::UI_Effects& EffectsOn(engine::GameObject& object) {
  if (auto* effects = object.GetComponent<Tavol_UI::UI_Effects>()) return *effects;
  return object.AddComponent<Tavol_UI::UI_Effects>();
}

void SetObjectActive(engine::Component* component, bool active) {
  if (component != nullptr) component->gameObject().SetActive(active);
}

}  // namespace

void UserAvatarController::Awake() {
  // The avatar stays invisible until its parts are drawn.
  if (engine::Image* body = imgBody.get()) {
    if (engine::GameObject* container = body->gameObject().parent()) {
      parentContainer = container;
      // The scale must be saved before it is zeroed, since ShowAvatar uses the saved value as its
      // target. Without a body image or a parent for it, nothing is hidden and parentContainer
      // stays unset.
      parentContainerScale = container->rect().localScale;
      container->rect().localScale = {0, 0, 0};
    }
  }
}

void UserAvatarController::OnEnable() {
  if (UserManager* users = UserManager::Instance()) {
    // The callback captures this, so the connection is kept in userConnection_ and dropped in
    // OnDisable. The event's own argument is ignored; the redraw reads Info from the manager
    // again.
    userConnection_ = users->onUserInfoChanged.Connect([this](const UserInfo&) { OnUserInfoHasChanged(); });
  }
}

void UserAvatarController::OnDisable() {
  userConnection_.Disconnect();
  engine::Log::Warning(
      "ATENCIÓN: No estamos liberando los sprites usados en el avatar cuando cerramos el AvatarController.");
}

// The event tells only of changes made after connecting, so the first drawing takes whatever Info
// already holds.
void UserAvatarController::Start() {
  SetUserName();
  SetAvatarCurrentCostume();
  SetConnectedToSchoolIcon();
}

void UserAvatarController::SetUserName() {
  engine::Text* label = txtName.get();
  const UserManager* users = UserManager::Instance();
  if (label == nullptr || users == nullptr) return;
  label->SetText(dontShowSurname ? users->Info.Name : users->Info.Name + " " + users->Info.Surname);
}

void UserAvatarController::SetConnectedToSchoolIcon() {
  engine::GameObject* icon = connectedToSchoolIcon.get();
  if (icon == nullptr) return;
  if (ignoreConnectedToSchoolIcon) {
    icon->SetActive(false);
    return;
  }
  const Tavol_Utils::AppManager* app = Tavol_Utils::AppManager::Instance();
  // Without an AppManager the icon is hidden, just as when the connection type is another one.
  icon->SetActive(app != nullptr &&
                  app->ConnectionType == Tavol_Utils::AppConnectionType::CONNECTED_TO_SCHOOL);
}

void UserAvatarController::SetAvatarCurrentCostume() {
  const UserManager* users = UserManager::Instance();
  if (users == nullptr) return;
  // A copy: a redraw may replace the player's list while the items are being put on.
  const std::vector<ItemHandle> items = users->Info.ListCostumeItemsInfo;
  for (const ItemHandle& item : items) {
    // Each item reports to OnAvatarItemLoaded when its task ends, which is how the view knows when
    // to appear.
    SetAvatarPart(item, false, [this](const ItemHandle& loaded) { OnAvatarItemLoaded(loaded); });
  }
}

UserAvatarController::ItemHandle UserAvatarController::GetItemForPart(AvatarPart part) const {
  for (const auto& [worn, item] : dictCostumeItemsEquippedByCategory) {
    if (worn == part) return item;
  }
  return nullptr;
}

void UserAvatarController::SetAvatarPart(const ItemHandle& avatarInfo, bool withEffect,
                                         ItemCallback callback) {
  if (!avatarInfo) return;
  const AvatarPart part = avatarInfo->categoriaAvatarItem;
  // A linear search over a vector keeps the order in which parts were first put on; replacing an
  // item keeps its position.
  auto entry =
      std::find_if(dictCostumeItemsEquippedByCategory.begin(), dictCostumeItemsEquippedByCategory.end(),
                   [part](const auto& worn) { return worn.first == part; });
  if (entry == dictCostumeItemsEquippedByCategory.end()) {
    dictCostumeItemsEquippedByCategory.emplace_back(part, avatarInfo);
  } else {
    // The old item's reference has to be released before the entry is overwritten, while the old
    // handle can still be reached from here.
    if (entry->second) entry->second->assetReferenceForImage.ReleaseAsset();
    entry->second = avatarInfo;
  }
  StartTask(LoadSpriteForAvatarPart(avatarInfo, withEffect, std::move(callback)));
}

// The item and callback are taken by value because the coroutine goes on after its caller has
// returned. The local reference to the item's asset reference stays valid across the waits because
// the coroutine's own handle keeps the item alive.
engine::Task UserAvatarController::LoadSpriteForAvatarPart(ItemHandle avatarInfo, bool withEffect,
                                                           ItemCallback callback) {
  const engine::AssetReference& reference = avatarInfo->assetReferenceForImage;
  engine::SpriteHandle sprite;
  engine::AssetCatalogue* source = Catalogue();
  if (reference.IsValid()) {
    // The reference already holds a load (another view or an earlier put-on): use it and register it
    // once more, with its own count, so each registration can be released on its own.
    engine::AsyncOperationHandle load = reference.OperationHandle();
    load.Acquire();
    listAssetsLoaded.push_back(RegisterLoad(load));
    co_await engine::WaitFor(load);
    if (load.Succeeded() && load.Result()) sprite = load.Result()->sprite;
  } else if (source != nullptr && reference.RuntimeKeyIsValid()) {
    engine::AsyncOperationHandle load = reference.LoadAssetAsync(*source);
    listAssetsLoaded.push_back(RegisterLoad(load));
    co_await engine::WaitFor(load);
    if (load.Succeeded() && load.Result()) sprite = load.Result()->sprite;
  }
  // A failed load is logged but not fatal: ApplySprite leaves the layer alone and the callback
  // still runs. The item is therefore counted, and one bad picture doesn't keep the whole avatar
  // hidden.
  if (!sprite) {
    engine::Log::Error(
        "[UserAvatarController] ERROR: No se ha podido cargar la imagen del elemento de avatar: " +
        avatarInfo->id);
  }
  ApplySprite(avatarInfo, withEffect, sprite);
  if (callback) callback(avatarInfo);
}

void UserAvatarController::ApplySprite(const ItemHandle& avatarInfo, bool withEffect,
                                       const engine::SpriteHandle& sprite) {
  const AvatarPart part = avatarInfo->categoriaAvatarItem;
  if (part == AvatarPart::Extra) return;  // worn, but nothing is drawn for it
  engine::Image* image = ImageForPart(part);
  if (image == nullptr || !sprite) return;  // a picture that did not load leaves the layer as it was
  if (part == AvatarPart::Cara) {
    // The still picture is set even for an animated face, so it is ready if SetAnimatedFace finds
    // no animation. That call then decides which of the two face objects is active.
    image->SetSprite(sprite);
    image->SetEnabled(true);
    if (engine::Animator* animator = faceAnimator.get()) animator->gameObject().SetActive(false);
    SetAnimatedFace();
    return;
  }
  // For the body, withEffect makes no difference: its picture is simply swapped.
  if (withEffect && IsOptionalLayer(part)) {
    EffectsOn(image->gameObject()).ShowWithScale(0.15f, Tavol_UI::TAnimationEase::SPRING, 0.0f);
  }
  image->SetSprite(sprite);
  image->SetEnabled(true);
}

// Once the face's entry is gone, ShowRandomAnimation finds no face and fires no triggers, although
// the face layer itself stays visible.
void UserAvatarController::DisableAvatarPart(AvatarPart avatarPart) {
  std::erase_if(dictCostumeItemsEquippedByCategory,
                [avatarPart](const auto& worn) { return worn.first == avatarPart; });
  if (IsOptionalLayer(avatarPart)) {
    if (engine::Image* image = ImageForPart(avatarPart)) image->SetEnabled(false);
  }
}

void UserAvatarController::ReloadAvatar() {
  // Emptying the map first lets the loop below tell which parts are no longer worn.
  // SetAvatarCurrentCostume refills it before any picture needs to have loaded. If the player wore
  // hair and a hat and now wears only hair, Gorro has no entry and the hat image is disabled.
  dictCostumeItemsEquippedByCategory.clear();
  SetUserName();
  SetAvatarCurrentCostume();
  SetConnectedToSchoolIcon();
  for (AvatarPart part :
       {AvatarPart::Pelo, AvatarPart::Barba, AvatarPart::Gafas, AvatarPart::Gorro, AvatarPart::Traje}) {
    if (GetItemForPart(part) == nullptr) {
      if (engine::Image* image = ImageForPart(part)) image->SetEnabled(false);
    }
  }
}

std::vector<std::string> UserAvatarController::GetCurrentCostumeItemsIds() const {
  std::vector<std::string> ids;
  // The items are dereferenced without a check, which relies on SetAvatarPart turning null items
  // away before they reach the map.
  for (const auto& worn : dictCostumeItemsEquippedByCategory) ids.push_back(worn.second->id);
  return ids;
}

std::vector<UserAvatarController::ItemHandle> UserAvatarController::GetCurrentCostumeItemsInfo() const {
  std::vector<ItemHandle> items;
  for (const auto& worn : dictCostumeItemsEquippedByCategory) items.push_back(worn.second);
  return items;
}

void UserAvatarController::OnAvatarItemLoaded(const ItemHandle& /*avatarInfo*/) {
  ++numAvatarItemsLoaded;
  const UserManager* users = UserManager::Instance();
  // The test is for equality with the current list size. With five worn items the fifth finished
  // one shows the avatar; redrawing the same five takes the count from six to ten and doesn't
  // start the effect again.
  if (users != nullptr && numAvatarItemsLoaded == static_cast<int>(users->Info.ListCostumeItemsInfo.size())) {
    ShowAvatar();
  }
}

void UserAvatarController::ShowAvatar() {
  if (engine::GameObject* container = parentContainer.get()) {
    EffectsOn(*container)
        .ShowWithCustomScale(parentContainerScale, 0.05f, Tavol_UI::TAnimationEase::EASE_OUT, 0.0f);
  }
}

void UserAvatarController::SetAnimatedFace() {
  const ItemHandle face = GetItemForPart(AvatarPart::Cara);
  const FacialAnimationsData_SO* faces = FacialAnimations();
  // The facial data may still be null, because UserManager loads it in a task of its own. A face
  // drawn before then is shown as the still picture until a later redraw.
  const AnimatedFaceInfo* info = face && faces ? faces->GetAnimatedFaceInfoForFaceId(face->id) : nullptr;
  engine::Animator* animator = faceAnimator.get();
  if (info == nullptr || animator == nullptr) {
    SetObjectActive(animator, false);
    SetObjectActive(imgFace.get(), true);
    return;
  }
  animator->gameObject().SetActive(true);
  SetObjectActive(imgFace.get(), false);
  if (engine::Image* eyes = imgAnimatedEyes.get()) eyes->color = info->eyesColor;
  // The parameter name comes from the facial data, so it must match a bool in the animator.
  animator->SetBool(faces->triggerNameForSwitchFaceGender, info->isMaleFace);
  StartTask(RandomAnimations());
}

// The loop has no exit of its own. Counted from its start, the triggers come at about 2, 22 and 42
// seconds, and so on.
engine::Task UserAvatarController::RandomAnimations() {
  co_await engine::WaitForSeconds(kFirstFaceAnimationDelay);
  while (true) {
    ShowRandomAnimation();
    co_await engine::WaitForSeconds(kFaceAnimationInterval);
  }
}

void UserAvatarController::ShowRandomAnimation() {
  // The face is looked up anew each time, since another may have been put on since the loop began;
  // a face without animation data just skips the turn.
  const ItemHandle face = GetItemForPart(AvatarPart::Cara);
  const FacialAnimationsData_SO* faces = FacialAnimations();
  const AnimatedFaceInfo* info = face && faces ? faces->GetAnimatedFaceInfoForFaceId(face->id) : nullptr;
  engine::Animator* animator = faceAnimator.get();
  if (info == nullptr || animator == nullptr || info->listTriggers.empty()) return;
  // With three triggers this asks for Range(0, 3), and the result must be 0, 1 or 2 because it
  // indexes the list directly.
  const int index = world().random().Range(0, static_cast<int>(info->listTriggers.size()));
  // The enumerator's name is itself the trigger name, so renaming one means renaming the
  // animator's trigger too.
  animator->SetTrigger(
      std::string(Tavol_Content::EnumName(info->listTriggers[static_cast<std::size_t>(index)])));
}

// Callers must check for null: a layer may be unset in the scene or its image gone, and Extra has
// no layer at all.
engine::Image* UserAvatarController::ImageForPart(AvatarPart part) const {
  switch (part) {
    case AvatarPart::Cara:
      return imgFace.get();
    case AvatarPart::Cuerpo:
      return imgBody.get();
    case AvatarPart::Traje:
      return imgClothes.get();
    case AvatarPart::Pelo:
      return imgHair.get();
    case AvatarPart::Barba:
      return imgBeard.get();
    case AvatarPart::Gafas:
      return imgGlasses.get();
    case AvatarPart::Gorro:
      return imgHat.get();
    case AvatarPart::Extra:
      return nullptr;
  }
  return nullptr;
}

// The view's own data wins over the manager's. The pointer is non-owning and must not be kept
// across a wait, as the shared pointer behind it can be replaced.
const FacialAnimationsData_SO* UserAvatarController::FacialAnimations() const {
  if (facialAnimationsInfo) return facialAnimationsInfo.get();
  const UserManager* users = UserManager::Instance();
  return users != nullptr ? users->facialAnimationsData.get() : nullptr;
}

engine::AssetCatalogue* UserAvatarController::Catalogue() const {
  if (catalogue != nullptr) return catalogue;
  const UserManager* users = UserManager::Instance();
  return users != nullptr ? users->Catalogue() : nullptr;
}

}  // namespace Tavol_User
