#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/render/Sprite.h"

namespace Tavol_Visores {

// The few widget operations the viewer's panels use, on the widget found on the given object. Every
// operation does nothing for an absent object or one without that widget, so panels also work (and are
// tested) without a drawn scene.
namespace widgets {

void SetActive(engine::GameObject* object, bool active);
void SetText(engine::GameObject* object, std::string_view text);
std::string GetText(engine::GameObject* object);
void SetTextColor(engine::GameObject* object, engine::Color color);
void SetTextSize(engine::GameObject* object, int pointSize);
// Interface art by its catalogue key ("ui/estrella_encendida"), through the world's InterfaceArt.
void SetSpriteKey(engine::GameObject* object, const std::string& key);

void SetImageColor(engine::GameObject* object, engine::Color color);
void SetImageEnabled(engine::GameObject* object, bool enabled);
void SetGroupAlpha(engine::GameObject* object, float alpha);
float GetGroupAlpha(engine::GameObject* object);
void SetInteractable(engine::GameObject* object, bool interactable);
void SetLayoutSpacing(engine::GameObject* object, float spacing);
void PlayAudio(engine::GameObject* object);
void StopAudio(engine::GameObject* object);
bool IsAudioPlaying(engine::GameObject* object);
bool HasAnimator(engine::GameObject* object);
// False when the object has no animator.
bool SetAnimatorTrigger(engine::GameObject* object, const std::string& trigger);
void ResetAnimatorTrigger(engine::GameObject* object, const std::string& trigger);

}  // namespace widgets
}  // namespace Tavol_Visores
