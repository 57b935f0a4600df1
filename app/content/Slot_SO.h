#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/content/ContentEnums.h"
#include "app/content/Regalo_SO.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/assets/AssetReference.h"

namespace Tavol_Content {

// The definition of a slot, a unit of practice: its cards, jokers, prizes and how it is shown.
class Slot_SO : public engine::AssetObject {
 public:
  static constexpr int kDefaultNumFichasAResolver = 10;
  static constexpr int kDefaultNumComodines = 4;
  static constexpr int kMaxNumFichasAResolver = 100;
  static constexpr int kMaxNumComodines = 100;

  std::string id;
  int numero = 0;
  int curso = 0;
  std::string nombre;
  CategoriaSlot categoria = CategoriaSlot::ORTOGRAFIA;
  std::string subCategoria;
  std::string idSlotRefuerzo;
  engine::AssetReference icono;
  std::string textoAyuda;
  int NumFichasAResolver = kDefaultNumFichasAResolver;
  std::vector<std::string> idFichasEnEsteSlot;
  int numComodines = kDefaultNumComodines;
  bool blocked = false;
  // The prizes themselves, loaded with the slot.
  std::vector<std::shared_ptr<const Regalo_SO>> listaRegalos;

  // The prize keys the document names; the catalogue loads them before the slot.
  static std::vector<std::string> PrizeKeys(const nlohmann::json& document);
  // Prizes come from `lookup` (null: none are resolved); a key it cannot give is left out with an error line.
  static std::shared_ptr<const Slot_SO> FromJson(const nlohmann::json& document,
                                                 const engine::DependencyLookup* lookup = nullptr);
};

}  // namespace Tavol_Content
