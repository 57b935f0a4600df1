#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/World.h"
#include "engine/widgets/AnimatorController.h"

namespace engine {

// Runs an AnimatorController on its object: named triggers and bool parameters drive the transitions,
// evaluated once per frame in the world's LateUpdate phase (after behaviours and tasks, with the tweens).
// A trigger stays set until a transition consumes it or it is reset. Every parameter change and every
// state entered is kept in history() with the clock time, so tests can assert "trigger X at time t".
// Without a controller, parameters are still recorded (an animator nothing plays on).
class Animator : public Behaviour {
 public:
  struct Record {
    enum class Kind { Trigger, ResetTrigger, Bool, StateEntered };
    double time = 0;
    Kind kind = Kind::Trigger;
    std::string name;
    bool value = true;
  };

  void SetController(std::shared_ptr<const AnimatorController> controller);
  const AnimatorController* controller() const { return controller_.get(); }

  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  bool IsTriggerSet(const std::string& name) const;
  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;
  // Enters a state at once (unknown names are logged and ignored).
  void Play(const std::string& stateName);

  const std::string& currentState() const { return current_; }
  bool IsInState(const std::string& name) const { return current_ == name; }
  // Seconds since the current state was entered.
  double stateTime() const;
  // 0..1 through the current state's duration (looping states wrap); 1 for a zero-length state.
  float normalizedTime() const;

  Event<const std::string&> stateEntered;
  const std::vector<Record>& history() const { return history_; }
  // The clock times at which a trigger was set.
  std::vector<double> TriggerTimes(const std::string& name) const;
  void ClearHistory() { history_.clear(); }

  // Evaluates transitions and samples the current state; runs by itself every frame.
  void Evaluate();

  std::string KindName() const override { return "Animator"; }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  bool TryTransitions(const std::vector<AnimatorTransition>& transitions, bool fromCurrent);
  void Enter(const std::string& name);
  double Now() const;

  std::shared_ptr<const AnimatorController> controller_;
  std::map<std::string, bool, std::less<>> triggers_;
  std::map<std::string, bool, std::less<>> bools_;
  std::string current_;
  double enteredAt_ = 0;
  std::vector<Record> history_;
  World::HookId hook_ = 0;
};

}  // namespace engine
