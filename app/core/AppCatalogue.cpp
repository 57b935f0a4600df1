/*
 * Builds the catalogue from the two public fields as they stand at Awake, so both must be set
 * before then; an empty location logs an error and opens nothing.
 */
#include "app/core/AppCatalogue.h"

#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace Tavol_Utils {

void AppCatalogue::Awake() {
  if (location.empty()) {
    engine::Log::Error("[AppCatalogue] ERROR: No hay catalogo de contenidos configurado.");
    return;
  }
  engine::AssetCatalogue::Options options;
  options.location = location;
  options.cacheFolder = cacheFolder;
  catalogue_ = std::make_unique<engine::AssetCatalogue>(world(), std::move(options));
}

void AppCatalogue::OnDestroy() { catalogue_.reset(); }

}  // namespace Tavol_Utils
