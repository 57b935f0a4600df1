/*
 * Queues raw input and, once per frame, turns it into handler calls on scene objects. A press
 * picks the topmost object under the pointer and records who took the press and who takes drags in
 * pointers_; later moves and the release work from that record until it is erased. Text and keys
 * go to the focused field instead, and Escape falls through to the back action when no field is
 * focused. Handlers may change the scene, so objects are held by weak references and looked up
 * again between calls.
 */
#include "engine/input/EventSystem.h"

#include <algorithm>

#include "engine/input/BackAction.h"
#include "engine/input/Raycasting.h"
#include "engine/render/Screen.h"

namespace engine {
namespace {

// A Behaviour can be disabled on its own; other components count as live whenever their object is
// active.
bool ComponentLive(Component& c) {
  if (auto* b = dynamic_cast<Behaviour*>(&c)) return b->isActiveAndEnabled();
  return c.gameObject().activeInHierarchy();
}

template <class H>
bool HasHandler(const GameObject& object) {
  if (!object.activeInHierarchy()) return false;
  for (const auto& c : object.components()) {
    if (dynamic_cast<H*>(c.get()) != nullptr && ComponentLive(*c)) return true;
  }
  return false;
}

// The nearest object from `start` up to its root with an enabled handler of that kind.
template <class H>
GameObject* GetEventHandler(GameObject* start) {
  for (GameObject* o = start; o != nullptr; o = o->parent()) {
    if (HasHandler<H>(*o)) return o;
  }
  return nullptr;
}

// Calls every enabled handler of that kind on the object; false when it has none.
template <class H, class F>
bool Execute(GameObject* target, F&& call) {
  if (target == nullptr || !HasHandler<H>(*target)) return false;
  // The handlers are gathered before the first call, because a call may add, remove or destroy
  // components and upset a walk over the live list. Each is checked again just before its turn, so
  // one disabled by an earlier handler is skipped.
  std::vector<WeakRef<Component>> handlers;
  for (const auto& c : target->components()) {
    if (dynamic_cast<H*>(c.get()) != nullptr) handlers.emplace_back(c.get());
  }
  for (const WeakRef<Component>& ref : handlers) {
    Component* c = ref.get();
    if (c == nullptr || !ComponentLive(*c)) continue;
    call(*dynamic_cast<H*>(c));
  }
  return true;
}

// Only the nearest handling object gets the event, and it is returned so the caller can remember
// who took it; null means nobody up to the root did.
template <class H, class F>
GameObject* ExecuteHierarchy(GameObject* start, F&& call) {
  GameObject* handler = GetEventHandler<H>(start);
  if (handler != nullptr) Execute<H>(handler, call);
  return handler;
}

}  // namespace

EventSystem::EventSystem(World& world) : world_(world) {
  hook_ = world_.AddFrameHook(FramePhase::Input, [this] { ProcessQueued(); });
}

// The hook captures this, so it must not outlive the event system.
EventSystem::~EventSystem() { world_.RemoveFrameHook(hook_); }

void EventSystem::QueuePointerDown(int pointerId, Vector2 pixel) {
  queue_.push_back({RawEvent::Kind::Down, pointerId, pixel, {}, 0});
}
void EventSystem::QueuePointerMove(int pointerId, Vector2 pixel) {
  queue_.push_back({RawEvent::Kind::Move, pointerId, pixel, {}, 0});
}
void EventSystem::QueuePointerUp(int pointerId, Vector2 pixel) {
  queue_.push_back({RawEvent::Kind::Up, pointerId, pixel, {}, 0});
}
void EventSystem::QueueTextInput(std::string utf8) {
  queue_.push_back({RawEvent::Kind::Text, 0, {}, std::move(utf8), 0});
}
void EventSystem::QueueComposition(std::string utf8) {
  queue_.push_back({RawEvent::Kind::Composition, 0, {}, std::move(utf8), 0});
}
void EventSystem::QueueKey(SDL_Keycode key) { queue_.push_back({RawEvent::Kind::Key, 0, {}, {}, key}); }
void EventSystem::QueueScroll(Vector2 pixel, Vector2 notches) {
  queue_.push_back({RawEvent::Kind::Scroll, kMousePointerId, pixel, {}, 0, notches});
}

void EventSystem::ProcessQueued() {
  std::vector<RawEvent> events;
  // Swapping empties the queue first: input queued by a handler during the loop waits for the next
  // call and cannot disturb the iteration.
  events.swap(queue_);
  for (const RawEvent& e : events) {
    switch (e.kind) {
      case RawEvent::Kind::Down:
        HandleDown(e.pointerId, e.pixel);
        break;
      case RawEvent::Kind::Move:
        HandleMove(e.pointerId, e.pixel);
        break;
      case RawEvent::Kind::Up:
        HandleUp(e.pointerId, e.pixel);
        break;
      case RawEvent::Kind::Text:
        HandleText(e.text);
        break;
      case RawEvent::Kind::Composition:
        composition_ = focused_ ? e.text : std::string();
        break;
      case RawEvent::Kind::Key:
        HandleKey(e.key);
        break;
      case RawEvent::Kind::Scroll:
        HandleScroll(e.pixel, e.scroll);
        break;
    }
  }
}

Vector2 EventSystem::WindowToCanvas(Vector2 pixel) const {
  const Screen* screen = world_.services().Find<Screen>();
  return screen != nullptr ? screen->layout().WindowToCanvas(pixel) : pixel;
}

Vector2 EventSystem::CanvasToWindow(Vector2 point) const {
  const Screen* screen = world_.services().Find<Screen>();
  return screen != nullptr ? screen->layout().CanvasToWindow(point) : point;
}

std::vector<GameObject*> EventSystem::RaycastAll(Vector2 canvasPoint) const {
  const Screen* screen = world_.services().Find<Screen>();
  // Without a Screen, window pixels pass through as canvas units, and this fixed size stands in
  // for the canvas.
  const Vector2 canvas = screen != nullptr ? screen->canvasSize() : Vector2{1280, 800};
  return RaycastUi(world_, canvasPoint, canvas);
}

// pointers_ holds pressed pointers only, so a hovering mouse never counts.
bool EventSystem::IsPointerOverGameObject() const {
  return std::any_of(pointers_.begin(), pointers_.end(),
                     [](const auto& p) { return p.second.pointerCurrentRaycast.get() != nullptr; });
}

void EventSystem::UpdatePosition(PointerEventData& data, Vector2 pixel) const {
  const Vector2 position = WindowToCanvas(pixel);
  // The delta needs the old position, so it comes before the overwrite: from (100, 50) to (108,
  // 47) gives (8, -3).
  data.delta = position - data.position;
  data.position = position;
  data.screenPosition = pixel;
}

// The old field's edit ends before the new one begins, so the callback hears false, then true.
// Focusing the same field again changes nothing, while null or an object that is no text field
// just leaves no focus.
void EventSystem::SetFocus(GameObject* field) {
  if (field == focused_.get()) return;
  ClearFocus();
  if (field == nullptr || !IsTextField(*field)) return;
  focused_ = field;
  TextFieldBeginEdit(*field);
  if (onTextInputWanted) onTextInputWanted(true);
}

void EventSystem::ClearFocus() {
  GameObject* field = focused_.get();
  // The focus is dropped before the callbacks run, so code they call already sees no focused
  // field, and a nested ClearFocus does not end the edit twice.
  focused_ = WeakRef<GameObject>();
  composition_.clear();
  if (field != nullptr) {
    if (onTextInputWanted) onTextInputWanted(false);
    TextFieldEndEdit(*field);
  }
}

void EventSystem::HandleDown(int pointerId, Vector2 pixel) {
  // A second down without an up first releases the earlier press where it was last seen, so its
  // handlers still get their up.
  if (pointers_.count(pointerId) != 0) HandleUp(pointerId, pointers_[pointerId].screenPosition);
  PointerEventData data;
  data.pointerId = pointerId;
  data.position = WindowToCanvas(pixel);
  data.pressPosition = data.position;
  data.screenPosition = pixel;
  data.pressScreenPosition = pixel;
  const std::vector<GameObject*> hits = RaycastAll(data.position);
  GameObject* top = hits.empty() ? nullptr : hits.front();
  data.pointerCurrentRaycast = top;
  data.rawPointerPress = top;

  // A press away from the focused field ends its edit; a press on a field focuses it.
  GameObject* field = nullptr;
  // The press may land on a child of the field, such as its text, so the search climbs to the
  // nearest field.
  for (GameObject* o = top; o != nullptr; o = o->parent()) {
    if (IsTextField(*o)) {
      field = o;
      break;
    }
  }
  // A press on a field that is not interactable still ends another field's edit but takes no focus
  // itself.
  if (field != focused_.get()) ClearFocus();
  if (field != nullptr && TextFieldInteractable(*field)) SetFocus(field);

  GameObject* press =
      ExecuteHierarchy<IPointerDownHandler>(top, [&](IPointerDownHandler& h) { h.OnPointerDown(data); });
  // An object that handles only clicks has no down handler to call, yet it must be recorded as the
  // press for the release to click it.
  if (press == nullptr) press = GetEventHandler<IPointerClickHandler>(top);
  data.pointerPress = press;
  data.eligibleForClick = true;
  data.pointerDrag = GetEventHandler<IDragHandler>(top);
  pointers_[pointerId] = data;
}

void EventSystem::HandleMove(int pointerId, Vector2 pixel) {
  const auto it = pointers_.find(pointerId);
  if (it == pointers_.end()) return;  // hovering without a press: nothing to do
  PointerEventData& data = it->second;
  UpdatePosition(data, pixel);
  const std::vector<GameObject*> hits = RaycastAll(data.position);
  data.pointerCurrentRaycast = hits.empty() ? nullptr : hits.front();
  GameObject* drag = data.pointerDrag.get();
  if (drag == nullptr) return;
  if (!data.dragging) {
    // Measured in window pixels from the press point, not from the last move, so small steps add
    // up. An offset of (6, 8) has length 10 and already starts the drag.
    const Vector2 moved = pixel - data.pressScreenPosition;
    if (moved.Length() < kDragThresholdPixels) return;
    data.dragging = true;
    Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(data); });
    // When the same object takes both press and drag, it keeps the press and can still be clicked
    // on release.
    if (data.pointerPress.get() != drag) {
      Execute<IPointerUpHandler>(data.pointerPress.get(), [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
      data.eligibleForClick = false;
      data.pointerPress = WeakRef<GameObject>();
    }
  }
  // The first OnDrag follows OnBeginDrag within the same move.
  Execute<IDragHandler>(data.pointerDrag.get(), [&](IDragHandler& h) { h.OnDrag(data); });
}

void EventSystem::HandleUp(int pointerId, Vector2 pixel) {
  if (pointers_.count(pointerId) == 0) return;
  // A release at a new place counts as a move first, so a quick flick without move events can
  // still start a drag and lose its click.
  if (pointers_[pointerId].screenPosition != pixel) HandleMove(pointerId, pixel);
  // The record is copied and erased before any handler runs, so during up, click and end-drag this
  // pointer no longer counts as down.
  PointerEventData data = pointers_[pointerId];
  pointers_.erase(pointerId);
  UpdatePosition(data, pixel);
  const std::vector<GameObject*> hits = RaycastAll(data.position);
  GameObject* top = hits.empty() ? nullptr : hits.front();
  data.pointerCurrentRaycast = top;

  GameObject* press = data.pointerPress.get();
  Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(data); });
  // The click handler is searched again from the object under the release: letting go over a
  // button's label still clicks the button, while letting go elsewhere does not.
  GameObject* clickTarget = GetEventHandler<IPointerClickHandler>(top);
  if (press != nullptr && press == clickTarget && data.eligibleForClick) {
    Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(data); });
  }
  if (data.dragging) {
    Execute<IEndDragHandler>(data.pointerDrag.get(), [&](IEndDragHandler& h) { h.OnEndDrag(data); });
  }
}

