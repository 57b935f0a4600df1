#pragma once

#include <string>
#include <vector>

#include "app/core/UI_Button_Two_States.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/input/PointerEvents.h"
#include "engine/widgets/Text.h"

namespace engine {
class Image;
}

namespace Tavol_SlotSelection {

class SlotSelection_SC;

// The transparent surface over the slot pages: horizontal swipes change page with a scroll, the dots and
// the next and previous buttons follow the page on show, taps reach the slot under the finger, and a
// pressed slot shows its pressed look.
class TouchPad : public engine::Behaviour,
                 public engine::IBeginDragHandler,
                 public engine::IDragHandler,
                 public engine::IEndDragHandler,
                 public engine::IPointerClickHandler,
                 public engine::IPointerDownHandler,
                 public engine::IPointerUpHandler {
 public:
  static constexpr int kFactorSensibilidad = 50;

  int distanciaArrastre = 1;
  float durationScroll = 0.5f;
  bool dragging = false;
  std::string sprNavigatorOn = "ui/punto_activo";
  std::string sprNavigatorOff = "ui/punto_inactivo";
  engine::WeakRef<engine::GameObject> containerNavigator;
  engine::WeakRef<engine::GameObject> btnNext;
  engine::WeakRef<engine::GameObject> btnPrevious;
  engine::WeakRef<engine::GameObject> trPanelToMoveWhenDragging;
  engine::WeakRef<engine::GameObject> rtPanelPages;
  std::vector<engine::WeakRef<engine::GameObject>> listPages;
  std::vector<engine::WeakRef<engine::GameObject>> listNavigators;
  // The dots' full size and spacing in the navigator's row, and the smallest they are made to fit it;
  // more pages than fit at that are counted in a text instead ("3 / 17").
  float dotSize = 32;
  float dotSpacing = 14;
  float minDotSize = 16;
  engine::WeakRef<engine::Text> txtPageCounter;
  engine::Vector2 beginDragPosition;
  engine::Vector2 endDragPosition;
  bool dragLeftToRight = false;
  int currentIndexPageShowing = 0;
  bool blockedButtons = false;
  float offsetForScroll = 0;
  engine::WeakRef<Tavol_UI::UI_Button_Two_States> twoStatesButtonControllerPressed;
  engine::WeakRef<SlotSelection_SC> sceneController;

  void SetTouchpadWithPages(const std::vector<engine::WeakRef<engine::GameObject>>& pages,
                            SlotSelection_SC& controller);
  void MoveToPage(int numPage, bool withScroll);
  int GetCurrentPageShowing() const { return currentIndexPageShowing; }
  int PageCount() const { return static_cast<int>(listPages.size()); }
  // A scroll is under way.
  bool Scrolling() const;
  void ClickNext();
  void ClickPrevious();

  void OnBeginDrag(engine::PointerEventData& data) override;
  void OnDrag(engine::PointerEventData& data) override;
  void OnEndDrag(engine::PointerEventData& data) override;
  void OnPointerClick(engine::PointerEventData& data) override;
  void OnPointerDown(engine::PointerEventData& data) override;
  void OnPointerUp(engine::PointerEventData& data) override;

  std::string KindName() const override { return "TouchPad"; }

 protected:
  void Awake() override;

 private:
  // Scrolls one page (-1 previous, +1 next); false when there is no page there.
  bool ScrollOnePage(int direction);
  void ScrollBy(int pages, bool withScroll);
  void UpdateDots(int previous);
  void UpdateButtons();
  void SetSurfaceTouchable(bool touchable);
  void MeasureOffset();
  engine::Task UpdateButtonsAfterScroll();
  engine::Task UnblockAfterScroll();

  float panelTargetX_ = 0;
};

}  // namespace Tavol_SlotSelection
