#pragma once

namespace engine {
class GameObject;
}

namespace Tavol_UI {
class MessagesController;
}

namespace Tavol_Home {

// The account screens' message box (the kit's, named "Messages"), on its own canvas above the screen,
// with one button that closes it: the OK button centred, no cancel.
Tavol_UI::MessagesController& ClosableMessages(engine::GameObject& root, int sortingOrder);

}  // namespace Tavol_Home
