/*
 * Reads the list that pairs body pictures with heads from JSON and looks up the pair for a given
 * body key.
 */
#include "app/content/BodyToHead_SO.h"

#include "app/content/DefinitionReader.h"

namespace Tavol_PlayerSelection {

const BodyToHeadItem* BodyToHead_SO::FindForBody(const std::string& bodyKey) const {
  for (const BodyToHeadItem& item : listBodiesWithHeads) {
    // The result points into listBodiesWithHeads, so it is valid only while this object lives and
    // the list is unchanged.
    if (item.referenceBody.key() == bodyKey) return &item;
  }
  return nullptr;
}

std::shared_ptr<const BodyToHead_SO> BodyToHead_SO::FromJson(const nlohmann::json& document) {
  using Tavol_Content::DefinitionReader;
  if (!DefinitionReader::CheckObject(document, "BodyToHead_SO")) return nullptr;
  const DefinitionReader read(document, "BodyToHead_SO");
  auto data = std::make_shared<BodyToHead_SO>();
  data->listBodiesWithHeads =
      read.List<BodyToHeadItem>("listBodiesWithHeads", [](const DefinitionReader& item) {
        // The values fill the struct in declaration order. Both have the same type, so swapping
        // them would still compile and would exchange body and head.
        return BodyToHeadItem{item.Reference("referenceBody"), item.Reference("spriteHeadForBody")};
      });
  return data;
}

}  // namespace Tavol_PlayerSelection
