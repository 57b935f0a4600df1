/*
 * Turns a folder of JSON definitions into lookup tables from item id to avatar part and from slot
 * id to area, plus a list of starting players. Load walks the manifest's assets and fills both
 * tables as it meets slots and items; the default players wait until that loop ends, because
 * dressing them looks each item up through PartOf. An unreadable manifest yields the built-in
 * catalogue, an unreadable definition is skipped with a warning, and an empty player list is
 * replaced by the built-in one.
 */
#include "backend/Catalogue.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace tavol_backend {

namespace {

// The position is the part number, so the order must stay: "Pelo" gives 3, and the same number
// indexes a player's worn items.
constexpr std::array<const char*, 8> kPartNames = {"Cara",  "Cuerpo", "Traje", "Pelo",
                                                   "Barba", "Gafas",  "Gorro", "Extra"};

std::optional<nlohmann::json> ReadJson(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  // With exceptions turned off, malformed text comes back as a discarded value, which the next
  // line turns into an empty result like a file that can't be opened.
  auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

// Accepts a part as a number or as a name. Integers are returned unchecked, so the caller must
// test the range.
int PartNumber(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<int>();
  if (value.is_string()) {
    for (std::size_t i = 0; i < kPartNames.size(); ++i) {
      if (value.get<std::string>() == kPartNames[i]) return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace

Catalogue Catalogue::BuiltIn() {
  Catalogue c;
  DefaultPlayer p;
  p.name = "Jugador";
  p.worn[0] = "item_cara_sonriente";
  p.worn[1] = "item_cuerpo_claro";
  c.players_.push_back(p);
  c.parts_["item_cara_sonriente"] = 0;
  c.parts_["item_cuerpo_claro"] = 1;
  return c;
}

Catalogue Catalogue::Load(const std::filesystem::path& folder, std::vector<std::string>& warnings) {
  Catalogue c;
  const auto manifest = ReadJson(folder / "manifest.json");
  if (!manifest || !manifest->is_object() || !(*manifest)["assets"].is_array()) {
    warnings.push_back("no se puede leer " + (folder / "manifest.json").string());
    return BuiltIn();
  }
  // Keeps one definition: if the manifest lists several of this type, the last readable one wins.
  std::optional<nlohmann::json> defaults;
  for (const auto& asset : (*manifest)["assets"]) {
    if (!asset.is_object() || !asset.value("file", nlohmann::json()).is_string()) continue;
    const std::string type = asset.value("type", "");
    if (type != "Slot_SO" && type != "AvatarItem_SO" && type != "DefaultUser_SO") continue;
    const std::string file = asset["file"].get<std::string>();
    if (file.find("..") != std::string::npos) continue;
    const auto def = ReadJson(folder / file);
    if (!def || !def->is_object()) {
      warnings.push_back("definicion ilegible: " + file);
      continue;
    }
    if (type == "Slot_SO" && (*def)["id"].is_string()) {
      const std::string area = def->value("categoria", "");
      // Any category other than GRAMATICA, or none, counts as 0, the same answer AreaOf gives for
      // an unlisted slot.
      c.areas_[(*def)["id"].get<std::string>()] = area == "GRAMATICA" ? 1 : 0;
    } else if (type == "AvatarItem_SO" && (*def)["id"].is_string()) {
      const int part = PartNumber(def->value("categoriaAvatarItem", nlohmann::json()));
      if (part >= 0 && part < 8) c.parts_[(*def)["id"].get<std::string>()] = part;
    } else if (type == "DefaultUser_SO") {
      defaults = def;
    }
  }
  if (defaults && (*defaults)["listDefaultUsers"].is_array()) {
    for (const auto& user : (*defaults)["listDefaultUsers"]) {
      if (!user.is_object()) continue;
      DefaultPlayer p;
      p.name = user.value("userName", "");
      p.surname = user.value("userSurname", "");
      p.leftHanded = user.value("leftHanded", false);
      if (user["listCostumeItemsEquiped"].is_array()) {
        for (const auto& item : user["listCostumeItemsEquiped"]) {
          if (!item.is_string()) continue;
          const int part = c.PartOf(item.get<std::string>());
          // Items missing from the part table are dropped, and of two items for the same part the
          // later one stays.
          if (part >= 0) p.worn[static_cast<std::size_t>(part)] = item.get<std::string>();
        }
      }
      // Body and face are never both empty: a player without either gets the built-in ones.
      if (p.worn[0].empty() && p.worn[1].empty()) {
        const Catalogue builtIn = BuiltIn();
        p.worn[0] = builtIn.players_[0].worn[0];
        p.worn[1] = builtIn.players_[0].worn[1];
      }
      c.players_.push_back(p);
    }
  }
  if (c.players_.empty()) {
    warnings.push_back("el catalogo no define jugadores por defecto; se usa uno propio");
    c.players_ = BuiltIn().players_;
  }
  return c;
}

int Catalogue::PartOf(const std::string& item) const {
  const auto it = parts_.find(item);
  return it == parts_.end() ? -1 : it->second;
}

int Catalogue::AreaOf(const std::string& slotId) const {
  const auto it = areas_.find(slotId);
  return it == areas_.end() ? 0 : it->second;
}

}  // namespace tavol_backend
