#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/content/AssetInfo.h"
#include "app/content/FichaBase_SO.h"
#include "engine/assets/AssetReference.h"
#include "engine/assets/AsyncOperationHandle.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include "engine/core/Task.h"
#include "engine/render/Sprite.h"

namespace engine {
class AssetCatalogue;
class GameObject;
class World;
}  // namespace engine

namespace Tavol_Visores {

// Registers a finished load (whatever its outcome) so that it can be released later.
// Through AssetsManager when it runs (its registry), otherwise a plain record.
Tavol_Assets::AssetInfo RegisterLoad(const engine::AsyncOperationHandle& handle, bool canBeReleased = true);
// Releases every load of the list that may be released; a load already released logs a warning.
void ReleaseLoads(const std::vector<Tavol_Assets::AssetInfo>& loads);
// The catalogue the viewer loads from: AssetsManager's, else the world's catalogue service.
engine::AssetCatalogue* ViewerCatalogue(engine::World& world);

using AssetRef = engine::AssetReference;
using SpriteRef = engine::SpriteHandle;
using AudioClipRef = engine::AudioClipHandle;

// Card ids are written on the cards in development builds.
#ifdef NDEBUG
inline constexpr bool kShowFichaIds = false;
#else
inline constexpr bool kShowFichaIds = true;
#endif

bool IsReferenceSet(const AssetRef& reference);
// Whether the definition carries a reference at all (set or not).
bool HasReferenceObject(const AssetRef& reference);
// The result of a load the reference already holds (made earlier through the same reference).
SpriteRef AlreadyLoadedSprite(const AssetRef& reference);
AudioClipRef AlreadyLoadedClip(const AssetRef& reference);
// A delivered clip is decoded and ready; kept as a check for clips that arrive without their data.
bool IsClipLoaded(const AudioClipRef& clip);
void SetSprite(engine::GameObject* object, SpriteRef sprite);
void SetAudioClip(engine::GameObject* object, AudioClipRef clip);

// Starts the load of a reference through the catalogue; an invalid (failed) handle without one.
engine::AsyncOperationHandle StartReferenceLoad(engine::World& world, const AssetRef& reference);
SpriteRef SpriteOf(const engine::AsyncOperationHandle& handle);
AudioClipRef ClipOf(const engine::AsyncOperationHandle& handle);

// Loads one referenced picture or clip and registers the load in `loaded` (whatever its outcome); on
// success the result goes to `deliver`, otherwise `errorLine` is logged. Runs as a task of the owner of
// `loaded`.
template <class Result>
engine::Task LoadCounted(engine::World& world, AssetRef reference, std::function<void(Result)> deliver,
                         std::string errorLine, std::vector<Tavol_Assets::AssetInfo>& loaded) {
  engine::AsyncOperationHandle handle = StartReferenceLoad(world, reference);
  co_await engine::WaitFor(handle);
  loaded.push_back(RegisterLoad(handle, true));
  Result result{};
  if constexpr (std::is_same_v<Result, SpriteRef>) {
    result = SpriteOf(handle);
  } else {
    result = ClipOf(handle);
  }
  if (!handle.Succeeded() || result == nullptr) {
    engine::Log::Error(errorLine);
    co_return;
  }
  deliver(result);
}

// The keys of every picture and sound a card shows (to fetch them ahead of the card).
std::vector<std::string> MediaKeysOf(const Tavol_Content::FichaBase_SO& ficha);

// One definition (a slot or a card) loaded by key.
class DefinitionLoad {
 public:
  static DefinitionLoad Start(engine::World& world, const std::string& key);
  bool IsDone() const { return handle_.IsDone(); }
  Tavol_Assets::AssetInfo Register() const { return RegisterLoad(handle_, true); }
  template <class T>
  std::shared_ptr<const T> As() const {
    if (!handle_.Succeeded()) return nullptr;
    auto result = handle_.Result();
    return result != nullptr ? result->As<T>() : nullptr;
  }

 private:
  engine::AsyncOperationHandle handle_;
};

}  // namespace Tavol_Visores
