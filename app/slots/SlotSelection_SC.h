#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/content/AssetInfo.h"
#include "app/content/ContentEnums.h"
#include "app/content/Curso_SO.h"
#include "app/content/Slot_SO.h"
#include "app/core/ScreenTranslations.h"
#include "app/protocol/ServerResponsesDownload.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"

namespace engine {
class Text;
}

namespace Tavol_SlotSelection {

class SlotController;
class TouchPad;
class CursoStatusBannerController;
class CursoMascotaController;

// The slot selection screen: the slots of the chosen course and area on pages of 12, with the course's
// status, its mascot and description, the area and course buttons, and the school's reinforcement marks.
class SlotSelection_SC : public engine::Behaviour {
 public:
  static constexpr int kMaxSlotsPerPage = 12;
  // Seconds the screen waits for every button's icon before it goes on.
  static constexpr double kSlotsLoadTimeout = 10.0;
  static constexpr const char* kTranslationsKey = "translations/slots";

  Tavol_Utils::ScreenTranslations translations;
  // Builders of a slot button and of a page (the scene's templates).
  std::function<engine::GameObject&(engine::GameObject& parent)> slotToInstantiate;
  std::function<engine::GameObject&(engine::GameObject& parent)> pageWithSlotsToInstantiate;
  engine::WeakRef<TouchPad> touchPadController;
  engine::WeakRef<engine::Text> txtCursoDescription;
  std::vector<std::shared_ptr<const Tavol_Content::Curso_SO>> listCursosInfo;
  engine::WeakRef<CursoStatusBannerController> cursoStatusBannerController;
  engine::WeakRef<CursoMascotaController> cursoMascotaController;
  // Where the pages go (the panel the touch pad moves).
  engine::WeakRef<engine::GameObject> pagesParent;
  std::vector<engine::WeakRef<engine::GameObject>> listPages;
  std::vector<engine::WeakRef<SlotController>> listSlotControllers;
  bool blockedButtons = false;
  std::vector<Tavol_Assets::AssetInfo> listAssetsLoaded;
  std::shared_ptr<const Tavol_Content::Curso_SO> currentCursoInfo;
  std::map<Tavol_Content::Area, std::vector<std::shared_ptr<const Tavol_Content::Slot_SO>>> dictSlotsByArea;

  void OnSlotClicked(SlotController& slot);
  void OnAreaChanged(Tavol_Content::Area area);
  void OnBeforeGoToBackScene();
  // The school's answer: every button whose slot it names gets the review mark.
  void MarkRefuerzos(const std::vector<Tavol_Server::RefuerzoInfo>& list);

  // Every button is built, loaded and shown (for scripts, tests and measures).
  bool ready() const { return ready_; }

  std::string KindName() const override { return "SlotSelection_SC"; }

 protected:
  void Start() override;
  void OnDestroy() override;

 private:
  engine::Task Open();
  engine::Task OpenCurso(Tavol_Content::Curso curso);
  engine::Task BuildButtons(Tavol_Content::Area area);
  engine::Task RebuildAfter(Tavol_Content::Area area, double seconds);
  engine::Task GoToViewer();
  void ClearPages();
  void RequestRefuerzos();
  void OnPremiumDownloaded();
  void ReleaseSlots();

  bool ready_ = false;
  // Bumped at every build, so answers of an earlier build do not act on the new buttons.
  std::uint64_t generation_ = 0;
  engine::EventConnection premiumConnection_;
  engine::EventConnection cursoConnection_;
  std::vector<engine::TaskHandle> serverCalls_;
};

}  // namespace Tavol_SlotSelection
