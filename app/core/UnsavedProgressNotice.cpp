/*
 * Shows or hides a panel as a probe changes its answer, and builds the object tree that carries
 * it. The builder hangs the component on the root and switches only the child panel, so hiding the
 * plate leaves the component's own object active and polling.
 */
#include "app/core/UnsavedProgressNotice.h"

#include "app/core/BuiltInTexts.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_UI {

void UnsavedProgressNotice::Refresh() {
  // An empty probe counts as "nothing unsaved" and is not called.
  const bool unsaved = isUnsaved && isUnsaved();
  // The panel is touched only when the answer changes, not once per frame.
  if (unsaved == shown_) return;
  shown_ = unsaved;
  if (engine::GameObject* plate = panel.get()) plate->SetActive(unsaved);
}

}  // namespace Tavol_UI

namespace Tavol_Utils::kit {

namespace {
constexpr engine::Color kNoticePlate{0.86f, 0.27f, 0.18f, 1.0f};
}  // namespace

Tavol_UI::UnsavedProgressNotice& UnsavedProgressNoticeNode(engine::GameObject* parent, const Place& place,
                                                           std::function<bool()> isUnsaved) {
  using Tavol_Language::LocalizedTextsDefinitions;
  engine::GameObject& root = Node(parent, "UnsavedNotice", place);
  // A screen may put it over a part of its own (the viewer over the slot's name) while it shows.
  root.SetOverlapsOthers(true);
  engine::GameObject& panel = ImageNode(&root, "Panel", Stretch(), "ui/panel", kNoticePlate, true);
  panel.GetComponent<engine::Image>()->raycastTarget = false;
  TextNode(&panel, "TxtTitle", Stretch(20, 20, 30, 6),
           Tavol_Language::TextOrBuiltIn(LocalizedTextsDefinitions::VARIOS_NO_SE_PUEDE_GUARDAR), 32, kWhite);
  TextNode(&panel, "TxtDetail", Stretch(20, 20, 6, 44),
           Tavol_Language::TextOrBuiltIn(LocalizedTextsDefinitions::VARIOS_SE_GUARDARA_MAS_TARDE), 22, kWhite,
           false);
  // Must start hidden to match shown_ == false: Refresh returns early while the two agree and
  // would leave an active panel showing.
  panel.SetActive(false);
  auto& notice = root.AddComponent<Tavol_UI::UnsavedProgressNotice>();
  notice.isUnsaved = std::move(isUnsaved);
  notice.panel = &panel;
  return notice;
}

}  // namespace Tavol_Utils::kit
