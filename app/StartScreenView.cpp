#include "app/StartScreenView.h"

#include <string>

#include "app/content/AssetsManager.h"
#include "app/content/CatalogueArt.h"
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

engine::GameObject& Child(engine::World& world, engine::GameObject& parent, const char* name,
                          engine::Vector2 anchor, engine::Vector2 position, engine::Vector2 size) {
  engine::GameObject& object = world.CreateObject(name, &parent);
  object.rect().anchorMin = anchor;
  object.rect().anchorMax = anchor;
  object.rect().anchoredPosition = position;
  object.rect().sizeDelta = size;
  return object;
}

engine::Image& Picture(engine::GameObject& object, engine::Color placeholder, bool preserveAspect) {
  auto& image = object.AddComponent<engine::Image>();
  image.color = placeholder;
  image.preserveAspect = preserveAspect;
  image.raycastTarget = false;
  return image;
}

}  // namespace

StartScreenView BuildStartScreenView(engine::World& world, Tavol_Assets::AssetsManager* art) {
  StartScreenView view;
  engine::GameObject& root = world.CreateObject("Start");
  root.rect().Stretch();
  root.AddComponent<engine::Canvas>();
  view.root = &root;
  std::vector<CatalogueArt::ImageArt> pictures;

  engine::GameObject& background = world.CreateObject("Background", &root);
  background.rect().Stretch();
  pictures.push_back({&Picture(background, kSky, false), "ui/fondo_home"});

  // Everything that must not hide under a notch or a rounded corner.
  engine::GameObject& safeArea = world.CreateObject("SafeArea", &root);
  safeArea.AddComponent<engine::SafeAreaFitter>();

  engine::GameObject& logo = Child(world, safeArea, "Logo", {0.5f, 1.0f}, {0, -130}, {560, 220});
  pictures.push_back({&Picture(logo, engine::Color::Clear(), true), "ui/logo"});

  engine::GameObject& mascot = Child(world, safeArea, "Mascota", {0.5f, 0.5f}, {0, 20}, {300, 300});
  pictures.push_back({&Picture(mascot, engine::Color::Clear(), true), "ui/mascota_1"});
  mascot.AddComponent<Tavol_UI::UI_Effects>().StartPulse(kMascotPulseSeconds, kMascotPulseScale);

  engine::GameObject& statusPanel = Child(world, safeArea, "StatusPanel", {0.5f, 0.0f}, {0, 190}, {760, 96});
  engine::Image& panelImage = Picture(statusPanel, kPanelWhite, false);
  panelImage.type = engine::ImageType::Sliced;
  pictures.push_back({&panelImage, "ui/panel"});

  engine::GameObject& status = world.CreateObject("TxtStatus", &statusPanel);
  status.rect().Stretch();
  auto& statusText = status.AddComponent<engine::Text>();
  statusText.SetAlignment(engine::TextAnchor::MiddleCenter);
  statusText.SetFontSize(46);
  statusText.SetWrap(false);
  statusText.color = kStatusInk;
  statusText.raycastTarget = false;
  view.txtStatus = &statusText;

  engine::GameObject& progress =
      Child(world, safeArea, "DownloadProgress", {0.5f, 0.0f}, {0, 100}, {640, 40});
  engine::Image& barBack = Picture(progress, kBarBack, false);
  barBack.type = engine::ImageType::Sliced;
  pictures.push_back({&barBack, "ui/barra_fondo"});
  engine::GameObject& fill = world.CreateObject("ImgLoadProgress", &progress);
  fill.rect().Stretch();
  engine::Image& fillImage = Picture(fill, kBarFill, false);
  fillImage.type = engine::ImageType::Filled;
  fillImage.fillMethod = engine::FillMethod::Horizontal;
  fillImage.fillOrigin = engine::FillOrigin::Left;
  fillImage.SetFillAmount(0);
  pictures.push_back({&fillImage, "ui/barra_relleno", true});
  progress.SetActive(false);
  view.downloadProgress = &progress;
  view.imgLoadProgress = &fillImage;

  auto& dressing = root.AddComponent<CatalogueArt>();
  dressing.source = art;
  dressing.images = std::move(pictures);
  dressing.fonts = {{&statusText, "fonts/andika-bold"}};
  return view;
}

}  // namespace Tavol_Utils
