#pragma once

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/input/PointerEvents.h"

namespace engine {

// Raises an event for every pointer event on its object, so a scene can wire handlers without a class of
// its own (a transparent touch surface, a background that closes a panel).
class PointerEventTrigger : public Behaviour,
                            public IPointerDownHandler,
                            public IPointerUpHandler,
                            public IPointerClickHandler,
                            public IBeginDragHandler,
                            public IDragHandler,
                            public IEndDragHandler {
 public:
  Event<PointerEventData&> pointerDown;
  Event<PointerEventData&> pointerUp;
  Event<PointerEventData&> pointerClick;
  Event<PointerEventData&> beginDrag;
  Event<PointerEventData&> drag;
  Event<PointerEventData&> endDrag;

  void OnPointerDown(PointerEventData& data) override { pointerDown.Invoke(data); }
  void OnPointerUp(PointerEventData& data) override { pointerUp.Invoke(data); }
  void OnPointerClick(PointerEventData& data) override { pointerClick.Invoke(data); }
  void OnBeginDrag(PointerEventData& data) override { beginDrag.Invoke(data); }
  void OnDrag(PointerEventData& data) override { drag.Invoke(data); }
  void OnEndDrag(PointerEventData& data) override { endDrag.Invoke(data); }

  std::string KindName() const override { return "PointerEventTrigger"; }
};

}  // namespace engine
