/*
 * Turns the JSON definition of the animated faces into a FacialAnimationsData_SO and finds a face
 * in it by id. FromJson reads each face through a DefinitionReader and translates its trigger
 * names with EnumFromName. That function and its opposite, EnumName, search the same table, so the
 * two directions cannot disagree.
 */
#include "app/content/FacialAnimationsData_SO.h"

#include <array>

#include "app/content/DefinitionReader.h"

namespace Tavol_Content {

namespace {
using Tavol_User::TFacialAnimationsTriggerNames;
// A new trigger needs a row here and a larger array size; without the row EnumName gives an empty
// text for it and EnumFromName rejects its name.
constexpr std::array<std::pair<TFacialAnimationsTriggerNames, std::string_view>, 6> kTriggers{{
    {TFacialAnimationsTriggerNames::ChicoGuinyo, "ChicoGuinyo"},
    {TFacialAnimationsTriggerNames::ChicoBizquea, "ChicoBizquea"},
    {TFacialAnimationsTriggerNames::ChicoSilba, "ChicoSilba"},
    {TFacialAnimationsTriggerNames::ChicaGuinyo, "ChicaGuinyo"},
    {TFacialAnimationsTriggerNames::ChicaBizquea, "ChicaBizquea"},
    {TFacialAnimationsTriggerNames::ChicaSilba, "ChicaSilba"},
}};
}  // namespace

template <>
std::string_view EnumName<TFacialAnimationsTriggerNames>(TFacialAnimationsTriggerNames value) {
  for (const auto& [trigger, name] : kTriggers) {
    if (trigger == value) return name;
  }
  return {};
}

template <>
std::optional<TFacialAnimationsTriggerNames> EnumFromName<TFacialAnimationsTriggerNames>(
    std::string_view name) {
  for (const auto& [trigger, text] : kTriggers) {
    if (text == name) return trigger;
  }
  return std::nullopt;
}

}  // namespace Tavol_Content

namespace Tavol_User {

// The pointer leads into listFaces, so it is valid only while this object lives and the list is
// unchanged.
const AnimatedFaceInfo* FacialAnimationsData_SO::GetAnimatedFaceInfoForFaceId(
    const std::string& faceId) const {
  for (const AnimatedFaceInfo& face : listFaces) {
    if (face.id == faceId) return &face;
  }
  return nullptr;
}

std::shared_ptr<const FacialAnimationsData_SO> FacialAnimationsData_SO::FromJson(
    const nlohmann::json& document) {
  using Tavol_Content::DefinitionReader;
  if (!DefinitionReader::CheckObject(document, "FacialAnimationsData_SO")) return nullptr;
  const DefinitionReader read(document, "FacialAnimationsData_SO");
  auto data = std::make_shared<FacialAnimationsData_SO>();
  data->listFaces = read.List<AnimatedFaceInfo>("listFaces", [](const DefinitionReader& face) {
    AnimatedFaceInfo info;
    info.id = face.String("id");
    info.eyesColor = face.Color("eyesColor");
    info.isMaleFace = face.Bool("isMaleFace");
    for (const std::string& name : face.StringList("listTriggers")) {
      // An unknown name costs only itself: "ChicoSilba" followed by an unlisted name gives one
      // trigger and one warning, and the face is kept.
      if (const auto trigger = Tavol_Content::EnumFromName<TFacialAnimationsTriggerNames>(name)) {
        info.listTriggers.push_back(*trigger);
      } else {
        face.Warn("listTriggers", "disparador desconocido " + name);
      }
    }
    return info;
  });
  // The fallback repeats the member's default in the header, so the two should change together.
  data->triggerNameForSwitchFaceGender = read.String("triggerNameForSwitchFaceGender", "EsChico");
  return data;
}

}  // namespace Tavol_User
