/*
 * Ties the robot levels to their JSON names and builds a level definition from a document. One
 * table serves both directions of the name conversion, and FromJson reads the level name through
 * the generic enum reader.
 */
#include "app/content/RobotLevel_SO.h"

#include <array>

#include "app/content/DefinitionReader.h"

namespace Tavol_Content {

namespace {
// Both specialisations below search this table, so a new level needs a row here or it can be
// neither named nor read.
constexpr std::array<std::pair<Tavol_Robot::RobotLevel, std::string_view>, 6> kLevels{{
    {Tavol_Robot::RobotLevel::PRINCIPIANTE, "PRINCIPIANTE"},
    {Tavol_Robot::RobotLevel::ELEMENTAL, "ELEMENTAL"},
    {Tavol_Robot::RobotLevel::INTERMEDIO, "INTERMEDIO"},
    {Tavol_Robot::RobotLevel::AVANZADO, "AVANZADO"},
    {Tavol_Robot::RobotLevel::SUPERIOR, "SUPERIOR"},
    {Tavol_Robot::RobotLevel::EXCELENTE, "EXCELENTE"},
}};
}  // namespace

template <>
std::string_view EnumName<Tavol_Robot::RobotLevel>(Tavol_Robot::RobotLevel value) {
  for (const auto& [level, name] : kLevels) {
    if (level == value) return name;
  }
  // A value with no row gives an empty name.
  return {};
}

template <>
std::optional<Tavol_Robot::RobotLevel> EnumFromName<Tavol_Robot::RobotLevel>(std::string_view name) {
  // The match is exact: "ELEMENTAL" is found, "Elemental" is not.
  for (const auto& [level, text] : kLevels) {
    if (text == name) return level;
  }
  return std::nullopt;
}

}  // namespace Tavol_Content

namespace Tavol_Robot {

std::shared_ptr<const RobotLevel_SO> RobotLevel_SO::FromJson(const nlohmann::json& document) {
  using Tavol_Content::DefinitionReader;
  if (!DefinitionReader::CheckObject(document, "RobotLevel_SO")) return nullptr;
  const DefinitionReader read(document, "RobotLevel_SO");
  auto level = std::make_shared<RobotLevel_SO>();
  // Two spellings are taken: [10, 20] and {"x": 10, "y": 20} both give x = 10 and y = 20. Any
  // other shape leaves the range at its initial value with a warning, and the rest of the level is
  // still read.
  if (const nlohmann::json* range = read.Find("scoreRangeForLevel")) {
    if (range->is_array() && range->size() == 2 && (*range)[0].is_number() && (*range)[1].is_number()) {
      level->scoreRangeForLevel = {(*range)[0].get<float>(), (*range)[1].get<float>()};
    } else if (range->is_object() && range->contains("x") && range->contains("y") &&
               (*range)["x"].is_number() && (*range)["y"].is_number()) {
      level->scoreRangeForLevel = {(*range)["x"].get<float>(), (*range)["y"].get<float>()};
    } else {
      read.Warn("scoreRangeForLevel", "no es un par [x, y]");
    }
  }
  level->level = read.Enum("level", RobotLevel::PRINCIPIANTE);
  level->levelDescription = read.Translations("levelDescription");
  return level;
}

}  // namespace Tavol_Robot
