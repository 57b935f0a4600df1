/*
 * Runs a state machine over named states and records what happened to it. Setting a trigger or a
 * bool only stores and logs the value; the LateUpdate hook, present while the component is
 * enabled, calls Evaluate, which takes transitions until none fires and then samples the state it
 * settled on. State changes pass through Enter, which restarts the state's clock, logs the entry
 * and notifies listeners.
 */
#include "engine/widgets/Animator.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"

namespace engine {

double Animator::Now() const { return world().clock().time(); }

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
  // Triggers and bools survive a change of controller. Without a default state the animator is
  // left in no state at all.
  controller_ = std::move(controller);
  current_.clear();
  if (controller_ && !controller_->defaultState.empty()) Enter(controller_->defaultState);
}

void Animator::SetTrigger(const std::string& name) {
  triggers_[name] = true;
  history_.push_back({Now(), Record::Kind::Trigger, name, true});
}

void Animator::ResetTrigger(const std::string& name) {
  triggers_[name] = false;
  history_.push_back({Now(), Record::Kind::ResetTrigger, name, false});
}

bool Animator::IsTriggerSet(const std::string& name) const {
  const auto it = triggers_.find(name);
  return it != triggers_.end() && it->second;
}

void Animator::SetBool(const std::string& name, bool value) {
  bools_[name] = value;
  history_.push_back({Now(), Record::Kind::Bool, name, value});
}

bool Animator::GetBool(const std::string& name) const {
  const auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}

void Animator::Play(const std::string& stateName) {
  if (!controller_ || controller_->FindState(stateName) == nullptr) {
    Log::Warning("[Animator] ATENCION: No existe el estado '" + stateName + "' en " + gameObject().name());
    return;
  }
  Enter(stateName);
}

double Animator::stateTime() const { return current_.empty() ? 0 : Now() - enteredAt_; }

float Animator::normalizedTime() const {
  const AnimatorState* state = controller_ ? controller_->FindState(current_) : nullptr;
  // Also covers having no state, and keeps the division below away from zero.
  if (state == nullptr || state->duration <= 0) return 1;
  const double t = stateTime() / state->duration;
  // Keeps only the part within the current cycle: 5 s into a 2 s loop is 2.5 cycles, which gives
  // 0.5.
  if (state->loop) return static_cast<float>(t - std::floor(t));
  return static_cast<float>(std::min(1.0, t));
}

std::vector<double> Animator::TriggerTimes(const std::string& name) const {
  std::vector<double> times;
  for (const Record& r : history_) {
    if (r.kind == Record::Kind::Trigger && r.name == name) times.push_back(r.time);
  }
  return times;
}

// Entering the state that is already current restarts its time as well. The record is added before
// the event, so listeners find it in the history.
void Animator::Enter(const std::string& name) {
  current_ = name;
  enteredAt_ = Now();
  history_.push_back({enteredAt_, Record::Kind::StateEntered, name, true});
  stateEntered.Invoke(name);
}

// Takes at most one transition, the first in list order whose conditions hold, so the order is the
// priority. Exit time counts only for transitions out of the current state.
bool Animator::TryTransitions(const std::vector<AnimatorTransition>& transitions, bool fromCurrent) {
  const AnimatorState* state = controller_->FindState(current_);
  for (const AnimatorTransition& t : transitions) {
    const bool hasCondition = !t.trigger.empty() || !t.bools.empty() || (fromCurrent && t.hasExitTime);
    if (!hasCondition) continue;
    // A bool-only transition from any state would re-enter its target every frame.
    if (!fromCurrent && t.trigger.empty() && t.to == current_) continue;
    if (!t.trigger.empty() && !IsTriggerSet(t.trigger)) continue;
    bool boolsHold = true;
    for (const auto& condition : t.bools)
      boolsHold = boolsHold && GetBool(condition.parameter) == condition.value;
    if (!boolsHold) continue;
    if (fromCurrent && t.hasExitTime) {
      const double duration = state != nullptr ? state->duration : 0;
      // The epsilon absorbs rounding in the clock. The time is not wrapped, so a looping state can
      // leave at any moment after its first cycle.
      if (stateTime() < duration - kTimeEpsilon) continue;
    }
    // Checked before the trigger is consumed, so an unknown target leaves the trigger set.
    if (controller_->FindState(t.to) == nullptr) continue;
    // Cleared before Enter, so a listener that sets the same trigger again does not lose it.
    if (!t.trigger.empty()) triggers_[t.trigger] = false;
    Enter(t.to);
    return true;
  }
  return false;
}

void Animator::Evaluate() {
  if (!controller_) return;
  if (current_.empty()) {
    if (controller_->defaultState.empty()) return;
    Enter(controller_->defaultState);
  }
  // Chains of instant transitions settle within one frame, bounded so a cycle cannot hang it.
  const std::size_t limit = controller_->states.size() + 1;
  for (std::size_t i = 0; i < limit; ++i) {
    // Any-state transitions go first, and are tried again after each change of state.
    if (TryTransitions(controller_->anyStateTransitions, false)) continue;
    const AnimatorState* state = controller_->FindState(current_);
    if (state == nullptr || !TryTransitions(state->transitions, true)) break;
  }
  if (const AnimatorState* state = controller_->FindState(current_); state != nullptr && state->sample) {
    state->sample(*this, normalizedTime());
  }
}

void Animator::OnEnable() {
  hook_ = world().AddFrameHook(FramePhase::LateUpdate, [this] { Evaluate(); });
}

void Animator::OnDisable() {
  // Zero means no hook, which lets OnDestroy call this again after a disable.
  if (hook_ != 0) world().RemoveFrameHook(hook_);
  hook_ = 0;
}

void Animator::OnDestroy() { OnDisable(); }

}  // namespace engine
