/*
 * Turns a verb-form card's JSON into an immutable shared definition: the shared card fields first,
 * then the options, each read with its own nested list of word buttons.
 */
#include "app/content/FichaVerbForms_SO.h"

#include "app/content/DefinitionReader.h"

namespace Tavol_Content {

std::shared_ptr<const FichaVerbForms_SO> FichaVerbForms_SO::FromJson(const nlohmann::json& document) {
  // A document that fails the object check gives null before any reader is built on it.
  if (!DefinitionReader::CheckObject(document, "FichaVerbForms_SO")) return nullptr;
  const DefinitionReader read(document, "FichaVerbForms_SO");
  auto ficha = std::make_shared<FichaVerbForms_SO>();
  ficha->ReadBase(read, TFicha::VERBOS_HORIZONTAL, {TFicha::VERBOS_HORIZONTAL, TFicha::VERBOS_VERTICAL});
  // The two lambdas nest as the JSON does, so each button is read relative to its own option.
  ficha->listaOpciones = read.List<VerbFormsOption>("listaOpciones", [](const DefinitionReader& option) {
    VerbFormsOption info;
    info.title = option.String("title");
    info.idBotonCorrecto = option.Int("idBotonCorrecto");
    info.listaBotones = option.List<VerbFormButton>("listaBotones", [](const DefinitionReader& button) {
      return VerbFormButton{button.String("title"), button.Int("id")};
    });
    return info;
  });
  return ficha;
}

}  // namespace Tavol_Content
