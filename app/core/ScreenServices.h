#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/core/LocalizedTextsDefinitions.h"
#include "app/core/Translations_SO.h"
#include "engine/core/Task.h"

namespace engine {
class AssetCatalogue;
class World;
}  // namespace engine

namespace Tavol_Utils {

using TranslationsHandle = std::shared_ptr<const Tavol_Language::Translations_SO>;

// Scene changes through SceneLoadManager (straight through the world when it is absent, as in tests).
void GoToScene(engine::World& world, const std::string& sceneName, float delay, const std::string& backScene,
               bool overrideBackScene);

// A text of a screen's or panel's own translation set in the current language; the global table when the
// set is absent or lacks the id.
std::string TranslatedText(const TranslationsHandle& translations,
                           Tavol_Language::LocalizedTextsDefinitions id);

// Loads a screen's own set of texts (for instance "translations/costume") from the catalogue and hands it
// on; a set that cannot be loaded is logged and handed on as null (the screen then reads the global
// table).
engine::Task LoadScreenTranslations(engine::AssetCatalogue* catalogue, std::string key,
                                    std::function<void(TranslationsHandle)> done);

}  // namespace Tavol_Utils
