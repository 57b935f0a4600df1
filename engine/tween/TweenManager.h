#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Math.h"
#include "engine/tween/Tween.h"
#include "engine/tween/TweenPath.h"

namespace engine {

class GameObject;
class Graphic;
class Image;
class CanvasGroup;

namespace detail {
struct TweenState;
}

// Runs the world's tweens on its clock, once per frame in the LateUpdate phase (World::tweens()).
// Every tween has a target object and dies silently with it: no further values, no onComplete. Times are
// virtual: a tween created at frame time T with delay d starts on the first frame at or after T + d and
// reaches its end value on the first frame at or after T + d + duration. A zero duration puts the end
// value in place (and runs onComplete) at the first update after its delay, which is the LateUpdate of
// the frame it was created in when made from a behaviour or task. Callbacks may create and kill tweens.
class TweenManager {
 public:
  explicit TweenManager(const Clock& clock);
  ~TweenManager();
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  // The rect transform's local scale.
  TweenHandle Scale(GameObject& target, Vector3 to, float duration);
  // The rect transform's anchored position.
  TweenHandle AnchoredPosition(GameObject& target, Vector2 to, float duration);
  // The pivot's position from the centre of the parent's rectangle (see UiSpace.h).
  TweenHandle LocalPosition(GameObject& target, Vector2 to, float duration);
  // The rect transform's rotation in degrees (counter-clockwise), taking the value as given (no wrap).
  TweenHandle Rotation(GameObject& target, float toDegrees, float duration);
  // Transparency of a canvas group, or of a graphic's colour (Image, Text).
  TweenHandle Alpha(CanvasGroup& target, float to, float duration);
  TweenHandle Alpha(Graphic& target, float to, float duration);
  // The object's canvas group if it has one, else its graphic; nothing to fade gives an inactive handle.
  TweenHandle Alpha(GameObject& target, float to, float duration);
  TweenHandle ColorTo(Graphic& target, Color to, float duration);
  TweenHandle Fill(Image& target, float to, float duration);
  // A float from `from` to `to` handed to onValue every frame; lives as long as `owner`.
  TweenHandle Value(GameObject& owner, float from, float to, float duration,
                    std::function<void(float)> onValue);
  // Moves the object's local position (see UiSpace.h) along the path from 0 % to 100 % of its length.
  TweenHandle MovePath(GameObject& target, TweenPath path, float duration);

  void Kill(TweenId id, bool complete = false);
  // Every tween of the object (whatever component it animates); returns how many.
  int KillAll(const GameObject& target, bool complete = false);
  void KillAll();
  bool IsTweening(const GameObject& target) const;
  std::size_t ActiveCount() const;

  // Advances every tween to the clock's time. Runs by itself in the world's LateUpdate phase.
  void Update();

 private:
  TweenHandle Add(GameObject& target, std::shared_ptr<detail::TweenState> state);
  void Finish(detail::TweenState& state, bool runCallback);

  const Clock& clock_;
  std::vector<std::shared_ptr<detail::TweenState>> tweens_;
  TweenId nextId_ = 0;
  bool updating_ = false;
};

}  // namespace engine
