#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "backend/Store.h"

namespace tavol_backend {

// A default player of the catalogue: what a newly registered account's players start as.
struct DefaultPlayer {
  std::string name;
  std::string surname;
  bool leftHanded = false;
  WornItems worn;  // by avatar part
};

// A unit (slot) of the catalogue as the web pages show it.
struct CatalogueUnit {
  std::string id;
  std::string name;  // the slot's "nombre"; its id when it has none
  int course = 1;    // school year 1..6
  int area = 0;      // ORTOGRAFIA = 0, GRAMATICA = 1
  int number = 0;    // the slot's "numero", its place within its year
  int stars = 10;    // stars to win: the cards to solve ("NumFichasAResolver")
};

// A robot level: the lowest score it covers and its name in Spanish, Valencian and English.
struct RobotLevelName {
  int from = 0;
  std::array<std::string, 3> names;  // Esp, Val, Eng
};

// What the server needs to know of the content catalogue: the default players, the avatar part of each
// costume item and the area of each slot (the progress upload carries no area).
class Catalogue {
 public:
  // Reads a built catalogue folder (manifest.json and its definition files). Missing pieces are reported
  // in `warnings` and replaced by the built-in defaults.
  static Catalogue Load(const std::filesystem::path& folder, std::vector<std::string>& warnings);
  // The built-in defaults alone: one player with a body and a face.
  static Catalogue BuiltIn();

  const std::vector<DefaultPlayer>& defaultPlayers() const { return players_; }
  // The avatar part of an item, or -1 when unknown.
  int PartOf(const std::string& item) const;
  // The area of a slot (ORTOGRAFIA = 0, GRAMATICA = 1); 0 when unknown.
  int AreaOf(const std::string& slotId) const;
  std::size_t slotCount() const { return areas_.size(); }
  // Every unit, by year, area, number and id.
  const std::vector<CatalogueUnit>& units() const { return units_; }
  // The unit with this id, or null.
  const CatalogueUnit* FindUnit(const std::string& id) const;
  // The robot's levels, lowest first (none when the catalogue has none).
  const std::vector<RobotLevelName>& robotLevels() const { return levels_; }
  // The level a robot score reaches: an index into robotLevels(), or -1.
  int RobotLevelOf(int points) const;

 private:
  std::vector<DefaultPlayer> players_;
  std::map<std::string, int> parts_;
  std::map<std::string, int> areas_;
  std::vector<CatalogueUnit> units_;
  std::map<std::string, std::size_t> unitIndex_;
  std::vector<RobotLevelName> levels_;
};

}  // namespace tavol_backend
