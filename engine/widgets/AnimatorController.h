#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Animator;

// A transition out of a state (or out of any state). It fires when all its conditions hold: its trigger
// is set (the trigger is then consumed), every listed bool parameter has the given value, and, with
// `hasExitTime`, the state has run for its whole duration. A transition with no condition at all and no
// exit time never fires.
struct AnimatorTransition {
  std::string to;
  std::string trigger;  // empty: no trigger needed
  struct BoolCondition {
    std::string parameter;
    bool value = true;
  };
  std::vector<BoolCondition> bools;
  bool hasExitTime = false;
};

// One state: how long its animation runs, whether it loops, the transitions out of it and, optionally,
// what it does to the object while it runs (normalizedTime 0..1 within the current cycle).
struct AnimatorState {
  std::string name;
  float duration = 0;
  bool loop = false;
  std::vector<AnimatorTransition> transitions;
  std::function<void(Animator&, float normalizedTime)> sample;
};

// A small state machine description: the states, the entry state and the transitions from any state.
struct AnimatorController {
  std::string defaultState;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> anyStateTransitions;

  const AnimatorState* FindState(const std::string& name) const {
    for (const AnimatorState& state : states) {
      if (state.name == name) return &state;
    }
    return nullptr;
  }
};

}  // namespace engine
