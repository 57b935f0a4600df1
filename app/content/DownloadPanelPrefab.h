#pragma once

#include "app/content/DownloadPanelResources.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

namespace Tavol_Assets {

class AssetsManager;

class AssetsDownloaderController;
class DownloadPanelDisplay;

// Where a download panel takes its art, fonts and own texts from. Either may be unset: the panel then
// shows plain shapes in its colours, and its texts come only from the global table.
struct DownloadPanelSources {
  engine::WeakRef<AssetsManager> art;
  engine::WeakRef<DownloadPanelResources> resources;
};

// The parts of a built panel that its controller does not name.
struct DownloadPanelView {
  engine::GameObject* root = nullptr;
  AssetsDownloaderController* controller = nullptr;
  DownloadPanelDisplay* display = nullptr;
  engine::Button* btnNo = nullptr;
  engine::Button* btnDownload = nullptr;
  engine::Button* btnCancelDownload = nullptr;
  engine::Text* txtDownloadSize = nullptr;
  engine::Text* txtProgress = nullptr;
};

// Builds the content download panel on the 1280 x 800 reference canvas, above the screen it opens on: a
// veil that dims the screen and takes every touch, and two rounded cards that grow in and shrink out.
// The confirmation card carries the mascot, the title, the free-space notice with the size to download,
// and the cancel and download buttons; the download card carries the flying bird, its title, the progress
// bar with the percentage below it, and the button that cancels the download. The buttons show their
// pressed pictures while held and play the click sound. Every field of the AssetsDownloaderController is
// wired; the object is named "AssetsDownloader" and its canvas starts hidden.
DownloadPanelView BuildDownloadPanel(engine::World& world, engine::GameObject* parent,
                                     const DownloadPanelSources& sources);

// The template AssetsManager creates its download panels from, over the catalogue of `art`. It puts the
// shared DownloadPanelResources on `host` (the asset manager's object), so the panel's own texts are
// loaded once, when the application starts.
engine::Prefab DownloadPanelTemplate(engine::GameObject& host, engine::WeakRef<AssetsManager> art);

}  // namespace Tavol_Assets
