#include "engine/input/Raycasting.h"

#include "engine/core/World.h"
#include "engine/input/UiQueries.h"

namespace engine {

std::vector<GameObject*> RootsInDrawOrder(const World& world) {
  std::vector<GameObject*> roots;
  for (const auto& r : world.sceneRoots()) roots.push_back(r.get());
  for (const auto& r : world.persistentRoots()) roots.push_back(r.get());
  return roots;
}

std::vector<GameObject*> RaycastUi(const World&, Vector2, Vector2) { return {}; }
bool IsTextField(const GameObject&) { return false; }
bool TextFieldInteractable(const GameObject&) { return false; }
void TextFieldBeginEdit(GameObject&) {}
void TextFieldInsert(GameObject&, const std::string&) {}
void TextFieldBackspace(GameObject&) {}
void TextFieldEndEdit(GameObject&) {}
std::optional<std::string> ShownText(const GameObject&) { return std::nullopt; }
std::optional<std::string> OwnText(const GameObject&) { return std::nullopt; }

}  // namespace engine
