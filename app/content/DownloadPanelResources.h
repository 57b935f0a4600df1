#pragma once

#include <memory>
#include <string>

#include "app/core/ScreenTranslations.h"
#include "app/core/Translations_SO.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"

namespace Tavol_Assets {

class AssetsManager;

// What every content download panel shares for the whole run: the panel's own translation table, loaded
// from the catalogue once it is open, so that each panel has its texts from the first frame. It sits on
// the asset manager's object, which owns the catalogue.
class DownloadPanelResources : public engine::Behaviour {
 public:
  static constexpr const char* kTranslationsKey = "translations/downloads";

  engine::WeakRef<AssetsManager> source;
  std::string translationsKey = kTranslationsKey;

  // Null until the table has been loaded (and when it could not be).
  std::shared_ptr<const Tavol_Language::Translations_SO> translations() const { return translations_; }
  bool finished() const { return finished_; }

  std::string KindName() const override { return "DownloadPanelResources"; }

 protected:
  void Start() override;

 private:
  engine::Task Load();

  Tavol_Utils::ScreenTranslations texts_;
  std::shared_ptr<const Tavol_Language::Translations_SO> translations_;
  bool finished_ = false;
};

}  // namespace Tavol_Assets
