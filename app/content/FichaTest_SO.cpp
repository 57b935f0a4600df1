/*
 * Reads a test card from JSON, with the common fields first through ReadBase, then the card's own
 * texts, picture, answer buttons and right answer.
 */
#include "app/content/FichaTest_SO.h"

#include "app/content/DefinitionReader.h"

namespace Tavol_Content {

std::shared_ptr<const FichaTest_SO> FichaTest_SO::FromJson(const nlohmann::json& document) {
  if (!DefinitionReader::CheckObject(document, "FichaTest_SO")) return nullptr;
  const DefinitionReader read(document, "FichaTest_SO");
  auto ficha = std::make_shared<FichaTest_SO>();
  ficha->ReadBase(read, TFicha::TEST_BOTONERA, {TFicha::TEST_BOTONERA});
  ficha->textoPlanteamientoFinal = read.Text("textoPlanteamientoFinal");
  ficha->imagenCentral = read.Reference("imagenCentral");
  ficha->palabraClaveInicial = read.Text("palabraClaveInicial");
  ficha->palabraClaveFinal = read.Text("palabraClaveFinal");
  ficha->botoneraNumerica = read.Bool("botoneraNumerica");
  // The list is replaced only when the definition has the key; without it `botones` keeps what the
  // constructor gave it, and a key that is present takes the list as read.
  if (read.Find("botones") != nullptr) {
    ficha->botones = read.List<BtnAnswerInfo>("botones", [](const DefinitionReader& item) {
      BtnAnswerInfo info;
      info.id = item.String("id");
      info.textoRespuesta = item.String("textoRespuesta");
      // The second argument is the fallback, so a button can leave out its font and colour and
      // still get Nunito bold in black.
      info.fuente = item.Enum("fuente", FontsForFichas::FONT_NUNITO_BOLD);
      info.colorTextoBoton = item.Color("colorTextoBoton", engine::Color::Black());
      return info;
    });
  }
  ficha->textoContenedorResultado = read.Enum("textoContenedorResultado", FontSizesForFichas::Grande);
  ficha->idRespuestaCorrecta = read.String("idRespuestaCorrecta");
  return ficha;
}

}  // namespace Tavol_Content
