/*
 * Builds a slot definition from JSON in two stages. PrizeKeys names the assets that have to be
 * loaded first; FromJson then reads the fields and fetches those prizes through the lookup it is
 * given. Damaged counts and unresolved prizes are logged and the slot is still returned; only a
 * document that fails the object check gives null.
 */
#include "app/content/Slot_SO.h"

#include "app/content/DefinitionReader.h"

namespace Tavol_Content {

std::vector<std::string> Slot_SO::PrizeKeys(const nlohmann::json& document) {
  // A document that is not an object simply names no prizes here; reporting it is left to
  // FromJson.
  if (!document.is_object()) return {};
  return DefinitionReader(document, "Slot_SO").StringList("listaRegalos");
}

std::shared_ptr<const Slot_SO> Slot_SO::FromJson(const nlohmann::json& document,
                                                 const engine::DependencyLookup* lookup) {
  if (!DefinitionReader::CheckObject(document, "Slot_SO")) return nullptr;
  const DefinitionReader read(document, "Slot_SO");
  auto slot = std::make_shared<Slot_SO>();
  // The id is read before the checks below because their error lines name the slot by it.
  slot->id = read.String("id");
  slot->numero = read.Int("numero");
  slot->curso = read.Int("curso");
  slot->nombre = read.String("nombre");
  slot->categoria = read.Enum("categoria", CategoriaSlot::ORTOGRAFIA);
  slot->subCategoria = read.String("subCategoria");
  slot->idSlotRefuerzo = read.String("idSlotRefuerzo");
  slot->icono = read.Reference("icono");
  slot->textoAyuda = read.Text("textoAyuda");
  slot->NumFichasAResolver = read.Int("NumFichasAResolver", kDefaultNumFichasAResolver);
  slot->idFichasEnEsteSlot = read.StringList("idFichasEnEsteSlot");
  slot->numComodines = read.Int("numComodines", kDefaultNumComodines);
  // A slot is played on one screen: counts outside these ranges are damaged content, read as the defaults.
  if (slot->NumFichasAResolver < 1 || slot->NumFichasAResolver > kMaxNumFichasAResolver) {
    engine::Log::Error("[Slot_SO] ERROR: NumFichasAResolver fuera de rango en el slot " + slot->id + ": " +
                       std::to_string(slot->NumFichasAResolver));
    slot->NumFichasAResolver = kDefaultNumFichasAResolver;
  }
  // Unlike the card count, 0 is valid here: a slot may have no jokers. -1 or 101 becomes 4.
  if (slot->numComodines < 0 || slot->numComodines > kMaxNumComodines) {
    engine::Log::Error("[Slot_SO] ERROR: numComodines fuera de rango en el slot " + slot->id + ": " +
                       std::to_string(slot->numComodines));
    slot->numComodines = kDefaultNumComodines;
  }
  slot->blocked = read.Bool("blocked");
  if (lookup != nullptr) {
    for (const std::string& key : read.StringList("listaRegalos")) {
      const std::shared_ptr<const engine::LoadedAsset> asset = (*lookup)(key);
      // Null covers both an asset the lookup lacks and one that is not a prize; either way that
      // key is skipped.
      std::shared_ptr<const Regalo_SO> regalo = asset ? asset->As<Regalo_SO>() : nullptr;
      if (!regalo) {
        engine::Log::Error("[Slot_SO] ERROR: No se ha podido cargar el regalo " + key + " del slot " +
                           slot->id);
        continue;
      }
      // The slot shares ownership, so its prizes live at least as long as it does.
      slot->listaRegalos.push_back(std::move(regalo));
    }
  }
  return slot;
}

}  // namespace Tavol_Content
