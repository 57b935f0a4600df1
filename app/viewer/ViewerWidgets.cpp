/*
 * Small helpers that look up one widget component on a GameObject and act on it. Apart from
 * SetActive, which works on the object itself, they go through Find, so the null checks live in
 * one place and callers need no guards of their own. Getters return a neutral value when the
 * widget is absent, and SetAnimatorTrigger reports it, so a caller can take another path.
 */
#include "app/viewer/ViewerWidgets.h"

#include "app/core/InterfaceArt.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/widgets/Animator.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/HorizontalOrVerticalLayoutGroup.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_Visores::widgets {

namespace {
// Null means either no object or no such component; callers cannot tell the two apart and treat
// them alike.
template <class T>
T* Find(engine::GameObject* object) {
  return object != nullptr ? object->GetComponent<T>() : nullptr;
}
}  // namespace

void SetActive(engine::GameObject* object, bool active) {
  if (object != nullptr) object->SetActive(active);
}

void SetText(engine::GameObject* object, std::string_view text) {
  if (auto* t = Find<engine::Text>(object)) t->SetText(std::string(text));
}

std::string GetText(engine::GameObject* object) {
  auto* t = Find<engine::Text>(object);
  // An empty result may mean an absent label as well as a blank one.
  return t != nullptr ? t->text() : std::string();
}

void SetTextColor(engine::GameObject* object, engine::Color color) {
  if (auto* t = Find<engine::Text>(object)) t->color = color;
}

void SetTextSize(engine::GameObject* object, int pointSize) {
  if (auto* t = Find<engine::Text>(object)) t->SetFontSize(static_cast<float>(pointSize));
}

void SetImageColor(engine::GameObject* object, engine::Color color) {
  if (auto* image = Find<engine::Image>(object)) image->color = color;
}

void SetImageEnabled(engine::GameObject* object, bool enabled) {
  if (auto* image = Find<engine::Image>(object)) image->SetEnabled(enabled);
}

void SetGroupAlpha(engine::GameObject* object, float alpha) {
  if (auto* group = Find<engine::CanvasGroup>(object)) group->alpha = alpha;
}

float GetGroupAlpha(engine::GameObject* object) {
  auto* group = Find<engine::CanvasGroup>(object);
  // Without a group the object counts as fully opaque, the same as alpha 1.
  return group != nullptr ? group->alpha : 1.0f;
}

void SetInteractable(engine::GameObject* object, bool interactable) {
  if (auto* button = Find<engine::Button>(object)) button->SetInteractable(interactable);
}

void SetLayoutSpacing(engine::GameObject* object, float spacing) {
  if (auto* layout = Find<engine::HorizontalOrVerticalLayoutGroup>(object)) layout->spacing = spacing;
}

void PlayAudio(engine::GameObject* object) {
  // A source without a clip is left alone, so a node whose sound was not assigned stays silent.
  if (auto* source = Find<engine::AudioSource>(object); source != nullptr && source->clip != nullptr)
    source->Play();
}

void StopAudio(engine::GameObject* object) {
  if (auto* source = Find<engine::AudioSource>(object)) source->Stop();
}

bool IsAudioPlaying(engine::GameObject* object) {
  auto* source = Find<engine::AudioSource>(object);
  return source != nullptr && source->isPlaying();
}

bool HasAnimator(engine::GameObject* object) { return Find<engine::Animator>(object) != nullptr; }

bool SetAnimatorTrigger(engine::GameObject* object, const std::string& trigger) {
  auto* animator = Find<engine::Animator>(object);
  if (animator == nullptr) return false;
  animator->SetTrigger(trigger);
  return true;
}

void ResetAnimatorTrigger(engine::GameObject* object, const std::string& trigger) {
  if (auto* animator = Find<engine::Animator>(object)) animator->ResetTrigger(trigger);
}

void SetSpriteKey(engine::GameObject* object, const std::string& key) {
  auto* image = Find<engine::Image>(object);
  // A found image also proves that object is not null, which the object->world() call below relies
  // on. If Of gives null, the sprite stays as it was.
  if (image == nullptr) return;
  if (auto* art = Tavol_Utils::InterfaceArt::Of(object->world())) art->Apply(*image, key);
}

}  // namespace Tavol_Visores::widgets
