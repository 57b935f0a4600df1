#pragma once

namespace Tavol_Visores {

// One item of the stars panel: a star or the slot's prize.
class IItemAtStarsPanel {
 public:
  virtual ~IItemAtStarsPanel() = default;
  virtual bool Completed() const = 0;
  virtual void SetAsSuccess() = 0;
  virtual void Init(bool completed) = 0;
  virtual void EnableWithEffect() = 0;
};

}  // namespace Tavol_Visores
