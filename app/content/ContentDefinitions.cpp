/*
 * Connects the content classes to the catalogue: each definition type name is registered with a
 * decoder that turns its JSON into an object. Most types decode on their own through Plain, while
 * slots and default users also name other assets they depend on and receive a lookup for them. The
 * remaining functions work on decoded definitions or card kinds: they pick a course, group slots
 * by area and choose a card controller.
 */
#include "app/content/ContentDefinitions.h"

#include <nlohmann/json.hpp>

#include "app/content/AvatarItem_SO.h"
#include "app/content/BodyToHead_SO.h"
#include "app/content/DefaultUserAsset.h"
#include "app/content/FacialAnimationsData_SO.h"
#include "app/content/FichaSelectionWithButtons_SO.h"
#include "app/content/FichaSelectionWithImages_SO.h"
#include "app/content/FichaTest_SO.h"
#include "app/content/FichaVerbForms_SO.h"
#include "app/content/RobotLevel_SO.h"
#include "app/content/TranslationsAsset.h"
#include "app/content/VerbButtonStyles_SO.h"

namespace Tavol_Content {
namespace {

// A decoder for a type whose definition needs nothing else.
template <class Parse>
engine::DefinitionDecoder Plain(Parse parse) {
  // Only decode is set. dependencies stays as the decoder type leaves it, and the lookup argument
  // is ignored.
  engine::DefinitionDecoder decoder;
  decoder.decode = [parse](const nlohmann::json& document, const engine::DependencyLookup&,
                           std::string& error) -> std::shared_ptr<const engine::AssetObject> {
    auto object = parse(document);
    // A null from the parser becomes a null result plus this text in error, so the catalogue's
    // side receives both.
    if (!object) error = "definicion mal formada";
    return object;
  };
  return decoder;
}

}  // namespace

void RegisterContentDefinitions(engine::AssetCatalogue& catalogue) {
  // The string is the type name given to the catalogue, and it need not equal the class name:
  // Translations_SO further down is decoded by TranslationsAsset.
  catalogue.RegisterDefinitionType("Curso_SO", Plain(&Curso_SO::FromJson));
  catalogue.RegisterDefinitionType("AvatarItem_SO", Plain(&AvatarItem_SO::FromJson));
  catalogue.RegisterDefinitionType("FichaSelectionWithButtons_SO",
                                   Plain(&FichaSelectionWithButtons_SO::FromJson));
  catalogue.RegisterDefinitionType("FichaSelectionWithImages_SO",
                                   Plain(&FichaSelectionWithImages_SO::FromJson));
  catalogue.RegisterDefinitionType("FichaTest_SO", Plain(&FichaTest_SO::FromJson));
  catalogue.RegisterDefinitionType("FichaVerbForms_SO", Plain(&FichaVerbForms_SO::FromJson));
  catalogue.RegisterDefinitionType("RobotLevel_SO", Plain(&Tavol_Robot::RobotLevel_SO::FromJson));
  catalogue.RegisterDefinitionType("FacialAnimationsData_SO",
                                   Plain(&Tavol_User::FacialAnimationsData_SO::FromJson));
  catalogue.RegisterDefinitionType("BodyToHead_SO", Plain(&Tavol_PlayerSelection::BodyToHead_SO::FromJson));
  catalogue.RegisterDefinitionType("VerbButtonStyles_SO", Plain(&VerbButtonStyles_SO::FromJson));
  catalogue.RegisterDefinitionType("Translations_SO", Plain(&TranslationsAsset::FromJson));

  engine::DefinitionDecoder slot;
  // Supplies the keys of the prizes a slot refers to; decode then gets a lookup through which
  // FromJson can reach them.
  slot.dependencies = &Slot_SO::PrizeKeys;
  slot.decode = [](const nlohmann::json& document, const engine::DependencyLookup& lookup,
                   std::string& error) -> std::shared_ptr<const engine::AssetObject> {
    // The lookup is passed by address, and it is a reference parameter, so the pointer is only
    // good for the length of this call unless its owner keeps it longer.
    auto object = Slot_SO::FromJson(document, &lookup);
    if (!object) error = "definicion mal formada";
    return object;
  };
  catalogue.RegisterDefinitionType("Slot_SO", std::move(slot));

  engine::DefinitionDecoder users;
  // The same pattern as for slots, with the user's items as the dependencies.
  users.dependencies = &DefaultUserAsset::ItemKeys;
  users.decode = [](const nlohmann::json& document, const engine::DependencyLookup& lookup,
                    std::string& error) -> std::shared_ptr<const engine::AssetObject> {
    auto object = DefaultUserAsset::FromJson(document, &lookup);
    if (!object) error = "definicion mal formada";
    return object;
  };
  catalogue.RegisterDefinitionType("DefaultUser_SO", std::move(users));
}

std::shared_ptr<const Curso_SO> FindCursoInfo(const std::vector<std::shared_ptr<const Curso_SO>>& cursos,
                                              Curso curso) {
  for (const auto& info : cursos) {
    // Null entries are skipped, and if two definitions share a school year the first one wins.
    if (info && info->curso == curso) return info;
  }
  return nullptr;
}

std::map<Area, std::vector<std::shared_ptr<const Slot_SO>>> SplitSlotsByArea(
    const std::vector<std::shared_ptr<const Slot_SO>>& slots) {
  // Both areas are seeded, so a caller finds each key even when it has no slots: an empty input
  // gives two entries with empty lists.
  std::map<Area, std::vector<std::shared_ptr<const Slot_SO>>> byArea{{Area::ORTOGRAFIA, {}},
                                                                     {Area::GRAMATICA, {}}};
  for (const auto& slot : slots) {
    // The area comes from the slot's category through AreaOf. Appending keeps the incoming order,
    // and null slots are dropped.
    if (slot) byArea[AreaOf(slot->categoria)].push_back(slot);
  }
  return byArea;
}

FichaControllerKind ControllerKindFor(TFicha tipo) {
  // There is no default label, so a compiler with switch warnings on can point out a new TFicha
  // value that has no case.
  switch (tipo) {
    case TFicha::TEST_BOTONERA:
      return FichaControllerKind::Test;
    case TFicha::SELECCION_CON_IMAGENES:
      return FichaControllerKind::SelectionWithImages;
    case TFicha::SELECCION_CON_BOTONES:
      return FichaControllerKind::SelectionWithButtons;
    case TFicha::VERBOS_HORIZONTAL:
    case TFicha::VERBOS_VERTICAL:
      return FichaControllerKind::VerbForms;
  }
  // Reached only by a value outside the cases above, which is treated as a test card.
  return FichaControllerKind::Test;
}

}  // namespace Tavol_Content
