/*
 * Gives the viewer one way to find the asset catalogue, start loads, read their results and hand
 * them back. A reference goes through StartReferenceLoad to a handle, SpriteOf or ClipOf takes the
 * media out of it, and RegisterLoad records it for ReleaseLoads. Lookup, registration and release
 * prefer a running AssetsManager and fall back to working without one. A missing catalogue or an
 * invalid reference gives an empty handle, and a failed load gives a null result.
 */
#include "app/viewer/framework/FichaAssets.h"

#include "app/content/AssetsManager.h"
#include "app/content/ContentDefinitions.h"
#include "app/content/FichaSelectionWithButtons_SO.h"
#include "app/content/FichaSelectionWithImages_SO.h"
#include "app/content/FichaTest_SO.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/widgets/Image.h"

namespace Tavol_Visores {

Tavol_Assets::AssetInfo RegisterLoad(const engine::AsyncOperationHandle& handle, bool canBeReleased) {
  if (auto* assets = Tavol_Assets::AssetsManager::Instance()) return assets->AddAsset(handle, canBeReleased);
  return Tavol_Assets::AssetInfo(handle, canBeReleased);
}

void ReleaseLoads(const std::vector<Tavol_Assets::AssetInfo>& loads) {
  if (auto* assets = Tavol_Assets::AssetsManager::Instance()) {
    assets->ReleaseAssets(loads);
    return;
  }
  for (const Tavol_Assets::AssetInfo& load : loads) {
    engine::AsyncOperationHandle handle = load.operationHandle;
    // The flag is tested first: a load marked as not releasable is left alone, yet logs the same
    // warning as a release that fails.
    if (!load.canBeReleased || !handle.Release()) {
      engine::Log::Warning("El asset no se ha podido liberar: " + handle.DebugName());
    }
  }
}

namespace {
// Which catalogue the content definitions were taught to on behalf of the viewer.
struct ViewerDecoders {
  // Only compared by address, to tell whether the same catalogue is being asked for again.
  engine::AssetCatalogue* catalogue = nullptr;
};

// A manager that has no catalogue does not end the search: the world's service is tried next, and
// null comes back if that is missing too.
engine::AssetCatalogue* FindCatalogue(engine::World& world) {
  if (auto* assets = Tavol_Assets::AssetsManager::Instance()) {
    if (engine::AssetCatalogue* catalogue = assets->Catalogue()) return catalogue;
  }
  return world.services().Find<engine::AssetCatalogue>();
}
}  // namespace

engine::AssetCatalogue* ViewerCatalogue(engine::World& world) {
  engine::AssetCatalogue* catalogue = FindCatalogue(world);
  if (catalogue == nullptr) return nullptr;
  // The viewer reads decoded definitions; a catalogue nobody taught them to learns them here, once.
  auto* taught = world.services().Find<ViewerDecoders>();
  // The record is kept as a service of the world, so it outlives this call and each world
  // remembers its own catalogue.
  if (taught == nullptr) taught = &world.services().Emplace<ViewerDecoders>();
  // With a manager running, nothing is registered here. Without one, the first call finds null
  // recorded, registers the definitions and stores the catalogue; the next call finds the same
  // pointer and registers nothing.
  if (taught->catalogue != catalogue && Tavol_Assets::AssetsManager::Instance() == nullptr) {
    Tavol_Content::RegisterContentDefinitions(*catalogue);
  }
  taught->catalogue = catalogue;
  return catalogue;
}

bool IsReferenceSet(const AssetRef& reference) { return reference.RuntimeKeyIsValid(); }

bool HasReferenceObject(const AssetRef& reference) { return reference.RuntimeKeyIsValid(); }

namespace {
// Reads a load only when it is valid, finished and successful. Otherwise the result is null, which
// LoadSpriteCounted and LoadClipCounted take as the sign to start a load of their own.
std::shared_ptr<const engine::LoadedAsset> HeldResult(const AssetRef& reference) {
  const engine::AsyncOperationHandle& handle = reference.OperationHandle();
  if (!handle.IsValid() || !handle.IsDone() || !handle.Succeeded()) return nullptr;
  return handle.Result();
}
}  // namespace

SpriteRef AlreadyLoadedSprite(const AssetRef& reference) {
  auto result = HeldResult(reference);
  return result != nullptr ? result->sprite : nullptr;
}

AudioClipRef AlreadyLoadedClip(const AssetRef& reference) {
  auto result = HeldResult(reference);
  return result != nullptr ? result->audioClip : nullptr;
}

bool IsClipLoaded(const AudioClipRef& clip) { return clip != nullptr; }

void SetSprite(engine::GameObject* object, SpriteRef sprite) {
  if (object == nullptr) return;
  if (auto* image = object->GetComponent<engine::Image>()) image->SetSprite(std::move(sprite));
}

void SetAudioClip(engine::GameObject* object, AudioClipRef clip) {
  if (object == nullptr) return;
  if (auto* source = object->GetComponent<engine::AudioSource>()) {
    // Stopped before the clip is replaced, so the source is not playing while its clip changes.
    // The new clip is not started here.
    source->Stop();
    source->clip = std::move(clip);
  }
}

engine::AsyncOperationHandle StartReferenceLoad(engine::World& world, const AssetRef& reference) {
  engine::AssetCatalogue* catalogue = ViewerCatalogue(world);
  if (catalogue == nullptr || !reference.RuntimeKeyIsValid()) return {};
  // A load of our own each time: the definition's reference keeps no load for us to share and release.
  return catalogue->LoadAssetAsync(reference.key());
}

SpriteRef SpriteOf(const engine::AsyncOperationHandle& handle) {
  // Success is tested before the result is asked for, so a failed or empty handle yields null.
  auto result = handle.Succeeded() ? handle.Result() : nullptr;
  return result != nullptr ? result->sprite : nullptr;
}

AudioClipRef ClipOf(const engine::AsyncOperationHandle& handle) {
  auto result = handle.Succeeded() ? handle.Result() : nullptr;
  return result != nullptr ? result->audioClip : nullptr;
}

// Collects the keys in a fixed order: both narrations, then the media of the card's own kind.
// Unset references are skipped and duplicates are kept. With both narrations set and two image
// items that each have a picture and a clip, the result has 2 + 2 * 2 = 6 keys.
std::vector<std::string> MediaKeysOf(const Tavol_Content::FichaBase_SO& ficha) {
  std::vector<std::string> keys;
  auto add = [&keys](const AssetRef& reference) {
    if (reference.RuntimeKeyIsValid()) keys.push_back(reference.key());
  };
  add(ficha.locucionEnunciadoSlot);
  add(ficha.locucionPlanteamiento);
  // The casts look at the concrete type of the card; a card that matches none of them contributes
  // just its narrations.
  if (auto* buttons = dynamic_cast<const Tavol_Content::FichaSelectionWithButtons_SO*>(&ficha))
    add(buttons->imagen);
  if (auto* test = dynamic_cast<const Tavol_Content::FichaTest_SO*>(&ficha)) add(test->imagenCentral);
  if (auto* images = dynamic_cast<const Tavol_Content::FichaSelectionWithImages_SO*>(&ficha)) {
    for (const auto& item : images->listSeleccionItems) {
      add(item.imagen);
      add(item.locucionItem);
    }
  }
  return keys;
}

DefinitionLoad DefinitionLoad::Start(engine::World& world, const std::string& key) {
  DefinitionLoad load;
  // Without a catalogue the handle stays empty, and As() then returns null.
  if (engine::AssetCatalogue* catalogue = ViewerCatalogue(world))
    load.handle_ = catalogue->LoadAssetAsync(key);
  return load;
}

}  // namespace Tavol_Visores
