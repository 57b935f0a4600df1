/*
 * Builds the start screen's objects in one pass and hands back pointers to the four parts its
 * caller needs later: the root, the status text, the progress bar and its fill. The background
 * hangs straight from the root and covers the whole canvas, while the logo, the mascot, the status
 * panel and the bar hang from a safe-area node. The view owns none of these objects, so its
 * pointers are good only as long as the scene's objects are.
 */
#include "app/StartScreenView.h"

#include <string>

#include "app/core/ScreenKit.h"
#include "app/core/UI_Effects.h"
#include "engine/core/World.h"
#include "engine/render/SafeAreaFitter.h"
#include "engine/widgets/Canvas.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_Utils {
namespace {

constexpr engine::Color kSky{0.55f, 0.80f, 0.97f, 1.0f};
constexpr engine::Color kStatusInk{0.12f, 0.23f, 0.45f, 1.0f};
constexpr engine::Color kPanelWhite{1.0f, 1.0f, 1.0f, 0.92f};
constexpr engine::Color kBarBack{0.85f, 0.89f, 0.95f, 1.0f};
constexpr engine::Color kBarFill{0.38f, 0.78f, 0.35f, 1.0f};
constexpr float kMascotPulseSeconds = 0.9f;
constexpr float kMascotPulseScale = 1.06f;

}  // namespace

StartScreenView BuildStartScreenView(engine::World& world) {
  using kit::ArtColour;
  StartScreenView view;
  engine::GameObject& root = world.CreateObject("Start");
  root.rect().Stretch();
  root.AddComponent<engine::Canvas>();
  view.root = &root;

  kit::ImageNode(&root, "Background", kit::Stretch(), "ui/fondo_home", kSky, false, ArtColour::Placeholder)
      .GetComponent<engine::Image>()
      ->coverAspect = true;

  // Everything that must not hide under a notch or a rounded corner.
  engine::GameObject& safeArea = world.CreateObject("SafeArea", &root);
  safeArea.AddComponent<engine::SafeAreaFitter>();

  kit::ImageNode(&safeArea, "Logo", kit::At({0.5f, 1.0f}, {0, -130}, {560, 220}), "ui/logo",
                 engine::Color::Clear(), false, ArtColour::Placeholder);
  engine::GameObject& mascot =
      kit::ImageNode(&safeArea, "Mascota", kit::At({0.5f, 0.5f}, {0, 20}, {300, 300}), "ui/mascota_1",
                     engine::Color::Clear(), false, ArtColour::Placeholder);
  mascot.AddComponent<Tavol_UI::UI_Effects>().StartPulse(kMascotPulseSeconds, kMascotPulseScale);

  engine::GameObject& statusPanel =
      kit::ImageNode(&safeArea, "StatusPanel", kit::At({0.5f, 0.0f}, {0, 190}, {760, 96}), "ui/panel",
                     kPanelWhite, true, ArtColour::Placeholder);
  engine::GameObject& status = kit::TextNode(&statusPanel, "TxtStatus", kit::Stretch(), "", 46, kStatusInk);
  auto& statusText = *status.GetComponent<engine::Text>();
  // The status stays on one line at size 46, neither shrunk nor wrapped, so a text has to be short
  // enough for the 760-wide panel.
  statusText.SetBestFit(false, 12, 46);
  statusText.SetWrap(false);
  view.txtStatus = &statusText;

  engine::GameObject& progress =
      kit::ImageNode(&safeArea, "DownloadProgress", kit::At({0.5f, 0.0f}, {0, 100}, {640, 40}),
                     "ui/barra_fondo", kBarBack, true, ArtColour::Placeholder);
  engine::Image& fillImage =
      kit::AddImage(kit::Node(&progress, "ImgLoadProgress", kit::Stretch()), "ui/barra_relleno", kBarFill);
  // The bar grows by uncovering its picture from the left, not by resizing it: a fill amount of
  // 0.25 shows the left 160 of the 640 units.
  fillImage.type = engine::ImageType::Filled;
  fillImage.preserveAspect = false;
  fillImage.fillMethod = engine::FillMethod::Horizontal;
  fillImage.fillOrigin = engine::FillOrigin::Left;
  fillImage.SetFillAmount(0);
  // This hides the fill too, as its child; to show progress, this object has to be activated as
  // well as the amount set.
  progress.SetActive(false);
  view.downloadProgress = &progress;
  view.imgLoadProgress = &fillImage;

  // Has to stay after the last image is built, because it reaches only those that exist by now.
  for (engine::Image* image : root.GetComponentsInChildren<engine::Image>(true)) image->raycastTarget = false;
  return view;
}

}  // namespace Tavol_Utils
