#pragma once

#include <initializer_list>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/content/FichaBase_SO.h"
#include "app/viewer/framework/FichaAssets.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"

namespace Tavol_Visores {

class FichaViewController;

// Carries the card and a count of mistakes.
using EventFicha = engine::Event<std::shared_ptr<const Tavol_Content::FichaBase_SO>, int>;

// The contract of a card kind: it loads a card into the shared card view, reports each wrong answer and
// the final right answer, and narrates the statement and the problem. One controller per kind serves a
// whole session; ClearFicha makes it ready for the next card.
class FichaController : public engine::Behaviour {
 public:
  engine::WeakRef<FichaViewController> fichaViewController;
  // Raised once when the card is solved, with the mistakes made on it.
  EventFicha eventOnFichaSuccess;
  // Raised after each wrong answer, with the mistakes so far (this one included).
  EventFicha eventOnFichaFailure;

  virtual void LoadFicha(std::shared_ptr<const Tavol_Content::FichaBase_SO> fichaInfo) = 0;
  virtual void ClearFicha() = 0;
  virtual void Success() = 0;
  virtual void Success(const std::string& idItem) = 0;
  virtual engine::Task Fail() = 0;
  virtual engine::Task Fail(const std::string& idItem) = 0;
  virtual void PlayPrimaryNarration();
  virtual engine::Task PlayPrimaryNarrationThenSecondaryNarration(float delay);
  virtual void PlaySecondaryNarration();
  virtual void StopAllNarrations();
  virtual engine::Task CheckForAsyncItemsLoaded();

  // Starts the statement-then-problem sequence as a task of this controller.
  void StartPrimaryNarrationThenSecondaryNarration(float delay);

  Tavol_Content::FichaStatus GetStatus() const { return status; }
  int GetFails() const { return fails; }
  bool IsLoaded() const { return status == Tavol_Content::FichaStatus::Loaded; }
  const std::shared_ptr<const Tavol_Content::FichaBase_SO>& GetFichaInfo() const { return fichaInfo; }
  int numItemsToLoadForTests() const { return numItemsToLoad; }
  std::size_t numAssetsLoadedForTests() const { return listAssetsLoaded.size(); }

 protected:
  void OnDisable() override;
  FichaViewController* View() const { return fichaViewController.get(); }
  // Gives every load back to the asset manager and returns to Loading with nothing counted.
  void ReleaseAssets();
  // The common answer reporting of the card kinds.
  void ReportSuccess();
  // Marks the answer wrong at once and, 0.5 s later, runs `showFailed` and raises the failure event.
  engine::Task ReportFailure(std::function<void()> showFailed);
  void StartCheckForAsyncItemsLoaded();
  // Starts a narration sequence of the card; StopAllNarrations stops it (and only such tasks, so a failure
  // reported just before a success still lands).
  void StartNarrationTask(engine::Task task);

  // Loads a picture or clip of the card: an already loaded reference is used at once without counting;
  // otherwise the load is counted, registered when it ends (whether it worked or not), and its result
  // delivered on success; a failure logs `errorLine`.
  void LoadSpriteCounted(const AssetRef& reference, std::function<void(SpriteRef)> deliver,
                         const std::string& errorLine);
  void LoadClipCounted(const AssetRef& reference, std::function<void(AudioClipRef)> deliver,
                       const std::string& errorLine);
  // The statement and problem narrations of the card, handed to the view.
  void LoadPrimaryNarration();
  void LoadSecondaryNarration();

  std::shared_ptr<const Tavol_Content::FichaBase_SO> fichaInfo;
  Tavol_Content::FichaStatus status = Tavol_Content::FichaStatus::Loading;
  int fails = 0;
  int numItemsToLoad = 0;
  std::vector<Tavol_Assets::AssetInfo> listAssetsLoaded;
  std::vector<engine::TaskHandle> narrationTasks_;

 private:
  engine::TaskHandle loadCheck_;
};

// The controller that plays a card of this kind (both verb layouts share one); none for an unknown kind.
FichaController* ControllerForKind(Tavol_Content::TFicha tipo, FichaController* test, FichaController* images,
                                   FichaController* buttons, FichaController* verbs);

// Connects a session to the right and wrong answers of every card kind it drives (absent kinds skipped);
// the connections end with the vector the session keeps.
void ConnectCardResults(
    std::initializer_list<FichaController*> controllers, std::vector<engine::EventConnection>& connections,
    std::function<void(std::shared_ptr<const Tavol_Content::FichaBase_SO>, int)> onSuccess,
    std::function<void(std::shared_ptr<const Tavol_Content::FichaBase_SO>, int)> onFailure);

}  // namespace Tavol_Visores
