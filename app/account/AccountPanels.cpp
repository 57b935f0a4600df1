#include "app/account/AccountPanels.h"

#include "app/core/MessagesController.h"
#include "app/core/ScreenKit.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Canvas.h"

namespace Tavol_Home {

Tavol_UI::MessagesController& ClosableMessages(engine::GameObject& root, int sortingOrder) {
  Tavol_UI::MessagesController& messages = Tavol_Utils::kit::MessageBoxNode(&root, "Messages");
  messages.gameObject().AddComponent<engine::Canvas>().sortingOrder = sortingOrder;
  if (engine::Button* cancel = messages.btnCancel.get()) cancel->gameObject().SetActive(false);
  if (engine::Button* ok = messages.btnOk.get()) ok->gameObject().rect().anchoredPosition = {0, 0};
  return messages;
}

}  // namespace Tavol_Home
