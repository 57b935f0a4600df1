/*
 * Turns a folder of JSON definitions into the in-memory tables behind the catalogue's lookups.
 * Load reads the manifest, then dispatches each listed asset on its type to fill units, areas,
 * robot levels and item parts. Default players are built after that pass because they need the
 * finished parts table, and sorting and indexing come last. BuiltIn supplies the fallback when the
 * manifest cannot be used, when no player is defined, or when a player has neither face nor body.
 * The lookups at the end are const and rely on the order Load leaves behind.
 */
#include "backend/Catalogue.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

namespace tavol_backend {

namespace {

// The position is the part number: it is what PartNumber returns for a name and the index used in
// DefaultPlayer::worn, so reordering the names would move items to other parts.
constexpr std::array<const char*, 8> kPartNames = {"Cara",  "Cuerpo", "Traje", "Pelo",
                                                   "Barba", "Gafas",  "Gorro", "Extra"};

// The false argument makes the parser return a discarded value instead of throwing, so a file that
// cannot be opened and one with malformed JSON both end as nullopt.
std::optional<nlohmann::json> ReadJson(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

// Accepts a part as a number or as its exact, case-sensitive name, so "Pelo" gives 3. A number is
// passed through without a range check, which is why Load tests for 0 to 7 before storing it.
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

// Both worn items are also entered in parts_, so PartOf answers 0 and 1 for them when this
// catalogue is used alone.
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
  // Kept aside until the loop ends: the manifest may list the default users before the costume
  // items, and PartOf can only place an item once parts_ holds it. If several such assets appear,
  // the last readable one wins.
  std::optional<nlohmann::json> defaults;
  for (const auto& asset : (*manifest)["assets"]) {
    if (!asset.is_object() || !asset.value("file", nlohmann::json()).is_string()) continue;
    const std::string type = asset.value("type", "");
    if (type != "Slot_SO" && type != "AvatarItem_SO" && type != "DefaultUser_SO" && type != "RobotLevel_SO")
      continue;
    const std::string file = asset["file"].get<std::string>();
    if (file.find("..") != std::string::npos) continue;
    const auto def = ReadJson(folder / file);
    if (!def || !def->is_object()) {
      warnings.push_back("definicion ilegible: " + file);
      continue;
    }
    if (type == "Slot_SO" && (*def)["id"].is_string()) {
      const std::string area = def->value("categoria", "");
      c.areas_[(*def)["id"].get<std::string>()] = area == "GRAMATICA" ? 1 : 0;
      CatalogueUnit unit;
      unit.id = (*def)["id"].get<std::string>();
      unit.name =
          def->value("nombre", nlohmann::json()).is_string() ? (*def)["nombre"].get<std::string>() : "";
      if (unit.name.empty()) unit.name = unit.id;
      unit.area = area == "GRAMATICA" ? 1 : 0;
      const auto course = def->value("curso", nlohmann::json());
      // A course outside the school years is pulled to the nearest one, so 0 becomes 1 and 9
      // becomes 6; a missing or non-integer course counts as 1.
      unit.course = course.is_number_integer() ? std::clamp(course.get<int>(), 1, 6) : 1;
      const auto number = def->value("numero", nlohmann::json());
      unit.number = number.is_number_integer() ? number.get<int>() : 0;
      const auto stars = def->value("NumFichasAResolver", nlohmann::json());
      // Zero, negative, missing or non-integer counts become 10, so a unit always has at least one
      // star to win.
      unit.stars = stars.is_number_integer() && stars.get<int>() > 0 ? stars.get<int>() : 10;
      c.units_.push_back(std::move(unit));
    } else if (type == "RobotLevel_SO") {
      const auto range = def->value("scoreRangeForLevel", nlohmann::json());
      RobotLevelName level;
      level.from = range.is_array() && !range.empty() && range[0].is_number() ? range[0].get<int>() : 0;
      static constexpr std::array<const char*, 3> kLanguages = {"Esp", "Val", "Eng"};
      const auto texts = def->value("levelDescription", nlohmann::json());
      for (std::size_t i = 0; i < kLanguages.size() && texts.is_array(); ++i) {
        for (const auto& t : texts) {
          if (t.is_object() && t.value("language", "") == kLanguages[i] && t["translatedText"].is_string())
            level.names[i] = t["translatedText"].get<std::string>();
        }
      }
      const std::string fallback = def->value("level", "");
      // The Spanish name comes first in the array and is settled first, so the others can borrow
      // it. With only an English "Gold" and a level of "L1", Spanish and Valencian become "L1" and
      // English stays "Gold".
      for (auto& name : level.names) {
        if (name.empty()) name = level.names[0].empty() ? fallback : level.names[0];
      }
      c.levels_.push_back(std::move(level));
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
          // Items with no known part are dropped silently, and a later item for the same part
          // replaces the earlier one.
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
  std::sort(c.units_.begin(), c.units_.end(), [](const CatalogueUnit& a, const CatalogueUnit& b) {
    return std::tie(a.course, a.area, a.number, a.id) < std::tie(b.course, b.area, b.number, b.id);
  });
  // The index stores positions in units_, so it has to be built after the sort; reordering units_
  // afterwards would make FindUnit return the wrong unit.
  for (std::size_t i = 0; i < c.units_.size(); ++i) c.unitIndex_[c.units_[i].id] = i;
  std::sort(c.levels_.begin(), c.levels_.end(),
            [](const RobotLevelName& a, const RobotLevelName& b) { return a.from < b.from; });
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

// The pointer refers to an element of units_, so it must not outlive this catalogue.
const CatalogueUnit* Catalogue::FindUnit(const std::string& id) const {
  const auto it = unitIndex_.find(id);
  return it == unitIndex_.end() ? nullptr : &units_[it->second];
}

// Keeps the last level whose threshold is reached, which is the highest only because Load sorted
// levels_ by from. With thresholds 0, 100 and 250, 120 points give index 1 and -5 points give -1.
int Catalogue::RobotLevelOf(int points) const {
  int level = -1;
  for (std::size_t i = 0; i < levels_.size(); ++i) {
    if (points >= levels_[i].from) level = static_cast<int>(i);
  }
  return level;
}

int Catalogue::AreaOf(const std::string& slotId) const {
  const auto it = areas_.find(slotId);
  return it == areas_.end() ? 0 : it->second;
}

}  // namespace tavol_backend
