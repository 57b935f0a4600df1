#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/viewer/framework/FichaController.h"
#include "engine/core/World.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"

namespace engine {
class AssetCatalogue;
}

namespace Tavol_Robot {
class VisorFichasRobot_SC;
class RobotLevel_SO;
}  // namespace Tavol_Robot

namespace Tavol_Visores {

class FichaViewController;
class VisorFichas_SC;
class VisorFichas_UI;
class VisorFichasTesting_SC;

namespace testing_viewer {

// One card of a test slot.
struct CardSpec {
  std::string kind = "buttons";  // buttons | images | test | numeric | verbsH | verbsV
  bool narration = true;
};

// A world with the managers the viewer talks to (application state, storage on a real SQLite file in a
// temporary folder), a small catalogue of test content and the viewer screen.
class ViewerTestWorld {
 public:
  ViewerTestWorld();
  ~ViewerTestWorld();

  // A slot with `cards` cards of the given kinds (cycled), its prize list and numbers; it is its own
  // reinforcement slot. `alsoListed` are card ids the slot lists besides its own (another slot's card, or
  // one the catalogue does not have).
  void AddSlot(const std::string& slotId, const std::vector<CardSpec>& kinds, int cards,
               int numFichasAResolver, int numComodines,
               std::vector<std::string> prizes = {"item_gorro_test"},
               std::vector<std::string> alsoListed = {});
  // Writes the catalogue and starts the managers; the viewer opens on `slotId` with `leftHanded` player.
  void Start(const std::string& slotId, bool leftHanded = false);
  // The same with a robot manager whose sessions have `cardsPerSession` cards over these levels, and the
  // viewer in robot mode (the slots of the catalogue are all of the first year).
  void StartRobot(int cardsPerSession, std::vector<std::shared_ptr<const Tavol_Robot::RobotLevel_SO>> levels);
  // Builds the viewer screen again (leaving and coming back).
  void Reopen();
  void CloseViewer();
  void OpenTesting(const std::vector<std::string>& ids);

  void Run(double seconds) { world.RunFor(seconds); }
  bool RunUntil(const std::function<bool()>& done, double maxSeconds = 20);

  VisorFichas_SC* Session() const;
  VisorFichas_UI* Ui() const;
  FichaViewController* View() const;
  VisorFichasTesting_SC* Testing() const;
  Tavol_Robot::VisorFichasRobot_SC* Robot() const;
  FichaController* Current() const;

  // Answers the card on screen right or wrong through its own inputs and the check button.
  void Answer(bool right);
  // Waits until a card is on screen and fully loaded.
  bool WaitForCard();

  int PlayerId() const;
  int StoredStars(const std::string& slotId) const;
  int StoredJokers(const std::string& slotId) const;
  bool HasProgress(const std::string& slotId) const;

  testsupport::TempDir dir;
  engine::World world;
  testsupport::TestCatalogue catalogue;
  std::string slotId;

 private:
  void StartManagers(bool leftHanded);
  engine::GameObject* viewer_ = nullptr;
};

}  // namespace testing_viewer
}  // namespace Tavol_Visores
