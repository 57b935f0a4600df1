/*
 * Turns touches on the surface over the slot pages into page changes, slot taps and pressed looks.
 * SetTouchpadWithPages has to run after each rebuild of the pages; it resets the position, creates
 * the dots or the counter and lets the surface take touches. Arrow clicks and swipes go through
 * ScrollOnePage, while MoveToPage jumps to a given page; both move the panel with ScrollBy and
 * then update currentIndexPageShowing, which the dots and arrows are drawn from. Because the
 * surface covers the slots, taps and presses cast their own ray to find what lies beneath it.
 */
#include "app/slots/TouchPad.h"

#include <cmath>

#include "app/core/InterfaceArt.h"
#include "app/core/ScreenKit.h"
#include "app/slots/SlotPaging.h"
#include "app/slots/SlotSelectionControllers.h"
#include "app/slots/SlotSelection_SC.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/Raycasting.h"
#include "engine/render/Screen.h"
#include "engine/tween/TweenManager.h"
#include "engine/widgets/HorizontalOrVerticalLayoutGroup.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/UiSpace.h"

namespace Tavol_SlotSelection {

namespace {
// Hides by scaling to zero, so the object stays active and its components keep working. A
// reference that is not set is passed over.
void SetShown(const engine::WeakRef<engine::GameObject>& object, bool shown) {
  if (engine::GameObject* target = object.get())
    target->rect().localScale = shown ? engine::Vector3{1, 1, 1} : engine::Vector3{0, 0, 1};
}

std::vector<engine::GameObject*> ObjectsUnder(engine::World& world, engine::Vector2 canvasPoint) {
  const engine::Screen* screen = world.services().Find<engine::Screen>();
  // Without a Screen service the ray is cast on a canvas of 1280 x 800.
  const engine::Vector2 canvas = screen != nullptr ? screen->canvasSize() : engine::Vector2{1280, 800};
  return engine::RaycastUi(world, canvasPoint, canvas);
}

// The component of that kind on the object or its nearest ancestor.
template <class T>
T* Up(engine::GameObject* object) {
  // Starts at the object itself and climbs to the root, so a hit on any part of a slot leads to
  // the controller on the slot's root.
  for (; object != nullptr; object = object->parent()) {
    if (T* found = object->GetComponent<T>()) return found;
  }
  return nullptr;
}
}  // namespace

// There is nothing to turn or tap before the first pages arrive, so the surface lets touches
// through and the arrows are hidden.
void TouchPad::Awake() {
  SetSurfaceTouchable(false);
  SetShown(btnNext, false);
  SetShown(btnPrevious, false);
}

void TouchPad::SetSurfaceTouchable(bool touchable) {
  if (auto* image = gameObject().GetComponent<engine::Image>()) image->raycastTarget = touchable;
}

void TouchPad::MeasureOffset() {
  engine::GameObject* panel = rtPanelPages.get();
  // One page is as wide as the panel that clips it. The surface's own width serves when that panel
  // is not set.
  offsetForScroll = panel != nullptr ? engine::RectSizeOf(*panel).x : engine::RectSizeOf(gameObject()).x;
}

void TouchPad::SetTouchpadWithPages(const std::vector<engine::WeakRef<engine::GameObject>>& pages,
                                    SlotSelection_SC& controller) {
  listPages = pages;
  sceneController = &controller;
  SetSurfaceTouchable(true);
  blockedButtons = false;
  currentIndexPageShowing = 0;
  MeasureOffset();
  if (engine::GameObject* panel = trPanelToMoveWhenDragging.get()) {
    // A scroll still running from the earlier pages would go on writing the position and pull the
    // new first page away, so it is stopped before the reset.
    world().tweens().KillAll(*panel);
    panel->rect().anchoredPosition.x = 0;
  }
  panelTargetX_ = 0;
  for (const auto& dot : listNavigators) {
    if (engine::GameObject* object = dot.get()) world().Destroy(*object);
  }
  listNavigators.clear();
  if (engine::Text* counter = txtPageCounter.get()) world().Destroy(counter->gameObject());
  txtPageCounter = nullptr;
  engine::GameObject* container = containerNavigator.get();
  // A single page, or none, gets neither dots nor a counter, and UpdateButtons hides both arrows
  // for it.
  if (listPages.size() > 1 && container != nullptr) {
    auto* row = container->GetComponent<engine::HorizontalLayoutGroup>();
    // Nine pages fill the row of 400 at full size (9 x 32 + 8 x 14). Ten would need 446, so dots
    // and gaps shrink to about 28.7 and 12.6. Once the dots would fall below minDotSize, the
    // answer is a counter.
    const PageDots fit =
        FitPageDots(PageCount(), engine::RectSizeOf(*container).x, dotSize, dotSpacing, minDotSize);
    if (fit.counter) {
      // Sets the full spacing again, since an earlier set of pages may have left a reduced one in
      // the row.
      if (row != nullptr) row->spacing = dotSpacing;
      engine::GameObject& counter = Tavol_Utils::kit::TextNode(
          container, "PageCounter", Tavol_Utils::kit::At({0.5f, 0.5f}, {0, 0}, {160, 32}), "", 26,
          Tavol_Utils::kit::kInk, true);
      txtPageCounter = counter.GetComponent<engine::Text>();
    } else {
      if (row != nullptr) row->spacing = fit.spacing;
      auto* art = Tavol_Utils::InterfaceArt::Of(world());
      for (std::size_t i = 0; i < listPages.size(); ++i) {
        engine::GameObject& dot = world().CreateObject("Dot" + std::to_string(i + 1), container);
        dot.rect().sizeDelta = {fit.size, fit.size};
        auto& image = dot.AddComponent<engine::Image>();
        image.raycastTarget = false;
        image.preserveAspect = true;
        if (art != nullptr) art->Apply(image, i == 0 ? sprNavigatorOn : sprNavigatorOff);
        listNavigators.emplace_back(&dot);
      }
    }
  }
  // -1 stands for no earlier page, so no dot is switched off.
  UpdateDots(-1);
  UpdateButtons();
}

void TouchPad::MoveToPage(int numPage, bool withScroll) {
  if (numPage < 0 || numPage >= PageCount()) {
    engine::Log::Error("[TouchPad] ERROR: Se ha intentado mover a una pagina que no existe");
    return;
  }
  const int previous = currentIndexPageShowing;
  // The distance comes from the old index, so the scroll has to be started before the index
  // changes.
  ScrollBy(numPage - currentIndexPageShowing, withScroll);
  currentIndexPageShowing = numPage;
  UpdateDots(previous);
  UpdateButtons();
}

void TouchPad::ScrollBy(int pages, bool withScroll) {
  engine::GameObject* panel = trPanelToMoveWhenDragging.get();
  if (panel == nullptr || pages == 0) return;
  if (offsetForScroll <= 0) MeasureOffset();
  // Counts from where the panel is heading, not from where it is now. With pages 900 wide, a
  // second swipe in the middle of the first scroll goes from a target of -900 to -1800, and the
  // panel still stops exactly on a page.
  panelTargetX_ -= static_cast<float>(pages) * offsetForScroll;
  world().tweens().KillAll(*panel);
  if (!withScroll) {
    panel->rect().anchoredPosition.x = panelTargetX_;
    return;
  }
  const engine::Vector2 to{panelTargetX_, panel->rect().anchoredPosition.y};
  // The time grows with the distance: three pages take 3 x 0.5 = 1.5 seconds.
  world()
      .tweens()
      .AnchoredPosition(*panel, to, durationScroll * static_cast<float>(std::abs(pages)))
      .SetEase(engine::Ease::EaseOutQuad);
}

bool TouchPad::Scrolling() const {
  const engine::GameObject* panel = trPanelToMoveWhenDragging.get();
  return panel != nullptr && world().tweens().IsTweening(*panel);
}

bool TouchPad::ScrollOnePage(int direction) {
  const int target = StepPage(currentIndexPageShowing, direction, PageCount());
  // StepPage gives back the same page at either end, so nothing moves there.
  if (target == currentIndexPageShowing) return false;
  const int previous = currentIndexPageShowing;
  ScrollBy(direction, true);
  // The index and the dots change as the scroll starts, while the arrows wait for it to end. A
  // further swipe during the scroll therefore counts from the new page.
  currentIndexPageShowing = target;
  UpdateDots(previous);
  StartTask(UpdateButtonsAfterScroll());
  return true;
}

engine::Task TouchPad::UpdateButtonsAfterScroll() {
  co_await engine::WaitForSeconds(durationScroll);
  // Reads the index after the wait, so when two swipes follow closely, both tasks show the arrows
  // of the latest page.
  UpdateButtons();
}

engine::Task TouchPad::UnblockAfterScroll() {
  co_await engine::WaitForSeconds(durationScroll);
  blockedButtons = false;
}

void TouchPad::UpdateDots(int previous) {
  if (engine::Text* counter = txtPageCounter.get()) {
    counter->SetText(std::to_string(currentIndexPageShowing + 1) + " / " + std::to_string(PageCount()));
  }
  auto* art = Tavol_Utils::InterfaceArt::Of(world());
  if (art == nullptr) return;
  auto set = [&](int index, const std::string& key) {
    // Covers -1, and also the counter and single-page cases, where the list of dots is empty.
    if (index < 0 || index >= static_cast<int>(listNavigators.size())) return;
    if (engine::GameObject* dot = listNavigators[static_cast<std::size_t>(index)].get()) {
      if (auto* image = dot->GetComponent<engine::Image>()) art->Apply(*image, key);
    }
  };
  set(previous, sprNavigatorOff);
  set(currentIndexPageShowing, sprNavigatorOn);
}

void TouchPad::UpdateButtons() {
  SetShown(btnPrevious, currentIndexPageShowing > 0);
  SetShown(btnNext, currentIndexPageShowing < PageCount() - 1);
}

void TouchPad::ClickNext() {
  if (blockedButtons) return;
  // Holds off further arrow clicks for the length of one scroll, even if there was no page to go
  // to. Swipes do not look at this flag.
  blockedButtons = true;
  ScrollOnePage(1);
  StartTask(UnblockAfterScroll());
}

void TouchPad::ClickPrevious() {
  if (blockedButtons) return;
  blockedButtons = true;
  ScrollOnePage(-1);
  StartTask(UnblockAfterScroll());
}

void TouchPad::OnBeginDrag(engine::PointerEventData& data) {
  dragging = true;
  beginDragPosition = data.position;
}

void TouchPad::OnDrag(engine::PointerEventData&) {}

void TouchPad::OnEndDrag(engine::PointerEventData& data) {
  endDragPosition = data.position;
  // The drag started where the finger went down, not where the event system noticed it.
  const float beginX = data.pressPosition.x;
  // A positive direction is a finger moving left, which brings the next page. Drags that are too
  // short give 0 and leave the page as it is.
  const int direction = SwipeDirection(beginX, endDragPosition.x, distanciaArrastre);
  if (direction != 0) {
    dragLeftToRight = direction < 0;
    ScrollOnePage(direction);
  }
  dragging = false;
}

void TouchPad::OnPointerClick(engine::PointerEventData& data) {
  // Either flag means the finger is dragging, so letting go over a slot at the end of a swipe does
  // not open it.
  if (dragging || data.dragging) return;
  SlotSelection_SC* screen = sceneController.get();
  if (screen == nullptr) return;
  // The ray can also hit the surface itself; no SlotController is found above it, so the search
  // goes on to the next object. The first slot found ends it.
  for (engine::GameObject* object : ObjectsUnder(world(), data.position)) {
    if (auto* slot = Up<SlotController>(object)) {
      screen->OnSlotClicked(*slot);
      return;
    }
  }
}

void TouchPad::OnPointerDown(engine::PointerEventData& data) {
  for (engine::GameObject* object : ObjectsUnder(world(), data.position)) {
    if (auto* button = Up<Tavol_UI::UI_Button_Two_States>(object)) {
      // Passes over buttons without a pressed look and the one already held down, so a second hit
      // on the same button does not press it twice.
      if (button->Blocked() || button == twoStatesButtonControllerPressed.get()) continue;
      button->SetDown();
      twoStatesButtonControllerPressed = button;
    }
  }
}

void TouchPad::OnPointerUp(engine::PointerEventData&) {
  // Releases the button remembered from the press, not the one under the finger now, so a slot
  // does not stay pressed when the finger slides off it. The reference is empty if the slot was
  // destroyed meanwhile.
  if (Tavol_UI::UI_Button_Two_States* button = twoStatesButtonControllerPressed.get()) button->OnPointerUp();
  twoStatesButtonControllerPressed = nullptr;
}

}  // namespace Tavol_SlotSelection
