#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/content/FichaBase_SO.h"

namespace Tavol_Content {

// One word button of a verb-form option; ids are unique within the option.
struct VerbFormButton {
  std::string title;
  int id = 0;
};

// One numbered question of a verb-form card.
struct VerbFormsOption {
  std::string title;
  int idBotonCorrecto = 0;
  std::vector<VerbFormButton> listaBotones;
};

// A card of verb forms, laid out horizontally or vertically as its tipo says.
class FichaVerbForms_SO : public FichaBase_SO {
 public:
  FichaVerbForms_SO() { tipo = TFicha::VERBOS_HORIZONTAL; }

  std::vector<VerbFormsOption> listaOpciones;

  static std::shared_ptr<const FichaVerbForms_SO> FromJson(const nlohmann::json& document);
};

}  // namespace Tavol_Content
