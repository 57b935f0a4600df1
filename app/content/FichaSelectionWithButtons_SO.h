#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/content/FichaBase_SO.h"

namespace Tavol_Content {

// One text button of a selection-with-buttons card.
struct SelectionButtonItemInfo {
  std::string id;
  std::string texto;
};

// A card with one picture and a row of text buttons; right when the chosen button's id is idItemCorrecto.
class FichaSelectionWithButtons_SO : public FichaBase_SO {
 public:
  FichaSelectionWithButtons_SO() { tipo = TFicha::SELECCION_CON_BOTONES; }

  engine::AssetReference imagen;
  std::vector<SelectionButtonItemInfo> listButtons;
  std::string idItemCorrecto;

  static std::shared_ptr<const FichaSelectionWithButtons_SO> FromJson(const nlohmann::json& document);
};

}  // namespace Tavol_Content
