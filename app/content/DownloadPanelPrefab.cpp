#include "app/content/DownloadPanelPrefab.h"

#include <string>
#include <vector>

#include "app/content/AssetsDownloaderController.h"
#include "app/content/AssetsManager.h"
#include "app/content/DownloadButtonLook.h"
#include "app/content/DownloadPanelDisplay.h"
#include "app/core/ScreenKit.h"
#include "app/core/SoundsManager.h"
#include "app/core/UI_Effects.h"
#include "engine/input/BackAction.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/Canvas.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"

namespace Tavol_Assets {
namespace {

// Above every screen, below the scene fade cover (1000).
constexpr int kPanelSortingOrder = 500;

// An alpha of 0.55 leaves 45 % of the screen behind visible through the veil.
constexpr engine::Color kVeil{0.06f, 0.12f, 0.30f, 0.55f};
constexpr engine::Color kCard{1.0f, 1.0f, 1.0f, 1.0f};
constexpr engine::Color kInk{0.12f, 0.23f, 0.45f, 1.0f};
constexpr engine::Color kSoftInk{0.30f, 0.38f, 0.55f, 1.0f};
constexpr engine::Color kAccent{0.91f, 0.45f, 0.13f, 1.0f};
constexpr engine::Color kButtonInk{1.0f, 1.0f, 1.0f, 1.0f};
constexpr engine::Color kPrimary{0.30f, 0.69f, 0.31f, 1.0f};
constexpr engine::Color kSecondary{0.26f, 0.55f, 0.86f, 1.0f};
constexpr engine::Color kBarBack{0.85f, 0.89f, 0.95f, 1.0f};
constexpr engine::Color kBarFill{0.38f, 0.78f, 0.35f, 1.0f};
constexpr float kBirdFlapSeconds = 0.6f;
constexpr float kBirdFlapScale = 1.08f;

engine::GameObject& Place(engine::GameObject& parent, const char* name, engine::Vector2 anchor,
                          engine::Vector2 position, engine::Vector2 size) {
  return Tavol_Utils::kit::Node(&parent, name, Tavol_Utils::kit::At(anchor, position, size));
}

// A picture of the interface art, shown as a plain shape in `placeholder` until it is in; with `tint` the
// colour stays on the picture.
engine::Image& Picture(engine::GameObject& object, const char* key, engine::Color placeholder,
                       engine::ImageType type, bool tint = false) {
  using Tavol_Utils::kit::ArtColour;
  auto& image = Tavol_Utils::kit::AddImage(object, key, placeholder, type == engine::ImageType::Sliced,
                                           tint ? ArtColour::Tint : ArtColour::Placeholder);
  image.type = type;
  // A simple picture keeps its proportions inside its rect, while a sliced one has to fill the
  // rect whatever its shape.
  image.preserveAspect = type == engine::ImageType::Simple;
  // Pictures let touches through unless the caller turns this back on after the call, as
  // MakeButton does for the "up" picture and Card for its face.
  image.raycastTarget = false;
  return image;
}

// A line of text spanning its parent's width less `margin` on each side, at `y` from the parent's top.
engine::Text& Label(engine::World& world, engine::GameObject& parent, const char* name, float y, float height,
                    float margin, float size, bool bold, engine::Color color) {
  engine::GameObject& object = world.CreateObject(name, &parent);
  // Both anchors lie on the parent's top edge and span its width, so sizeDelta.x is added to that
  // width: a margin of 70 on a card 840 wide leaves 840 - 140 = 700. The y axis points up, so a
  // label below the edge needs a negative `y`.
  object.rect().anchorMin = {0, 1};
  object.rect().anchorMax = {1, 1};
  object.rect().anchoredPosition = {0, y};
  object.rect().sizeDelta = {-2 * margin, height};
  auto& text = object.AddComponent<engine::Text>();
  text.SetAlignment(engine::TextAnchor::MiddleCenter);
  text.SetFontSize(size);
  text.SetWrap(true);
  // Long translations shrink down to 60 % of the asked size before they run out of room: a title
  // of size 40 may go down to 24.
  text.SetBestFit(true, size * 0.6f, size);
  text.color = color;
  text.raycastTarget = false;
  Tavol_Utils::kit::ApplyFont(text, bold);
  return text;
}

// The placeholder of a pressed picture until the art is in.
engine::Color Darker(engine::Color color) {
  constexpr float kPressedShade = 0.85f;
  // Alpha is kept, so a clear placeholder stays clear. A green of 0.69 becomes 0.69 * 0.85 =
  // 0.5865.
  return {color.r * kPressedShade, color.g * kPressedShade, color.b * kPressedShade, color.a};
}

// Carries the two parts of a new button that the caller still has to wire. Both pointers refer to
// components that belong to the object tree, so nobody deletes them through this struct.
struct PictureButton {
  engine::Button* button = nullptr;
  engine::Text* label = nullptr;
};

// A button drawn with its "up" picture, the "down" picture laid over it while held, and its label.
PictureButton MakeButton(engine::World& world, engine::GameObject& parent, const char* name,
                         const char* labelName, const std::string& art, engine::Color placeholder,
                         engine::Vector2 position, engine::Vector2 size) {
  // The anchor is the middle of the parent's bottom edge, so `position` counts upwards from there.
  // The confirmation buttons sit at x -180 and 180 with a width of 320, which leaves a gap of 360
  // - 320 = 40 between them.
  engine::GameObject& object = Place(parent, name, {0.5f, 0.0f}, position, size);
  engine::Image& up = Picture(object, (art + "_up").c_str(), placeholder, engine::ImageType::Sliced);
  // Picture has just switched this off, and the button needs its target graphic to receive the
  // touch.
  up.raycastTarget = true;
  auto& button = object.AddComponent<engine::Button>();
  button.targetGraphic = &up;
  // The button makes no change of its own when pressed; the pressed look is left to the "Down"
  // object that DownloadButtonLook is given below.
  button.transition = engine::ButtonTransition::None;

  engine::GameObject& down = world.CreateObject("Down", &object);
  down.rect().Stretch();
  Picture(down, (art + "_down").c_str(), Darker(placeholder), engine::ImageType::Sliced);
  object.AddComponent<DownloadButtonLook>().pressedLook = &down;

  engine::GameObject& labelObject = world.CreateObject(labelName, &object);
  labelObject.rect().Stretch();
  // The label sits a little above the centre, over the picture's face rather than its shadow.
  labelObject.rect().anchoredPosition = {0, 5};
  // On a stretched rect these values are taken off the parent's size: a button of 320 x 104 leaves
  // 280 x 84 for its label.
  labelObject.rect().sizeDelta = {-40, -20};
  auto& label = labelObject.AddComponent<engine::Text>();
  label.SetAlignment(engine::TextAnchor::MiddleCenter);
  label.SetFontSize(34);
  label.SetWrap(false);
  label.SetBestFit(true, 20, 34);
  label.color = kButtonInk;
  label.raycastTarget = false;
  Tavol_Utils::kit::ApplyFont(label);
  return {&button, &label};
}

// The button's taps go to one of the controller's operations, with the click sound.
void OnTap(engine::Button& button, AssetsDownloaderController& controller,
           void (AssetsDownloaderController::*operation)()) {
  // The button keeps the listener, which may outlive the controller, so it holds a weak reference
  // and a tap after the controller has gone does nothing.
  engine::WeakRef<AssetsDownloaderController> target(&controller);
  button.onClick.AddListener([target, operation] {
    AssetsDownloaderController* panel = target.get();
    if (panel == nullptr) return;
    // The check silences only the click sound. The operation is called in either case, so what a
    // tap does while the buttons are blocked is decided inside the controller. Without a
    // SoundsManager the tap still works, without sound.
    if (!panel->blockedButtons()) {
      if (auto* sounds = Tavol_Sounds::SoundsManager::Instance())
        sounds->PlaySound(Tavol_Sounds::TSound::CLICK);
    }
    (panel->*operation)();
  });
}

engine::GameObject& Card(engine::GameObject& parent, const char* name, engine::Vector2 size) {
  engine::GameObject& card = Place(parent, name, {0.5f, 0.5f}, {0, -20}, size);
  engine::Image& face = Picture(card, "ui/panel_mensaje", kCard, engine::ImageType::Sliced);
  // The card takes the touches that miss its buttons, so they do not reach the veil's screen below.
  face.raycastTarget = true;
  // Each card has its own UI_Effects, so the two can be animated separately.
  card.AddComponent<Tavol_UI::UI_Effects>();
  return card;
}

}  // namespace

DownloadPanelView BuildDownloadPanel(engine::World& world, engine::GameObject* parent,
                                     const DownloadPanelSources& sources) {
  DownloadPanelView view;
  Tavol_Utils::InterfaceArt::Provide(world, [art = sources.art] {
    const AssetsManager* owner = art.get();
    return owner != nullptr ? owner->Catalogue() : nullptr;
  });

  engine::GameObject& root = world.CreateObject("AssetsDownloader", parent);
  root.rect().Stretch();
  root.AddComponent<engine::Canvas>().sortingOrder = kPanelSortingOrder;
  auto& controller = root.AddComponent<AssetsDownloaderController>();
  controller.assetsManager = sources.art;
  if (const DownloadPanelResources* shared = sources.resources.get())
    controller.translations = shared->translations();
  view.root = &root;
  view.controller = &controller;

  engine::GameObject& canvas = world.CreateObject("Canvas", &root);
  canvas.rect().Stretch();
  canvas.SetOverlapsOthers(true);  // a veil over the whole screen
  controller.canvas = &canvas;

  // The veil dims the screen behind and catches every touch that misses the card.
  engine::GameObject& veil = world.CreateObject("Velo", &canvas);
  veil.rect().Stretch();
  auto& veilImage = veil.AddComponent<engine::Image>();
  veilImage.color = kVeil;

  // Confirmation: may I download?
  engine::GameObject& confirmation = Card(canvas, "PanelConfirmation", {840, 540});
  controller.panelConfirmation = &confirmation;
  Picture(Place(confirmation, "Mascota", {0.5f, 1.0f}, {0, 10}, {190, 190}), "ui/mascota_1",
          engine::Color::Clear(), engine::ImageType::Simple);
  controller.txtConfirmationTitle =
      &Label(world, confirmation, "TxtConfirmationTitle", -170, 110, 70, 40, true, kInk);
  controller.txtConfirmationSubTitle =
      &Label(world, confirmation, "TxtConfirmationSubTitle", -258, 50, 70, 30, false, kSoftInk);
  view.txtDownloadSize = &Label(world, confirmation, "TxtDownloadSize", -318, 66, 70, 52, true, kAccent);
  const PictureButton no = MakeButton(world, confirmation, "BtnNo", "TxtBtnCancel", "ui/btn_secundario",
                                      kSecondary, {-180, 100}, {320, 104});
  const PictureButton yes = MakeButton(world, confirmation, "BtnDownload", "TxtBtnDownload",
                                       "ui/btn_primario", kPrimary, {180, 100}, {320, 104});
  controller.txtBtnCancel = no.label;
  controller.txtBtnDownload = yes.label;
  view.btnNo = no.button;
  view.btnDownload = yes.button;
  OnTap(*no.button, controller, &AssetsDownloaderController::ClickNo);
  OnTap(*yes.button, controller, &AssetsDownloaderController::ClickDownload);
  // In front of the screen: Escape answers "no" on the question and cancels a download under way.
  auto& confirmationBack = confirmation.AddComponent<engine::BackAction>();
  confirmationBack.inFront = true;
  confirmationBack.button = no.button;
  confirmation.SetActive(false);

  // Download: the bar fills as the files come in.
  engine::GameObject& download = Card(canvas, "PanelDownload", {840, 500});
  controller.panelDownload = &download;
  engine::GameObject& bird = Place(download, "Pajaro", {0.5f, 1.0f}, {0, 10}, {170, 170});
  Picture(bird, "ui/pajaro_volando", engine::Color::Clear(), engine::ImageType::Simple);
  bird.AddComponent<Tavol_UI::UI_Effects>().StartPulse(kBirdFlapSeconds, kBirdFlapScale);
  controller.txtDownloadTitle = &Label(world, download, "TxtDownloadTitle", -160, 80, 70, 42, true, kInk);

  engine::GameObject& progress = Place(download, "DownloadProgress", {0.5f, 0.5f}, {0, 0}, {640, 52});
  Picture(progress, "ui/barra_fondo", kBarBack, engine::ImageType::Sliced);
  // The fill is a rounded picture from the bar's left edge to the fill's fraction of its width.
  engine::GameObject& fill = world.CreateObject("ImgLoadProgress", &progress);
  fill.rect().anchorMin = {0, 0};
  fill.rect().anchorMax = {0, 1};
  fill.rect().pivot = {0, 0.5f};
  fill.rect().anchoredPosition = {4, 0};
  fill.rect().sizeDelta = {-8, -8};
  engine::Image& bar = Picture(fill, "ui/barra_relleno", kBarFill, engine::ImageType::Sliced, true);
  bar.SetFillAmount(0);
  fill.SetActive(false);
  controller.downloadProgress = &progress;
  controller.imgLoadProgress = &bar;
  view.txtProgress = &Label(world, download, "TxtProgress", -318, 56, 70, 40, true, kInk);

  const PictureButton cancel = MakeButton(world, download, "BtnCancelDownload", "TxtBtnCancelDownload",
                                          "ui/btn_secundario", kSecondary, {0, 95}, {460, 104});
  controller.txtBtnCancelDownload = cancel.label;
  view.btnCancelDownload = cancel.button;
  OnTap(*cancel.button, controller, &AssetsDownloaderController::ClickCancelDownload);
  auto& downloadBack = download.AddComponent<engine::BackAction>();
  downloadBack.inFront = true;
  downloadBack.button = cancel.button;
  download.SetActive(false);
  // Between the two cards (as they grow and shrink) the key goes to nothing behind the veil.
  canvas.AddComponent<engine::BackAction>().inFront = true;

  canvas.SetActive(false);

  auto& display = root.AddComponent<DownloadPanelDisplay>();
  display.panel = &controller;
  display.resources = sources.resources;
  display.txtDownloadSize = view.txtDownloadSize;
  display.txtProgress = view.txtProgress;
  display.barFill = &fill;
  view.display = &display;
  return view;
}

engine::Prefab DownloadPanelTemplate(engine::GameObject& host, engine::WeakRef<AssetsManager> art) {
  // A second call with the same host reuses the component, so the texts are not loaded again. The
  // component then keeps its first `source`, and the new `art` serves only the panels made from
  // the new template.
  auto* resources = host.GetComponent<DownloadPanelResources>();
  if (resources == nullptr) {
    resources = &host.AddComponent<DownloadPanelResources>();
    resources->source = art;
  }
  const engine::WeakRef<DownloadPanelResources> shared(resources);
  // The closure holds weak references by value, so keeping the template does not keep the manager
  // or the shared texts alive. The root can be dereferenced without a check because
  // BuildDownloadPanel sets it on its only path.
  return [art, shared](engine::World& world, engine::GameObject* parent) -> engine::GameObject& {
    return *BuildDownloadPanel(world, parent, DownloadPanelSources{art, shared}).root;
  };
}

}  // namespace Tavol_Assets
