#pragma once

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Math.h"

namespace engine {

class World;

// The roots of the scene and of the surviving objects in the order they are drawn (later ones on top):
// by their canvas's sorting order, then scene before surviving objects, then sibling order.
std::vector<GameObject*> RootsInDrawOrder(const World& world);

// Every raycast target under a canvas point, topmost first. A target is a graphic (image, text) that
// catches the pointer, on an active object, not under a group that lets raycasts through, and not in a
// part of a scroll view's viewport that is clipped away.
std::vector<GameObject*> RaycastUi(const World& world, Vector2 canvasPoint, Vector2 canvasSize);

// Text fields, as the event system drives them.
bool IsTextField(const GameObject& object);
bool TextFieldInteractable(const GameObject& object);
void TextFieldBeginEdit(GameObject& object);
void TextFieldInsert(GameObject& object, const std::string& utf8);
void TextFieldBackspace(GameObject& object);
// Moves the caret by characters (negative: left); a large count goes to the start or the end.
void TextFieldMoveCaret(GameObject& object, int characters);
void TextFieldEndEdit(GameObject& object);

}  // namespace engine
