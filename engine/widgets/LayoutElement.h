#pragma once

#include <string>

#include "engine/core/Component.h"

namespace engine {

// Overrides the sizes a layout group uses for its object; a negative value means "not set".
class LayoutElement : public Component {
 public:
  bool ignoreLayout = false;
  float minWidth = -1;
  float minHeight = -1;
  float preferredWidth = -1;
  float preferredHeight = -1;
  float flexibleWidth = -1;
  float flexibleHeight = -1;

  std::string KindName() const override { return "LayoutElement"; }
};

}  // namespace engine
