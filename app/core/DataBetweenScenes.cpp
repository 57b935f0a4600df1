/*
 * Looks the carrier up by its object's name on each call instead of keeping a pointer, so the name
 * constant is what links the code that fills it with the code that reads it.
 */
#include "app/core/DataBetweenScenes.h"

#include <string>

#include "app/core/Utils.h"
#include "engine/core/World.h"

namespace Tavol_Utils {

DataBetweenScenes* DataBetweenScenes::Find(engine::World& world) {
  engine::GameObject* holder = world.Find(Utils::kNameObjectToPassDataBetweenScenes);
  // An object already marked for destruction counts as absent, so no caller is handed a dying
  // carrier.
  return holder != nullptr && !holder->destroyPending() ? holder->GetComponent<DataBetweenScenes>() : nullptr;
}

DataBetweenScenes& DataBetweenScenes::FindOrCreate(engine::World& world) {
  if (DataBetweenScenes* existing = Find(world)) {
    return *existing;
  }
  engine::GameObject* holder = world.Find(Utils::kNameObjectToPassDataBetweenScenes);
  if (holder == nullptr || holder->destroyPending()) {
    holder = &world.CreateObject(std::string(Utils::kNameObjectToPassDataBetweenScenes));
  }
  // Also reached when a live object of that name lacks the component; that object is then reused.
  DataBetweenScenes& carrier = holder->AddComponent<DataBetweenScenes>();
  holder->SetName(std::string(Utils::kNameObjectToPassDataBetweenScenes));
  world.DontDestroyOnLoad(*holder);
  return carrier;
}

void DataBetweenScenes::DestroyIfExists(engine::World& world) {
  if (DataBetweenScenes* existing = Find(world)) {
    world.Destroy(existing->gameObject());
  }
}

}  // namespace Tavol_Utils