void EventSystem::HandleScroll(Vector2 pixel, Vector2 notches) {
  if (notches.x == 0 && notches.y == 0) return;
  // A wheel turn uses its own temporary data and leaves pointers_ alone, so it does not disturb a
  // press in progress.
  PointerEventData data;
  data.pointerId = kMousePointerId;
  data.position = WindowToCanvas(pixel);
  data.pressPosition = data.position;
  data.screenPosition = pixel;
  data.pressScreenPosition = pixel;
  data.scrollDelta = notches;
  const std::vector<GameObject*> hits = RaycastAll(data.position);
  GameObject* top = hits.empty() ? nullptr : hits.front();
  data.pointerCurrentRaycast = top;
  ExecuteHierarchy<IScrollHandler>(top, [&](IScrollHandler& h) { h.OnScroll(data); });
}

void EventSystem::HandleText(const std::string& text) {
  GameObject* field = focused_.get();
  if (field == nullptr || !field->activeInHierarchy()) return;
  // Committed text takes the place of the composition shown so far.
  composition_.clear();
  TextFieldInsert(*field, text);
}

void EventSystem::HandleKey(SDL_Keycode key) {
  GameObject* field = focused_.get();
  // A field hidden while focused loses the focus before the key is handled, so Escape then reaches
  // the back action instead of being spent on an unseen edit.
  if (field != nullptr && !field->activeInHierarchy()) {
    ClearFocus();
    field = nullptr;
  }
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_RETURN2:
      if (field != nullptr) ClearFocus();
      break;
    case SDLK_BACKSPACE:
      if (field != nullptr) TextFieldBackspace(*field);
      break;
    case SDLK_LEFT:
    case SDLK_RIGHT:
    case SDLK_HOME:
    case SDLK_END: {
      if (field == nullptr) break;
      // Home and End reuse the relative caret move with a step of 1,048,576 characters, and so
      // rely on that move stopping at the ends of the text.
      constexpr int kWholeText = 1 << 20;
      const int by = key == SDLK_LEFT    ? -1
                     : key == SDLK_RIGHT ? 1
                     : key == SDLK_HOME  ? -kWholeText
                                         : kWholeText;
      TextFieldMoveCaret(*field, by);
      break;
    }
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
      // While a field is being edited, Escape only ends the edit; going back takes a second press.
      // Otherwise the current action runs first, and backAction is raised even when there was
      // none.
      if (field != nullptr) {
        ClearFocus();
      } else {
        if (BackAction* action = CurrentBackAction(world_)) action->Run();
        backAction.Invoke();
      }
      break;
    default:
      break;
  }
}

}  // namespace engine
