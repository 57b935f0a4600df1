#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/AppRegistration.h"
#include "app/StartChecks.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace engine {
class Text;
class World;
}  // namespace engine

namespace Tavol_Utils {

inline constexpr const char* kSceneStartProblem = "StartProblem";

// The run's start problem: set before the first screen, cleared by a retry that finds none (so the
// executable can tell, when the run ends, whether the game ever started).
struct StartProblemState {
  AppOptions options;
  std::optional<StartProblem> problem;
};

// The controller of the screen shown instead of the start screen when the game cannot start: it says what
// is wrong in words for the child's parent, in the game's language, and tries again on its button. Once the
// cause is gone (the catalogue is back, the folder can be written), it goes on to the start screen.
class StartProblem_SC : public engine::Behaviour {
 public:
  std::shared_ptr<StartProblemState> state;
  engine::WeakRef<engine::GameObject> panel;
  engine::WeakRef<engine::Text> txtTitle;
  engine::WeakRef<engine::Text> txtDescription;
  engine::WeakRef<engine::Text> txtWhere;
  engine::WeakRef<engine::Text> txtRetry;
  // The scene opened once the game can start.
  std::string startScene = "Start";

  void ClickRetry();
  int retries() const { return retries_; }
  std::string KindName() const override { return "StartProblem_SC"; }

 protected:
  void Start() override { Show(); }

 private:
  void Show();
  int retries_ = 0;
};

// Registers the screen (kSceneStartProblem) over the shared state.
void RegisterStartProblemScene(engine::World& world, std::shared_ptr<StartProblemState> state);

}  // namespace Tavol_Utils
