#pragma once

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

 private:
  std::vector<DefaultPlayer> players_;
  std::map<std::string, int> parts_;
  std::map<std::string, int> areas_;
};

}  // namespace tavol_backend
