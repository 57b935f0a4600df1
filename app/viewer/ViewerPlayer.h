#pragma once

#include <string>

namespace Tavol_Visores {

// The selected player as the viewer needs it: whose results are stored, and whether the layout is
// mirrored for a left-handed player.
struct ViewerPlayer {
  int id = 0;
  bool leftHanded = false;
  std::string name;
};

// From UserManager when it runs, otherwise straight from storage (tests, tools).
ViewerPlayer CurrentViewerPlayer();

}  // namespace Tavol_Visores
