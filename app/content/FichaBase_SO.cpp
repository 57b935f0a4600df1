/*
 * Holds the reading shared by the exercise cards and the choice of card class. FromJsonAnyKind
 * looks only at `tipo` and hands the whole document to the FromJson of the matching class. Those
 * shown here then call ReadBase, which reads `tipo` again along with the common fields.
 */
#include "app/content/FichaBase_SO.h"

#include <algorithm>

#include "app/content/DefinitionReader.h"
#include "app/content/FichaSelectionWithButtons_SO.h"
#include "app/content/FichaSelectionWithImages_SO.h"
#include "app/content/FichaTest_SO.h"
#include "app/content/FichaVerbForms_SO.h"

namespace Tavol_Content {

void FichaBase_SO::ReadBase(const DefinitionReader& read, TFicha fallback,
                            std::initializer_list<TFicha> allowed) {
  tipo = read.Enum("tipo", fallback);
  // FichaTest_SO, for example, allows only TEST_BOTONERA, so a VERBOS_VERTICAL given to it is
  // warned about and becomes TEST_BOTONERA.
  if (std::find(allowed.begin(), allowed.end(), tipo) == allowed.end()) {
    read.Warn("tipo", std::string(EnumName(tipo)) + " no corresponde a " + read.typeName());
    tipo = fallback;
  }
  id = read.String("id");
  idSlot = read.String("idSlot");
  enunciado = read.Text("enunciado");
  locucionEnunciadoSlot = read.Reference("locucionEnunciadoSlot");
  textoPlanteamiento = read.Text("textoPlanteamiento");
  locucionPlanteamiento = read.Reference("locucionPlanteamiento");
  regla = read.Text("regla");
}

std::shared_ptr<const FichaBase_SO> FichaBase_SO::FromJsonAnyKind(const nlohmann::json& document) {
  if (!DefinitionReader::CheckObject(document, "FichaBase_SO")) return nullptr;
  const DefinitionReader read(document, "FichaBase_SO");
  const nlohmann::json* tipo = read.Find("tipo");
  // The type is checked first because get<std::string>() throws on a value that is not a string; a
  // missing or numeric `tipo` ends in the error below instead.
  const std::optional<TFicha> kind =
      tipo != nullptr && tipo->is_string() ? EnumFromName<TFicha>(tipo->get<std::string>()) : std::nullopt;
  if (!kind) {
    engine::Log::Error("[FichaBase_SO] ERROR: Definicion mal formada: tipo de ficha desconocido");
    return nullptr;
  }
  switch (*kind) {
    case TFicha::TEST_BOTONERA:
      return FichaTest_SO::FromJson(document);
    case TFicha::SELECCION_CON_IMAGENES:
      return FichaSelectionWithImages_SO::FromJson(document);
    case TFicha::SELECCION_CON_BOTONES:
      return FichaSelectionWithButtons_SO::FromJson(document);
    case TFicha::VERBOS_HORIZONTAL:
    case TFicha::VERBOS_VERTICAL:
      return FichaVerbForms_SO::FromJson(document);
  }
  // Reached only by a TFicha without a case above, so a new kind loads as null until it gets one.
  return nullptr;
}

}  // namespace Tavol_Content
