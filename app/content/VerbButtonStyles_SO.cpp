/*
 * Reads the list of word-button styles from JSON and finds the one for a given status by a linear
 * search in document order.
 */
#include "app/content/VerbButtonStyles_SO.h"

#include "app/content/DefinitionReader.h"

namespace Tavol_Content {

const VerbButtonStyle* VerbButtonStyles_SO::GetStyle(TVerbButtonStatus status) const {
  for (const VerbButtonStyle& style : listButtonStyles) {
    // The pointer leads into listButtonStyles, so it is valid only while this object lives and the
    // list is unchanged. With two styles for one status, the earlier one wins.
    if (style.status == status) return &style;
  }
  return nullptr;
}

std::shared_ptr<const VerbButtonStyles_SO> VerbButtonStyles_SO::FromJson(const nlohmann::json& document) {
  if (!DefinitionReader::CheckObject(document, "VerbButtonStyles_SO")) return nullptr;
  const DefinitionReader read(document, "VerbButtonStyles_SO");
  auto styles = std::make_shared<VerbButtonStyles_SO>();
  styles->listButtonStyles = read.List<VerbButtonStyle>("listButtonStyles", [](const DefinitionReader& item) {
    VerbButtonStyle style;
    style.status = item.Enum("status", TVerbButtonStatus::OFFLINE);
    style.fontColor = item.Color("fontColor", engine::Color::Black());
    style.sprButton = item.Reference("sprButton");
    return style;
  });
  return styles;
}

}  // namespace Tavol_Content
