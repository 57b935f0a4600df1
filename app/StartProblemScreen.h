#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/AppRegistration.h"
#include "app/StartChecks.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"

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
  // The data folder's lock, taken by the start check (and by a retry) and held for the rest of the run.
  std::optional<engine::FileLock> dataFolderLock;
  // Called when the problem is found by the screen itself (a catalogue on a server that does not open);
  // a headless run with nobody to press the retry ends there.
  std::function<void()> onProblemFound;
};

// The controller of the screen shown instead of the start screen when the game cannot start: it says what
// is wrong in words for the child's parent, in the game's language, and tries again on its button. Once the
// cause is gone (the catalogue is back, the folder can be written), it goes on to the start screen.
// A catalogue on a server is opened here first, with nothing but the background shown, and the start
// screen follows as soon as it opens (from its server or from the copy kept by an earlier run).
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
  // True while a catalogue on a server is being opened.
  bool probing() const { return probing_; }
  std::string KindName() const override { return "StartProblem_SC"; }

 protected:
  void Start() override;

 private:
  void Show();
  void ShowPanel(bool shown);
  void StartOrProbe();
  engine::Task ProbeRemoteCatalogue();
  int retries_ = 0;
  bool probing_ = false;
};

// Registers the screen (kSceneStartProblem) over the shared state.
void RegisterStartProblemScene(engine::World& world, std::shared_ptr<StartProblemState> state);

}  // namespace Tavol_Utils
