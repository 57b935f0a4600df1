#pragma once

#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "app/core/TextWithTranslation.h"
#include "engine/assets/LoadedAsset.h"
#include "engine/core/Math.h"

namespace Tavol_Robot {

// The robot's levels; there is no value 0.
enum class RobotLevel {
  PRINCIPIANTE = 1,
  ELEMENTAL = 2,
  INTERMEDIO = 3,
  AVANZADO = 4,
  SUPERIOR = 5,
  EXCELENTE = 6
};

// One robot level: the score range it covers (only x, the lowest score, takes part in decisions) and its
// name in each language.
class RobotLevel_SO : public engine::AssetObject {
 public:
  engine::Vector2 scoreRangeForLevel;
  RobotLevel level = RobotLevel::PRINCIPIANTE;
  Tavol_Language::TranslationList levelDescription;

  static std::shared_ptr<const RobotLevel_SO> FromJson(const nlohmann::json& document);
};

}  // namespace Tavol_Robot
