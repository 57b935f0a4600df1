#include "app/content/DownloadPanelResources.h"

#include <functional>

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
  engine::AsyncOperationHandle handle = catalogue->LoadAssetAsync(translationsKey);
  co_await engine::WaitUntil([&handle] { return handle.IsDone(); });
  std::optional<Tavol_Language::Translations_SO> table;
  if (handle.Succeeded() && handle.Result() != nullptr)
    table = Tavol_Language::Translations_SO::FromAsset(*handle.Result());
  if (table) {
    translations_ = std::make_shared<const Tavol_Language::Translations_SO>(std::move(*table));
  } else {
    engine::Log::Error("[DownloadPanelResources] ERROR: No se han podido cargar las traducciones: " +
                       translationsKey + " (" + handle.Error() + ")");
  }
  // The table is a plain copy: the load itself is not kept.
  engine::AssetCatalogue::Release(handle);
  finished_ = true;
}

}  // namespace Tavol_Assets
