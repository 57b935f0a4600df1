/*
 * Reads a card with one picture and text buttons from JSON, taking the common fields through
 * ReadBase and then its own.
 */
#include "app/content/FichaSelectionWithButtons_SO.h"

#include "app/content/DefinitionReader.h"

namespace Tavol_Content {

std::shared_ptr<const FichaSelectionWithButtons_SO> FichaSelectionWithButtons_SO::FromJson(
    const nlohmann::json& document) {
  if (!DefinitionReader::CheckObject(document, "FichaSelectionWithButtons_SO")) return nullptr;
  const DefinitionReader read(document, "FichaSelectionWithButtons_SO");
  auto ficha = std::make_shared<FichaSelectionWithButtons_SO>();
  ficha->ReadBase(read, TFicha::SELECCION_CON_BOTONES, {TFicha::SELECCION_CON_BOTONES});
  ficha->imagen = read.Reference("imagen");
  ficha->listButtons = read.List<SelectionButtonItemInfo>("listButtons", [](const DefinitionReader& item) {
    // The values follow the member order of SelectionButtonItemInfo, id and then texto; both are
    // strings, so a swap would still compile.
    return SelectionButtonItemInfo{item.String("id"), item.String("texto")};
  });
  ficha->idItemCorrecto = read.String("idItemCorrecto");
  return ficha;
}

}  // namespace Tavol_Content
