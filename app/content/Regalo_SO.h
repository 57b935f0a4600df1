#pragma once

#include <string>

#include "app/content/ContentEnums.h"
#include "engine/assets/LoadedAsset.h"

namespace Tavol_Content {

// What every prize answers.
class IRegalo {
 public:
  virtual ~IRegalo() = default;
  virtual RegaloType GetRegaloType() const = 0;
};

// The abstract base of prizes (content definitions).
class Regalo_SO : public engine::AssetObject, public IRegalo {
 public:
  virtual std::string GetRegaloId() const = 0;
  virtual std::string GetRegaloName() const = 0;
};

}  // namespace Tavol_Content
