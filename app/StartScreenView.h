#pragma once

#include "engine/core/GameObject.h"

namespace engine {
class Image;
class Text;
class World;
}  // namespace engine

namespace Tavol_Utils {

// The widgets of the start screen that its controller writes.
struct StartScreenView {
  engine::GameObject* root = nullptr;
  engine::Text* txtStatus = nullptr;
  engine::GameObject* downloadProgress = nullptr;
  engine::Image* imgLoadProgress = nullptr;
};

// Builds the start screen's look on the 1280 x 800 reference canvas: the home background, the logo at the
// top, the mascot bouncing gently in the middle, and, inside the safe area at the bottom, the status line
// on a rounded panel with the progress bar (hidden) below it. Pictures and the font come from the world's
// InterfaceArt; until they are in, each part shows as a plain shape in its colour.
StartScreenView BuildStartScreenView(engine::World& world);

}  // namespace Tavol_Utils
