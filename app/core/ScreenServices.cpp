/*
 * Gives the screens scene changes, text lookup and the loading of their own text tables, each with
 * a fallback when a manager or an asset is absent. The handle that LoadScreenTranslations passes
 * on is the one TranslatedText takes, where null means the global table.
 */
#include "app/core/ScreenServices.h"

#include "app/core/LanguageManager.h"
#include "app/core/SceneLoadManager.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace Tavol_Utils {

void GoToScene(engine::World& world, const std::string& sceneName, float delay, const std::string& backScene,
               bool overrideBackScene) {
  if (auto* manager = SceneLoadManager::Instance()) {
    manager->GoToScene(sceneName, delay, backScene, overrideBackScene);
    return;
  }
  // Without the manager the delay and both back-scene arguments are dropped.
  world.LoadScene(sceneName);
}

std::string TranslatedText(const TranslationsHandle& translations,
                           Tavol_Language::LocalizedTextsDefinitions id) {
  auto* language = Tavol_Language::LanguageManager::Instance();
  if (translations != nullptr) {
    const Tavol_Language::TranslationList list = translations->GetTranslationsForTextId(id);
    if (!list.empty()) {
      if (language != nullptr) return language->GetTranslationForListOfTexts(list);
      // With no LanguageManager there is no current language, so the first entry is used whatever
      // its language.
      return list.front().translatedText;
    }
  }
  if (language != nullptr) return language->GetTranslationForTextDefinition(id);
  // Neither source is available: the result is an empty string.
  return {};
}

// `key` is taken by value because the coroutine still reads it after suspending, when a caller's
// temporary would be gone.
engine::Task LoadScreenTranslations(engine::AssetCatalogue* catalogue, std::string key,
                                    std::function<void(TranslationsHandle)> done) {
  TranslationsHandle result;
  if (catalogue != nullptr) {
    engine::AsyncOperationHandle load = catalogue->LoadAssetAsync(key);
    co_await engine::WaitFor(load);
    std::optional<Tavol_Language::Translations_SO> table;
    if (load.Succeeded() && load.Result() != nullptr) {
      table = Tavol_Language::Translations_SO::FromAsset(*load.Result());
    }
    // An empty `table` covers both a failed load and an asset that is not a text table.
    if (table) {
      result = std::make_shared<const Tavol_Language::Translations_SO>(std::move(*table));
    } else {
      engine::Log::Error("[ScreenServices] ERROR: No se han podido cargar los textos de la pantalla: " + key);
    }
    // The texts were copied out; the load is not kept.
    engine::AssetCatalogue::Release(load);
  }
  // Reached on failure too, and without a catalogue, so a waiting screen can go on.
  if (done) done(std::move(result));
}

}  // namespace Tavol_Utils
