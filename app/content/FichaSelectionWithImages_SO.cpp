/*
 * Reads a card whose answers are pictures from JSON: ReadBase takes the common fields and allows
 * one kind only, and the lambda then builds each item from its own reader.
 */
#include "app/content/FichaSelectionWithImages_SO.h"

#include "app/content/DefinitionReader.h"

namespace Tavol_Content {

std::shared_ptr<const FichaSelectionWithImages_SO> FichaSelectionWithImages_SO::FromJson(
    const nlohmann::json& document) {
  if (!DefinitionReader::CheckObject(document, "FichaSelectionWithImages_SO")) return nullptr;
  const DefinitionReader read(document, "FichaSelectionWithImages_SO");
  auto ficha = std::make_shared<FichaSelectionWithImages_SO>();
  ficha->ReadBase(read, TFicha::SELECCION_CON_IMAGENES, {TFicha::SELECCION_CON_IMAGENES});
  ficha->listSeleccionItems =
      read.List<SelectionImageItemInfo>("listSeleccionItems", [](const DefinitionReader& item) {
        SelectionImageItemInfo info;
        info.id = item.String("id");
        info.locucionItem = item.Reference("locucionItem");
        // Presence is recorded apart from the reference, because an unset reference in the
        // definition and a missing one must lead to different buttons.
        info.hasLocucionItem = item.Has("locucionItem");
        info.imagen = item.Reference("imagen");
        info.palabraVisibleInicio = item.Text("palabraVisibleInicio");
        info.palabraVisibleFin = item.Text("palabraVisibleFin");
        return info;
      });
  ficha->idItemCorrecto = read.String("idItemCorrecto");
  return ficha;
}

}  // namespace Tavol_Content
