#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/content/FichaBase_SO.h"

namespace Tavol_Content {

// One picture item of a selection-with-images card.
struct SelectionImageItemInfo {
  std::string id;
  // The item's narration; unset when it has none.
  engine::AssetReference locucionItem;
  // The definition has a narration reference, set or not: the item shows its narration button (an unset
  // one plays nothing). Without one the button is hidden.
  bool hasLocucionItem = false;
  engine::AssetReference imagen;
  std::string palabraVisibleInicio;
  std::string palabraVisibleFin;
};

// A card with several pictures; right when the chosen item's id is idItemCorrecto.
class FichaSelectionWithImages_SO : public FichaBase_SO {
 public:
  FichaSelectionWithImages_SO() { tipo = TFicha::SELECCION_CON_IMAGENES; }

  std::vector<SelectionImageItemInfo> listSeleccionItems;
  std::string idItemCorrecto;

  static std::shared_ptr<const FichaSelectionWithImages_SO> FromJson(const nlohmann::json& document);
};

}  // namespace Tavol_Content
