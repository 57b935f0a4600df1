/*
 * Resets the run's course, mode and connection type when the object wakes, and calls SetLoaded
 * last, once that state is in place. The area goes straight to and from the world's settings on
 * each call, so Init leaves the stored choice alone.
 */
#include "app/core/AppManager.h"

#include "app/core/Utils.h"
#include "engine/core/World.h"

namespace Tavol_Utils {
namespace {

// Curso::Primero and Area::ORTOGRAFIA; the values are fixed (stored and sent to the server).
constexpr auto kCursoPrimero = static_cast<Tavol_Content::Curso>(1);
constexpr auto kAreaOrtografia = static_cast<Tavol_Content::Area>(0);

}  // namespace

void AppManager::Awake() {
  AppManager* registered = Instance();
  if (!IsInitialized()) {
    world().DontDestroyOnLoad(gameObject());
  } else if (registered != nullptr && registered != this) {
    world().Destroy(gameObject());
  }
  RegisterInstance();
  Init();
}

void AppManager::Init() {
  // Assigned directly rather than through SetCurso, so listeners of eventCursoChanged are not told
  // of the reset.
  curso_ = kCursoPrimero;
  Mode = AppMode::Standard;
  ConnectionType = AppConnectionType::NO_CONNECTION;
  SetLoaded();
}

void AppManager::SetCurso(Tavol_Content::Curso curso) {
  curso_ = curso;
  eventCursoChanged.Invoke(curso);
}

Tavol_Content::Area AppManager::GetArea() const {
  const engine::Settings& settings = world().settings();
  if (!settings.HasKey(Utils::kPlayerPrefKeyArea)) {
    return kAreaOrtografia;
  }
  return static_cast<Tavol_Content::Area>(settings.GetInt(Utils::kPlayerPrefKeyArea, 0));
}

void AppManager::SetArea(Tavol_Content::Area area) {
  world().settings().SetInt(Utils::kPlayerPrefKeyArea, static_cast<int>(area));
}

}  // namespace Tavol_Utils
