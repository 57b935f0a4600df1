#include "app/viewer/ViewerWidgets.h"

namespace Tavol_Visores::widgets {

void SetActive(engine::GameObject* object, bool active) {
  if (object != nullptr) object->SetActive(active);
}
void SetText(engine::GameObject*, std::string_view) {}
std::string GetText(engine::GameObject*) { return {}; }
void SetTextColor(engine::GameObject*, engine::Color) {}
void SetTextSize(engine::GameObject*, int) {}
void SetSpriteKey(engine::GameObject*, const std::string&) {}
void SetImageColor(engine::GameObject*, engine::Color) {}
void SetImageEnabled(engine::GameObject*, bool) {}
void SetGroupAlpha(engine::GameObject*, float) {}
float GetGroupAlpha(engine::GameObject*) { return 1.0f; }
void SetInteractable(engine::GameObject*, bool) {}
void SetLayoutSpacing(engine::GameObject*, float) {}
void PlayAudio(engine::GameObject*) {}
void StopAudio(engine::GameObject*) {}
bool IsAudioPlaying(engine::GameObject*) { return false; }
bool HasAnimator(engine::GameObject*) { return false; }
bool SetAnimatorTrigger(engine::GameObject*, const std::string&) { return false; }
void ResetAnimatorTrigger(engine::GameObject*, const std::string&) {}

}  // namespace Tavol_Visores::widgets
