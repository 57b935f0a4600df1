#pragma once

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "app/content/Regalo_SO.h"
#include "engine/assets/AssetReference.h"

namespace Tavol_Content {

// A costume item for the avatar, won as a prize or owned from the start. Its id is also its catalogue key.
class AvatarItem_SO : public Regalo_SO {
 public:
  std::string id;
  bool disponibleDeInicio = false;
  AvatarPart categoriaAvatarItem = AvatarPart::Cuerpo;
  engine::AssetReference assetReferenceForImage;
  engine::AssetReference assetReferenceForButton;
  std::string nombreRegalo;
  RegaloType categoriaParaRegalo = RegaloType::AvatarItem;
  engine::AssetReference assetReferenceForPrize;

  RegaloType GetRegaloType() const override { return categoriaParaRegalo; }
  std::string GetRegaloId() const override { return id; }
  std::string GetRegaloName() const override { return nombreRegalo; }

  // Null (with an error line) when the document is not an object; missing fields keep their defaults.
  static std::shared_ptr<const AvatarItem_SO> FromJson(const nlohmann::json& document);
};

}  // namespace Tavol_Content
