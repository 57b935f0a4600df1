/*
 * Builds an avatar item from its JSON document, one field at a time through a DefinitionReader,
 * and returns it as a shared read-only object.
 */
#include "app/content/AvatarItem_SO.h"

#include "app/content/DefinitionReader.h"

namespace Tavol_Content {

std::shared_ptr<const AvatarItem_SO> AvatarItem_SO::FromJson(const nlohmann::json& document) {
  // The shape is checked before a reader is built on the document, and the type name is passed
  // along to both.
  if (!DefinitionReader::CheckObject(document, "AvatarItem_SO")) return nullptr;
  const DefinitionReader read(document, "AvatarItem_SO");
  auto item = std::make_shared<AvatarItem_SO>();
  item->id = read.String("id");
  item->disponibleDeInicio = read.Bool("disponibleDeInicio");
  // The second argument repeats the member's initialiser in the class, as it does for
  // categoriaParaRegalo below, so change the two together.
  item->categoriaAvatarItem = read.Enum("categoriaAvatarItem", AvatarPart::Cuerpo);
  item->assetReferenceForImage = read.Reference("assetReferenceForImage");
  item->assetReferenceForButton = read.Reference("assetReferenceForButton");
  item->nombreRegalo = read.String("nombreRegalo");
  item->categoriaParaRegalo = read.Enum("categoriaParaRegalo", RegaloType::AvatarItem);
  item->assetReferenceForPrize = read.Reference("assetReferenceForPrize");
  return item;
}

}  // namespace Tavol_Content
