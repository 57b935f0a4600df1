#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/assets/LoadedAsset.h"
#include "engine/core/Math.h"

namespace Tavol_User {

// The animator triggers of the animated faces; each name is also the trigger's name.
enum class TFacialAnimationsTriggerNames {
  ChicoGuinyo = 0,
  ChicoBizquea = 1,
  ChicoSilba = 2,
  ChicaGuinyo = 3,
  ChicaBizquea = 4,
  ChicaSilba = 5,
};

// One face item that can be animated.
struct AnimatedFaceInfo {
  std::string id;  // the face item's id (an AvatarItem_SO of part Cara)
  engine::Color eyesColor = engine::Color::White();
  bool isMaleFace = false;
  std::vector<TFacialAnimationsTriggerNames> listTriggers;
};

// Which faces are animated, and the animator flag that switches between the boy's and the girl's rig.
class FacialAnimationsData_SO : public engine::AssetObject {
 public:
  std::vector<AnimatedFaceInfo> listFaces;
  std::string triggerNameForSwitchFaceGender = "EsChico";

  // The first entry for that face, or null.
  const AnimatedFaceInfo* GetAnimatedFaceInfoForFaceId(const std::string& faceId) const;

  static std::shared_ptr<const FacialAnimationsData_SO> FromJson(const nlohmann::json& document);
};

}  // namespace Tavol_User
