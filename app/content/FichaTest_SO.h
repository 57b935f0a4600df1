#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/content/FichaBase_SO.h"
#include "engine/core/Math.h"

namespace Tavol_Content {

// One answer button of a keypad test card.
struct BtnAnswerInfo {
  std::string id;
  std::string textoRespuesta;
  FontsForFichas fuente = FontsForFichas::FONT_NUNITO_BOLD;
  engine::Color colorTextoBoton = engine::Color::Black();
};

// A card answered with answer buttons or, when botoneraNumerica, with the numeric keypad.
class FichaTest_SO : public FichaBase_SO {
 public:
  FichaTest_SO() { tipo = TFicha::TEST_BOTONERA; }

  std::string textoPlanteamientoFinal;
  engine::AssetReference imagenCentral;
  std::string palabraClaveInicial;
  std::string palabraClaveFinal;
  bool botoneraNumerica = false;
  // A new definition starts with two blank buttons.
  std::vector<BtnAnswerInfo> botones{BtnAnswerInfo{}, BtnAnswerInfo{}};
  FontSizesForFichas textoContenedorResultado = FontSizesForFichas::Grande;
  std::string idRespuestaCorrecta;

  static std::shared_ptr<const FichaTest_SO> FromJson(const nlohmann::json& document);
};

}  // namespace Tavol_Content
