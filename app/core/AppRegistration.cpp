#include "app/core/AppRegistration.h"

#include "engine/core/World.h"

namespace Tavol_Utils {

std::string RegisterApplication(engine::World& world, const AppOptions& /*options*/) {
  // The start screen is filled in by the application core; until then it is an empty scene.
  world.RegisterScene("Start", [](engine::World& w) { w.CreateObject("Start"); });
  return "Start";
}

}  // namespace Tavol_Utils
