/*
 * Creates tweens and moves them along with the clock. Each factory method builds a state from two
 * closures, one that reads the start value and one that writes the value for a given progress, and
 * Add ties it to its target and the current time. Update then visits the states in order of
 * creation, starts those whose delay is over, applies their progress and finishes those that have
 * run out. While updating_ is set, Kill and the per-object KillAll only mark states as done, and
 * Update removes them after its pass.
 */
#include "engine/tween/TweenManager.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/GameObject.h"
#include "engine/tween/TweenState.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/Graphic.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/UiSpace.h"

namespace engine {
namespace {

using detail::TweenState;

std::shared_ptr<TweenState> NewState(float duration) {
  auto state = std::make_shared<TweenState>();
  // Negative durations become zero, so the tween takes its end value at the first update after its
  // delay.
  state->duration = duration > 0 ? duration : 0;
  return state;
}

// A tween of one value read at the start and written every frame.
template <class T, class Get, class Set>
std::shared_ptr<TweenState> ValueTween(float duration, T to, Get get, Set set) {
  auto state = NewState(duration);
  // The two closures share the start value through this pointer: begin fills it in and apply reads
  // it. It has no useful content until begin has run, so begin must come first.
  auto from = std::make_shared<T>();
  state->begin = [from, get] { *from = get(); };
  state->apply = [from, to, set](float e) { set(Lerp(*from, to, e)); };
  return state;
}

}  // namespace

// Only a reference is kept, so the clock must outlive the manager.
TweenManager::TweenManager(const Clock& clock) : clock_(clock) {}

TweenManager::~TweenManager() = default;

// The list owns the state and the returned handle only watches it. Ids count up from 1, which
// leaves 0 free for handles without a tween.
TweenHandle TweenManager::Add(GameObject& target, std::shared_ptr<TweenState> state) {
  state->id = ++nextId_;
  state->life = target.life();
  state->target = &target;
  // Delay and progress are both measured from this moment, not from the first update.
  state->createdAt = clock_.time();
  TweenHandle handle(state);
  tweens_.push_back(std::move(state));
  return handle;
}

TweenHandle TweenManager::Scale(GameObject& target, Vector3 to, float duration) {
  // The closures keep a raw pointer to the object. Update and Finish both check TargetAlive before
  // they call them, and new code that runs begin or apply must do the same.
  GameObject* t = &target;
  return Add(target, ValueTween(
                         duration, to, [t] { return t->rect().localScale; },
                         [t](Vector3 v) { t->rect().localScale = v; }));
}

TweenHandle TweenManager::AnchoredPosition(GameObject& target, Vector2 to, float duration) {
  GameObject* t = &target;
  return Add(target, ValueTween(
                         duration, to, [t] { return t->rect().anchoredPosition; },
                         [t](Vector2 v) { t->rect().anchoredPosition = v; }));
}

TweenHandle TweenManager::LocalPosition(GameObject& target, Vector2 to, float duration) {
  GameObject* t = &target;
  auto state = NewState(duration);
  // Local and anchored positions differ by a constant while the parent keeps its size, so the tween
  // moves the anchored position by the local change.
  struct Start {
    Vector2 anchored;
    Vector2 local;
  };
  auto start = std::make_shared<Start>();
  state->begin = [t, start] { *start = {t->rect().anchoredPosition, LocalPositionOf(*t)}; };
  state->apply = [t, start, to](float e) {
    // Only the change in local position is added. With an anchored x of 10, a local x of 110 and a
    // goal of 210, the halfway point is 10 + (160 - 110) = 60.
    t->rect().anchoredPosition = start->anchored + (Lerp(start->local, to, e) - start->local);
  };
  return Add(target, std::move(state));
}

TweenHandle TweenManager::Rotation(GameObject& target, float toDegrees, float duration) {
  GameObject* t = &target;
  return Add(target, ValueTween(
                         duration, toDegrees, [t] { return t->rect().rotation; },
                         [t](float v) { t->rect().rotation = v; }));
}

TweenHandle TweenManager::Alpha(CanvasGroup& target, float to, float duration) {
  CanvasGroup* g = &target;
  auto state = ValueTween(
      duration, to, [g] { return g->alpha; }, [g](float v) { g->alpha = v; });
  // Naming the component ends the tween when the component is removed, even if its object lives
  // on. Without this the closures would keep using a dangling pointer.
  state->component = &target;
  return Add(target.gameObject(), std::move(state));
}

TweenHandle TweenManager::Alpha(Graphic& target, float to, float duration) {
  Graphic* g = &target;
  auto state = ValueTween(
      duration, to, [g] { return g->color.a; }, [g](float v) { g->color.a = v; });
  state->component = &target;
  return Add(target.gameObject(), std::move(state));
}

TweenHandle TweenManager::Alpha(GameObject& target, float to, float duration) {
  // The group takes precedence, so an object that has both fades through its group and its
  // graphic's own colour stays as it is.
  if (CanvasGroup* group = target.GetComponent<CanvasGroup>()) return Alpha(*group, to, duration);
  if (Graphic* graphic = target.GetComponent<Graphic>()) return Alpha(*graphic, to, duration);
  return {};
}

TweenHandle TweenManager::ColorTo(Graphic& target, Color to, float duration) {
  Graphic* g = &target;
  auto state = ValueTween(
      duration, to, [g] { return g->color; }, [g](Color v) { g->color = v; });
  state->component = &target;
  return Add(target.gameObject(), std::move(state));
}

TweenHandle TweenManager::Fill(Image& target, float to, float duration) {
  Image* image = &target;
  auto state = ValueTween(
      duration, to, [image] { return image->fillAmount(); }, [image](float v) { image->SetFillAmount(v); });
  state->component = &target;
  return Add(target.gameObject(), std::move(state));
}

// Needs no begin step because the start value is given by the caller. The owner only sets how long
// the tween may live; nothing on it is changed.
TweenHandle TweenManager::Value(GameObject& owner, float from, float to, float duration,
                                std::function<void(float)> onValue) {
  auto state = NewState(duration);
  state->apply = [from, to, onValue = std::move(onValue)](float e) {
    if (onValue) onValue(Lerp(from, to, e));
  };
  return Add(owner, std::move(state));
}

TweenHandle TweenManager::MovePath(GameObject& target, TweenPath path, float duration) {
  GameObject* t = &target;
  auto state = NewState(duration);
  struct Start {
    Vector2 anchored;
    Vector2 local;
  };
  auto start = std::make_shared<Start>();
  // A shared pointer here would make the state own itself through its closure, and it would never
  // be freed.
  TweenState* raw = state.get();  // the lambdas live inside this state
  state->begin = [t, start] { *start = {t->rect().anchoredPosition, LocalPositionOf(*t)}; };
  state->apply = [t, start, raw, path = std::move(path)](float e) {
    // The start offsets only convert from local to anchored space, so the object jumps to the
    // path's first point if it starts elsewhere. Evaluate clamps its input, so an ease that
    // overshoots waits at the end of the path.
    t->rect().anchoredPosition = start->anchored + (path.Evaluate(e) - start->local);
    // Read on every frame, because SetOrientToPath is called on the handle after this closure has
    // been made.
    if (raw->orientToPath) {
      const Vector2 tangent = path.Tangent(e);
      // Where the path has no direction, the object keeps the rotation it had.
      if (tangent.Length() > 0) {
        // A rotation of 0 faces along positive x, so a tangent of (0, 1) gives 90 degrees.
        t->rect().rotation = std::atan2(tangent.y, tangent.x) * 180 / std::numbers::pi_v<float>;
      }
    }
  };
  return Add(target, std::move(state));
}

void TweenManager::Kill(TweenId id, bool complete) {
  for (std::size_t i = 0; i < tweens_.size(); ++i) {
    if (tweens_[i]->id == id) {
      // The callbacks run by Finish may add or remove tweens, so this copy keeps the state alive
      // and the loop stops without using the index again.
      const std::shared_ptr<TweenState> keep = tweens_[i];
      keep->Finish(complete);
      break;
    }
  }
  // Update walks the list by index, so nothing may be taken out while it runs.
  if (!updating_) std::erase_if(tweens_, [](const auto& s) { return s->done; });
}

int TweenManager::KillAll(const GameObject& target, bool complete) {
  std::vector<std::shared_ptr<TweenState>> hit;
  for (const auto& state : tweens_) {
    // The life flag matters here because a new object can have the address of a destroyed one,
    // whose tweens must not be counted or finished. The matches are collected first since
    // callbacks can change the list during the second loop.
    if (!state->done && state->target == &target && state->life && state->life->alive) hit.push_back(state);
  }
  for (const auto& state : hit) state->Finish(complete);
  if (!updating_) std::erase_if(tweens_, [](const auto& s) { return s->done; });
  return static_cast<int>(hit.size());
}

void TweenManager::KillAll() {
  std::vector<std::shared_ptr<TweenState>> all;
  all.swap(tweens_);
  for (const auto& state : all) state->done = true;
}

// A tween still waiting for its delay counts too, while one that is done but not yet removed does
// not.
bool TweenManager::IsTweening(const GameObject& target) const {
  return std::any_of(tweens_.begin(), tweens_.end(),
                     [&](const auto& s) { return !s->done && s->target == &target && s->TargetAlive(); });
}

std::size_t TweenManager::ActiveCount() const {
  return static_cast<std::size_t>(std::count_if(tweens_.begin(), tweens_.end(),
                                                [](const auto& s) { return !s->done && s->TargetAlive(); }));
}

void TweenManager::Update() {
  const double now = clock_.time();
  updating_ = true;
  // Tweens created by callbacks during this pass wait for the next one.
  const std::size_t count = tweens_.size();
  for (std::size_t i = 0; i < count; ++i) {
    // A callback that adds a tween can make the vector reallocate, so the loop works on its own
    // copy of the pointer.
    const std::shared_ptr<TweenState> state = tweens_[i];
    if (state->done) continue;
    if (!state->TargetAlive()) {
      state->done = true;  // dies silently with its target
      continue;
    }
    // Derived from the clock each time instead of summing frame steps, so errors do not build up.
    // Created at 10 with a delay of 0.5, a tween at time 10.75 has a local time of 0.25.
    const double local = now - (state->createdAt + state->delay);
    if (local < -kTimeEpsilon) continue;
    if (!state->started) {
      state->started = true;
      if (state->begin) state->begin();
      if (state->done || !state->TargetAlive()) continue;
    }
    const double cycleLength = state->duration;
    const bool endless = state->cycles < 0;
    const double total = endless ? 0 : cycleLength * state->cycles;
    // The end is handled before the cycle arithmetic. At exactly the total time a restarting tween
    // would otherwise wrap round to progress 0 and show its start value, and a zero length would
    // be a divisor below.
    if (cycleLength <= 0 || (!endless && local >= total - kTimeEpsilon)) {
      if (endless && cycleLength <= 0) {
        state->ApplyProgress(1);  // an endless zero-length loop just holds its end value
        continue;
      }
      state->Finish(true);
      continue;
    }
    // The tolerance above lets a slightly negative time through, which floor would turn into cycle
    // -1.
    const double clamped = std::max(0.0, local);
    // With a duration of 2 and a local time of 3.5, this is cycle 1 and 0.75 of the way through
    // it. Cycles count from 0, so in ping-pong mode cycle 1 runs backwards and the progress
    // becomes 0.25.
    double cycle = std::floor(clamped / cycleLength);
    double within = (clamped - cycle * cycleLength) / cycleLength;
    float progress = static_cast<float>(std::clamp(within, 0.0, 1.0));
    if (state->loopType == LoopType::PingPong && static_cast<long long>(cycle) % 2 == 1)
      progress = 1 - progress;
    state->ApplyProgress(progress);
  }
  updating_ = false;
  // Also drops states that were marked done through a handle since the last pass.
  std::erase_if(tweens_, [](const auto& s) { return s->done; });
}

}  // namespace engine
