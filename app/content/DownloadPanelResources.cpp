/*
 * Loads the download panel's own text table in a single task begun at Start; a failure is logged
 * and leaves the table null, while finished_ becomes true on both paths, so a caller can tell a
 * failed load from one still running.
 */
#include "app/content/DownloadPanelResources.h"

#include "app/content/AssetsManager.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"

namespace Tavol_Assets {

void DownloadPanelResources::Start() { StartTask(Load()); }

engine::Task DownloadPanelResources::Load() {
  const AssetsManager* owner = source.get();
  engine::AssetCatalogue* catalogue = owner != nullptr ? owner->Catalogue() : nullptr;
  if (catalogue == nullptr) {
    engine::Log::Error(
        "[DownloadPanelResources] ERROR: No hay catalogo para los textos del panel de descarga.");
    finished_ = true;
    co_return;
  }
  texts_.Load(catalogue, translationsKey);
  // The task is suspended here until the loader has settled, so table() and error() are read only
  // once they are final.
  co_await engine::WaitUntil([this] { return texts_.Settled(); });
  translations_ = texts_.table();
  if (!translations_) {
    engine::Log::Error("[DownloadPanelResources] ERROR: No se han podido cargar las traducciones: " +
                       translationsKey + " (" + texts_.error() + ")");
  }
  finished_ = true;
}

}  // namespace Tavol_Assets
