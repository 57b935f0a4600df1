#pragma once

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/content/ContentEnums.h"
#include "engine/assets/AssetReference.h"
#include "engine/assets/LoadedAsset.h"

namespace Tavol_Content {

class DefinitionReader;

// The common part of every exercise card. A card is loaded by its id as the key; its `tipo` chooses the
// controller that shows it. The four kinds derive from this class.
class FichaBase_SO : public engine::AssetObject {
 public:
  TFicha tipo = TFicha::TEST_BOTONERA;
  std::string id;
  std::string idSlot;
  std::string enunciado;
  // Unset (empty key) when the card has no narration of the statement.
  engine::AssetReference locucionEnunciadoSlot;
  std::string textoPlanteamiento;
  engine::AssetReference locucionPlanteamiento;
  // The id of the spelling or grammar rule the card practises (assets/content/rules.json), so that
  // mistakes can be grouped by rule; empty in catalogues built before cards carried it.
  std::string regla;

  // Builds the card of the kind that `tipo` names; null with an error line when the document is not an
  // object or names no kind.
  static std::shared_ptr<const FichaBase_SO> FromJsonAnyKind(const nlohmann::json& document);

 protected:
  // Reads the common fields; a `tipo` outside `allowed` is replaced by `fallback` with a warning, so the
  // card always reaches the controller of its own class.
  void ReadBase(const DefinitionReader& read, TFicha fallback, std::initializer_list<TFicha> allowed);
};

}  // namespace Tavol_Content
