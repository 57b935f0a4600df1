#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/content/ContentEnums.h"
#include "app/content/Curso_SO.h"
#include "app/content/Slot_SO.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/assets/AsyncOperationHandle.h"

namespace Tavol_Content {

// Teaches the catalogue every content definition type, so loads of them carry the decoded definition
// (LoadedAsset::As<T>()): Curso_SO, Slot_SO (with its prizes), AvatarItem_SO, the four card kinds (each
// also a FichaBase_SO), RobotLevel_SO, DefaultUser_SO (DefaultUserAsset, with its items),
// FacialAnimationsData_SO, BodyToHead_SO, VerbButtonStyles_SO and Translations_SO (TranslationsAsset).
void RegisterContentDefinitions(engine::AssetCatalogue& catalogue);

// The decoded definitions of a finished load that are of class T, in the load's order.
template <class T>
std::vector<std::shared_ptr<const T>> DefinitionsOf(const engine::AsyncOperationHandle& handle) {
  std::vector<std::shared_ptr<const T>> definitions;
  for (const auto& asset : handle.Results()) {
    if (auto definition = asset->As<T>()) definitions.push_back(std::move(definition));
  }
  return definitions;
}

// The first decoded definition of a finished load as T, or null.
template <class T>
std::shared_ptr<const T> DefinitionOf(const engine::AsyncOperationHandle& handle) {
  const auto asset = handle.Result();
  return asset ? asset->As<T>() : nullptr;
}

// The course definition of that school year among the given ones, or null.
std::shared_ptr<const Curso_SO> FindCursoInfo(const std::vector<std::shared_ptr<const Curso_SO>>& cursos,
                                              Curso curso);

// A course's slots split by area; each area keeps the order the slots came in.
std::map<Area, std::vector<std::shared_ptr<const Slot_SO>>> SplitSlotsByArea(
    const std::vector<std::shared_ptr<const Slot_SO>>& slots);

// The card controllers a card's kind goes to: both verb layouts go to the verb forms card.
enum class FichaControllerKind { Test, SelectionWithImages, SelectionWithButtons, VerbForms };
FichaControllerKind ControllerKindFor(TFicha tipo);

}  // namespace Tavol_Content
