// Skipping unchanged frames: every visible change draws again (and the picture then equals a full draw),
// and a frame that changed nothing leaves the target alone.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/render/CanvasScaler.h"
#include "engine/render/SdlHandles.h"
#include "engine/render/UiRenderer.h"
#include "engine/widgets/CanvasGroup.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/ScrollRect.h"
#include "engine/widgets/Text.h"

namespace {

using namespace engine;

// Builds one UI scene in a World, draws it with UiRenderers into in-memory software surfaces, and
// compares those surfaces byte by byte. A Scene fills the World and keeps handles to the parts the
// tests alter; a Target bundles a surface, its SDL renderer and a UiRenderer. Tables of changes
// and moving boxes feed the parameterized tests: draw once, alter, step the World, call
// DrawIfChanged, then compare with a Target that used Draw. Other tests read the stats left by the
// latest draw call. A Scene must go into an empty World, because helpers find its canvas as the
// first scene root.
constexpr int kWidth = 320;
constexpr int kHeight = 200;

// An offscreen picture with its own software renderer.
struct Target {
  Target() {
    // The surface comes first because the software renderer draws straight into its pixels; the
    // UiRenderer then works through that SDL renderer.
    surface.reset(SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888));
    sdl = SDL_CreateSoftwareRenderer(surface.get());
    SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_BLEND);
    ui = std::make_unique<UiRenderer>(sdl);
  }
  ~Target() {
    // The UiRenderer has to go while its SDL renderer still exists, since its textures belong to
    // that renderer. Left to member destruction, it would go only after this body had destroyed
    // the renderer. The surface outlives both, as members are released after the body.
    ui.reset();
    SDL_DestroyRenderer(sdl);
  }
  // The raw renderer pointer is owned here, so a copy would destroy the same renderer twice.
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  // Returns a copy, so a picture taken before a change can be compared with the target after it.
  // Whole rows are copied by pitch: at 320 pixels of 4 bytes a row is 1280 bytes, 256000 in total.
  std::vector<std::uint8_t> Pixels() const {
    const auto* bytes = static_cast<const std::uint8_t*>(surface->pixels);
    return {bytes, bytes + static_cast<std::size_t>(surface->pitch) * kHeight};
  }

  SurfacePtr surface;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<UiRenderer> ui;
};

// Each call makes a new image and a new Sprite, even for the same red value, so two calls never
// share a picture.
std::shared_ptr<const Sprite> MakeSprite(std::uint8_t red, SpriteBorder border = {}) {
  auto image = std::make_shared<SpriteImage>();
  image->width = 16;
  image->height = 16;
  image->rgba.resize(16 * 16 * 4);
  for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
    image->rgba[i] = red;
    // Green varies from pixel to pixel, so a shifted or differently stretched copy shows in a byte
    // comparison. The index moves in steps of 4: pixel 1 gets 4, pixel 49 gets 196, and pixel 50
    // starts again at 0.
    image->rgba[i + 1] = static_cast<std::uint8_t>(i % 200);
    image->rgba[i + 2] = 90;
    // Fully opaque; the case of a box hidden under a panel depends on it.
    image->rgba[i + 3] = 255;
  }
  return Sprite::FromImage("test", image, border);
}

// Sets only position and size, leaving anchors and pivot at their defaults. The World keeps the
// object, and the caller gets a reference to it. A null parent makes a scene root.
GameObject& Place(World& world, const std::string& name, GameObject* parent, Vector2 position, Vector2 size) {
  GameObject& object = world.CreateObject(name, parent);
  object.rect().anchoredPosition = position;
  object.rect().sizeDelta = size;
  return object;
}

// A small screen with one of each kind of drawing: plain and sliced images, a radial fill, a text, a
// group, and a clipping scroll view; and on the right a deeper tree: groups inside groups (one of them
// ignoring those above), and a scroll view clipping through a viewport that is a child of its own.
struct Scene {
  explicit Scene(World& w) : world(w) {
    GameObject& canvas = world.CreateObject("Canvas");
    // Stretched over the whole canvas, so its opaque background image hides the clear colour until
    // that image is disabled.
    canvas.rect().Stretch();
    background = &canvas.AddComponent<Image>();
    background->color = Color{0.9f, 0.9f, 0.8f, 1};

    panel = &Place(world, "Panel", &canvas, {-60, 0}, {140, 120});
    group = &panel->AddComponent<CanvasGroup>();
    sliced = &panel->AddComponent<Image>();
    sliced->sprite = MakeSprite(200, SpriteBorder{4, 4, 4, 4});
    sliced->type = ImageType::Sliced;

    GameObject& fillObject = Place(world, "Fill", panel, {0, -20}, {60, 60});
    fill = &fillObject.AddComponent<Image>();
    fill->sprite = MakeSprite(30);
    fill->type = ImageType::Filled;
    fill->fillMethod = FillMethod::Radial360;
    // Starts between the amounts the changes use, so 0.2 removes part of the picture and 1.0 adds
    // to it.
    fill->SetFillAmount(0.6f);

    GameObject& labelObject = Place(world, "Label", panel, {0, 40}, {130, 36});
    label = &labelObject.AddComponent<Text>();
    label->SetText("Hola");
    label->SetFontSize(24);
    label->SetAlignment(TextAnchor::MiddleCenter);
    label->color = Color::Black();

    GameObject& scroll = Place(world, "Scroll", &canvas, {40, 0}, {100, 80});
    scroll.AddComponent<Image>().color = Color{0.2f, 0.3f, 0.8f, 1};
    ScrollRect& view = scroll.AddComponent<ScrollRect>();
    view.clipping = true;
    // As placed, the content spans -30 to 90 around the view's centre while the view spans -40 to
    // 40: the top is clipped and a strip of 10 units stays bare at the bottom. Moved to y = -10 it
    // spans -70 to 50, and the strip closes.
    content = &Place(world, "Content", &scroll, {0, 30}, {80, 120});
    view.content = content;
    content->AddComponent<Image>().color = Color{0.9f, 0.4f, 0.1f, 1};

    GameObject& outer = Place(world, "Outer", &canvas, {230, 40}, {160, 200});
    outerGroup = &outer.AddComponent<CanvasGroup>();
    outerGroup->alpha = 0.8f;
    outer.AddComponent<Image>().color = Color{0.3f, 0.7f, 0.3f, 1};
    // Carries no CanvasGroup, so the path from the inner group to the outer one passes through an
    // object without a group of its own.
    GameObject& middle = Place(world, "Middle", &outer, {0, 40}, {140, 100});
    GameObject& inner = Place(world, "Inner", &middle, {0, 0}, {120, 80});
    innerGroup = &inner.AddComponent<CanvasGroup>();
    innerGroup->alpha = 0.7f;
    inner.AddComponent<Image>().color = Color{0.8f, 0.2f, 0.6f, 1};
    GameObject& leaf = Place(world, "Leaf", &inner, {0, 0}, {60, 40});
    leafGroup = &leaf.AddComponent<CanvasGroup>();
    // Three groups with different alphas, 0.8, 0.7 and 0.9, lie on the path to this leaf. Leaving
    // one of them out, or ignoring the two above, changes its pixels.
    leafGroup->alpha = 0.9f;
    leaf.AddComponent<Image>().sprite = MakeSprite(120);

    GameObject& lister = Place(world, "Lister", &outer, {0, -60}, {140, 70});
    lister.AddComponent<Image>().color = Color{0.1f, 0.1f, 0.1f, 1};
    namedView = &lister.AddComponent<ScrollRect>();
    namedView->clipping = true;
    GameObject& window = Place(world, "Window", &lister, {0, 0}, {120, 50});
    window.AddComponent<Image>().color = Color{0.95f, 0.95f, 0.95f, 1};
    // Clipping goes by this child instead of the scroll view's own rectangle, so the view's
    // component sits one level above the object that clips.
    namedView->viewport = &window;
    // Taller than its window: 90 units centred at 10 span -35 to 55 against the window's -25 to
    // 25, so both ends are cut and a wrong clip shows.
    items = &Place(world, "Items", &window, {0, 10}, {100, 90});
    items->AddComponent<Image>().color = Color{0.2f, 0.5f, 0.9f, 1};
    namedView->content = items;
  }

  // Held by reference, and the pointers below lead to objects inside it, so the World must be
  // declared before the Scene and outlive it.
  World& world;
  Image* background = nullptr;
  GameObject* panel = nullptr;
  CanvasGroup* group = nullptr;
  Image* sliced = nullptr;
  Image* fill = nullptr;
  Text* label = nullptr;
  GameObject* content = nullptr;
  CanvasGroup* outerGroup = nullptr;
  CanvasGroup* innerGroup = nullptr;
  CanvasGroup* leafGroup = nullptr;
  ScrollRect* namedView = nullptr;
  GameObject* items = nullptr;
};

// Width and height give the same ratio, 320/640 = 200/400 = 0.5, so a box of 12 units covers about
// 6 pixels and odd positions fall between pixels.
const CanvasLayout kLayout = ComputeCanvasLayout(CanvasScalerSettings{{640, 400}}, {kWidth, kHeight});

struct Change {
  const char* name;
  // Applied to the scene, and to both renderers (the one that skips and the one that always draws).
  std::function<void(Scene&, UiRenderer&, UiRenderer&)> apply;
};

// GoogleTest finds this overload through the namespace of Change, so failures name the case
// instead of dumping the bytes of the struct.
void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

// The lambdas capture nothing and reach the scene only through their arguments, so one shared
// table serves every test, each with a World of its own.
const std::vector<Change>& Changes() {
  static const std::vector<Change> changes = {
      {"text", [](Scene& s, UiRenderer&, UiRenderer&) { s.label->SetText("Adiós"); }},
      {"text colour",
       [](Scene& s, UiRenderer&, UiRenderer&) {
         s.label->color = Color{0.9f, 0.1f, 0.1f, 1};
       }},
      {"image colour", [](Scene& s, UiRenderer&, UiRenderer&) { s.background->color.g = 0.4f; }},
      {"image alpha", [](Scene& s, UiRenderer&, UiRenderer&) { s.sliced->SetAlpha(0.5f); }},
      {"group alpha", [](Scene& s, UiRenderer&, UiRenderer&) { s.group->alpha = 0.3f; }},
      {"inactive object", [](Scene& s, UiRenderer&, UiRenderer&) { s.panel->SetActive(false); }},
      {"disabled graphic", [](Scene& s, UiRenderer&, UiRenderer&) { s.sliced->SetEnabled(false); }},
      {"fill amount", [](Scene& s, UiRenderer&, UiRenderer&) { s.fill->SetFillAmount(0.2f); }},
      {"sprite",
       [](Scene& s, UiRenderer&, UiRenderer&) {
         // Keeps the borders and alters only the picture, so the redraw has to come from the
         // sprite itself.
         s.sliced->sprite = MakeSprite(40, SpriteBorder{4, 4, 4, 4});
       }},
      {"image type", [](Scene& s, UiRenderer&, UiRenderer&) { s.sliced->type = ImageType::Simple; }},
      {"rotation", [](Scene& s, UiRenderer&, UiRenderer&) { s.panel->rect().rotation = 15; }},
      {"size", [](Scene& s, UiRenderer&, UiRenderer&) { s.panel->rect().sizeDelta.x = 100; }},
      {"sibling order", [](Scene& s, UiRenderer&, UiRenderer&) { s.panel->SetAsLastSibling(); }},
      {"scrolled content",
       [](Scene& s, UiRenderer&, UiRenderer&) { s.content->rect().anchoredPosition.y = -10; }},
      {"position by a tween",
       [](Scene& s, UiRenderer&, UiRenderer&) {
         // Lasts 0.05, less than the 0.1 the test steps afterwards, so the next draw shows the end
         // position and the frame after it is still.
         s.world.tweens().AnchoredPosition(*s.panel, {-20, 10}, 0.05f);
       }},
      {"fill by a tween",
       [](Scene& s, UiRenderer&, UiRenderer&) { s.world.tweens().Fill(*s.fill, 1.0f, 0.05f); }},
      {"new object",
       [](Scene& s, UiRenderer&, UiRenderer&) {
         Place(s.world, "Extra", s.panel, {30, 30}, {20, 20}).AddComponent<Image>().color = Color::Black();
       }},
      {"deep group alpha", [](Scene& s, UiRenderer&, UiRenderer&) { s.innerGroup->alpha = 0.3f; }},
      {"group ignoring those above",
       [](Scene& s, UiRenderer&, UiRenderer&) { s.leafGroup->ignoreParentGroups = true; }},
      {"outer group disabled", [](Scene& s, UiRenderer&, UiRenderer&) { s.outerGroup->SetEnabled(false); }},
      {"outer group alpha", [](Scene& s, UiRenderer&, UiRenderer&) { s.outerGroup->alpha = 0.5f; }},
      {"content of a named viewport",
       [](Scene& s, UiRenderer&, UiRenderer&) { s.items->rect().anchoredPosition.y = -25; }},
      {"named viewport no longer clipping",
       [](Scene& s, UiRenderer&, UiRenderer&) { s.namedView->clipping = false; }},
      {"named viewport's scroll view disabled",
       [](Scene& s, UiRenderer&, UiRenderer&) { s.namedView->SetEnabled(false); }},
      {"clear colour",
       [](Scene& s, UiRenderer& skipping, UiRenderer& full) {
         // Without this the opaque background would cover the new clear colour and the picture
         // would not change.
         s.background->SetEnabled(false);
         skipping.SetClearColor(Color{0.1f, 0.6f, 0.2f, 1});
         full.SetClearColor(Color{0.1f, 0.6f, 0.2f, 1});
       }},
  };
  return changes;
}

class UiRendererRedraw : public testing::TestWithParam<Change> {};

TEST_P(UiRendererRedraw, AChangeDrawsAgainAndMatchesAFullDraw) {
  // No SDL subsystem is requested: a software renderer on a surface needs no window.
  SDL_Init(0);
  World world;
  Scene scene(world);
  Target skipping;
  Target full;
  // Every object and picture asking its ancestors for its clip and alpha, as the renderer used to: the
  // same pixels before and after the change.
  Target asking;
  asking.ui->SetAncestorLookups(true);
  // Stepped before the first draw, and again before the second, so the second draw also proves
  // that passing time alone does not count as a change.
  world.Step();
  EXPECT_TRUE(skipping.ui->DrawIfChanged(world, kLayout));
  asking.ui->Draw(world, kLayout);
  EXPECT_EQ(skipping.Pixels(), asking.Pixels());
  world.Step();
  EXPECT_FALSE(skipping.ui->DrawIfChanged(world, kLayout)) << "nothing changed";
  EXPECT_FALSE(skipping.ui->stats().redrawn);
  // Kept to prove later that the change is visible; otherwise a case that altered nothing on
  // screen could still match the full draw.
  const std::vector<std::uint8_t> before = skipping.Pixels();

  GetParam().apply(scene, *skipping.ui, *full.ui);
  world.Step(0.1);  // long enough for the tweens to finish
  EXPECT_TRUE(skipping.ui->DrawIfChanged(world, kLayout));
  EXPECT_TRUE(skipping.ui->stats().redrawn);
  full.ui->Draw(world, kLayout);
  // The change receives only two renderers, so the third takes its clear colour from the full one.
  // The name is a plain char pointer, hence the std::string: comparing two pointers would compare
  // addresses.
  if (GetParam().name == std::string("clear colour")) asking.ui->SetClearColor(full.ui->clearColor());
  asking.ui->Draw(world, kLayout);
  EXPECT_NE(skipping.Pixels(), before) << "the change must show";
  EXPECT_EQ(skipping.Pixels(), full.Pixels());
  EXPECT_EQ(skipping.Pixels(), asking.Pixels());

  // Time moves on once more after the change: a tween still running, or a change noticed twice,
  // would cause another draw here.
  world.Step(0.1);
  EXPECT_FALSE(skipping.ui->DrawIfChanged(world, kLayout)) << "settled again";
  EXPECT_EQ(skipping.Pixels(), full.Pixels());
}

INSTANTIATE_TEST_SUITE_P(Changes, UiRendererRedraw, testing::ValuesIn(Changes()),
                         [](const testing::TestParamInfo<Change>& param) {
                           // GoogleTest accepts only letters, digits and underscores in a test
                           // name, so "text colour" becomes "text_colour". Names in the table must
                           // stay distinct after this replacement.
                           std::string name;
                           for (const char c : std::string(param.param.name))
                             name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                           return name;
                         });

TEST(UiRendererSkipping, LayoutChangeAndInvalidateDrawAgain) {
  SDL_Init(0);
  World world;
  Scene scene(world);
  Target target;
  world.Step();
  EXPECT_TRUE(target.ui->DrawIfChanged(world, kLayout));
  EXPECT_FALSE(target.ui->DrawIfChanged(world, kLayout));
  // Differs from the first layout in mode and window height: the ratios are now 0.5 across and 0.6
  // down. The scene itself is untouched, so only the layout can cause the draw.
  const CanvasLayout wider =
      ComputeCanvasLayout(CanvasScalerSettings{{640, 400}, ScaleMode::Letterbox}, {kWidth, kHeight + 40});
  EXPECT_TRUE(target.ui->DrawIfChanged(world, wider));
  EXPECT_FALSE(target.ui->DrawIfChanged(world, wider));
  // Scene and layout are both as last drawn, so the next draw can come only from this call.
  target.ui->Invalidate();
  EXPECT_TRUE(target.ui->DrawIfChanged(world, wider));
  // A forced draw always draws; the skipping draw after it knows the target is current.
  target.ui->Draw(world, wider);
  EXPECT_TRUE(target.ui->stats().redrawn);
  EXPECT_FALSE(target.ui->DrawIfChanged(world, wider));
}

TEST(UiRendererSkipping, SkippedFramesStillCountWhatTheyShowAndRasterizeTextsOnce) {
  SDL_Init(0);
  World world;
  Scene scene(world);
  Target target;
  world.Step();
  target.ui->DrawIfChanged(world, kLayout);
  // The scene holds a single Text, hence exactly one.
  EXPECT_EQ(target.ui->stats().textsRasterized, 1);
  const int drawn = target.ui->stats().graphicsDrawn;
  EXPECT_GT(drawn, 0);
  for (int i = 0; i < 5; ++i) {
    world.Step();
    EXPECT_FALSE(target.ui->DrawIfChanged(world, kLayout));
    // The graphics count describes what the target shows, so it stays the same on a skipped frame,
    // while the rasterized count covers the latest call only and falls to 0.
    EXPECT_EQ(target.ui->stats().graphicsDrawn, drawn);
    EXPECT_EQ(target.ui->stats().textsRasterized, 0);
  }
  scene.label->SetText("Otra vez");
  EXPECT_TRUE(target.ui->DrawIfChanged(world, kLayout));
  EXPECT_EQ(target.ui->stats().textsRasterized, 1) << "once, though the frame was walked twice";
}

// Textures of sprites that leave the screen are dropped after a while, and a new picture may then get the
// freed address: the frame that first shows it must draw.
TEST(UiRendererSkipping, ANewPictureAfterEvictionDraws) {
  SDL_Init(0);
  World world;
  Scene scene(world);
  Target target;
  world.Step();
  target.ui->DrawIfChanged(world, kLayout);
  // Drops the scene's reference to the sprite; the test keeps none, so nothing here holds the
  // picture in memory.
  scene.sliced->sprite = nullptr;
  target.ui->DrawIfChanged(world, kLayout);
  // Counts calls to DrawIfChanged, without stepping the World. Eviction has to happen during
  // skipped frames and must not itself cause a redraw.
  for (int i = 0; i < UiRenderer::kEvictAfterFrames + 70; ++i) {
    EXPECT_FALSE(target.ui->DrawIfChanged(world, kLayout));
  }
  const std::vector<std::uint8_t> plain = target.Pixels();
  scene.sliced->sprite = MakeSprite(10, SpriteBorder{4, 4, 4, 4});
  EXPECT_TRUE(target.ui->DrawIfChanged(world, kLayout));
  // Just the new sprite's texture: those of the pictures that stayed on screen through the skipped
  // frames did not have to be made again in this frame.
  EXPECT_EQ(target.ui->stats().texturesCreated, 1);
  EXPECT_NE(target.Pixels(), plain);
}

// Partial redraws: a small change redraws a small part, exactly as a full redraw would draw it, also
// where the part cuts through pictures whose pixels depend on how they are clipped (stretched copies,
// filled pictures drawn as triangles, a scrolled picture), and a change under an opaque picture draws
// nothing at all.
struct PartialCase {
  const char* name;
  // Builds what stays still (over the scene) and returns the small box that then moves.
  std::function<GameObject&(Scene&)> build;
  // When false, DrawIfChanged must return false at each step although the box moves.
  bool drawn;       // the move shows
  // Read only when the move shows. Of the 64000 pixels in the target, 0.05 allows 3200 and 0.5
  // allows 32000.
  double maxShare;  // at most this share of the target is drawn again
};

void PrintTo(const PartialCase& c, std::ostream* out) { *out << c.name; }

GameObject& Box(Scene& s, GameObject* parent, Vector2 position) {
  GameObject& box = Place(s.world, "Box", parent, position, {12, 12});
  // Partly transparent, so what lies beneath shows through and a part redrawn without its lower
  // layers would differ from the full draw.
  box.AddComponent<Image>().color = Color{0.1f, 0.2f, 0.9f, 0.8f};
  return box;
}

// A still picture a moving box crosses, stretched from 16 pixels to its size (or filled part way,
// which the software renderer draws as a stretched copy of its triangles).
GameObject& Picture(Scene& s, Vector2 position, Vector2 size, bool filled) {
  // Goes in as the last child of the canvas so far; a box added later is drawn over it.
  GameObject& picture = Place(s.world, "Picture", s.world.sceneRoots().front().get(), position, size);
  Image& image = picture.AddComponent<Image>();
  image.sprite = MakeSprite(120);
  image.color = Color{1, 1, 1, 0.9f};
  if (filled) {
    image.type = ImageType::Filled;
    image.fillMethod = FillMethod::Horizontal;
    image.SetFillAmount(0.7f);
  }
  return picture;
}

const std::vector<PartialCase>& PartialCases() {
  static const std::vector<PartialCase> cases = {
      {"box over the background",
       [](Scene& s) -> GameObject& {
         return Box(s, s.world.sceneRoots().front().get(), {200, 150});
       },
       true, 0.05},
      {"box across a stretched picture",
       [](Scene& s) -> GameObject& {
         Picture(s, {180, 100}, {170, 130}, false);
         GameObject& box = Box(s, s.world.sceneRoots().front().get(), {180, 100});
         return box;
       },
       true, 0.05},
      {"box across a filled picture",
       [](Scene& s) -> GameObject& {
         // Gets the larger share because the filled picture may be redrawn whole: 170 by 130 units
         // is about 85 by 65 pixels, 5525 in all, which is above the 3200 that 0.05 allows.
         Picture(s, {180, 100}, {170, 130}, true);
         return Box(s, s.world.sceneRoots().front().get(), {180, 100});
       },
       true, 0.5},
      {"box across a scrolled picture",
       [](Scene& s) -> GameObject& {
         // Swaps the plain colour for a stretched sprite that the view cuts at its top edge. The
         // box is a child of the canvas, not of the view, so the view does not clip it.
         Image& content = *s.content->GetComponent<Image>();
         content.sprite = MakeSprite(70);
         content.color = Color{1, 1, 1, 1};
         return Box(s, s.world.sceneRoots().front().get(), {40, 10});
       },
       true, 0.05},
      {"box under an opaque panel",
       [](Scene& s) -> GameObject& {
         // Created before the cover and therefore under it. Six steps carry the box 19.8 units
         // right and 10.2 up, still well inside the cover, which reaches 40 units each way.
         GameObject& box = Box(s, s.world.sceneRoots().front().get(), {200, 150});
         GameObject& cover =
             Place(s.world, "Cover", s.world.sceneRoots().front().get(), {200, 150}, {80, 80});
         Image& image = cover.AddComponent<Image>();
         image.sprite = MakeSprite(10);  // every pixel opaque
         return box;
       },
       false, 0},
      {"box over an opaque panel",
       [](Scene& s) -> GameObject& {
         GameObject& cover =
             Place(s.world, "Cover", s.world.sceneRoots().front().get(), {200, 150}, {80, 80});
         cover.AddComponent<Image>().sprite = MakeSprite(10);
         return Box(s, s.world.sceneRoots().front().get(), {200, 150});
       },
       true, 0.05},
  };
  return cases;
}

class UiRendererPartial : public testing::TestWithParam<PartialCase> {};

TEST_P(UiRendererPartial, AMoveRedrawsItsPlaceOnlyAndMatchesAFullDraw) {
  SDL_Init(0);
  World world;
  Scene scene(world);
  GameObject& box = GetParam().build(scene);
  Target partial;
  Target full;
  world.Step();
  // The first draw paints everything; the shares are measured only on the steps after it.
  partial.ui->DrawIfChanged(world, kLayout);
  for (int step = 1; step <= 6; ++step) {
    // At a scale of 0.5 a step is 1.65 pixels across and 0.85 up, so the box edges meet the pixel
    // grid at a different fraction from step to step.
    box.rect().anchoredPosition.x += 3.3f;
    box.rect().anchoredPosition.y += 1.7f;
    world.Step();
    EXPECT_EQ(partial.ui->DrawIfChanged(world, kLayout), GetParam().drawn) << "step " << step;
    full.ui->Draw(world, kLayout);
    // Stops at the first difference, because each partial redraw builds on the picture the
    // previous step left behind.
    ASSERT_EQ(partial.Pixels(), full.Pixels()) << "step " << step;
    if (GetParam().drawn) {
      EXPECT_TRUE(partial.ui->stats().partial) << "step " << step;
      EXPECT_GT(partial.ui->stats().pixelsRedrawn, 0);
      EXPECT_LE(static_cast<double>(partial.ui->stats().pixelsRedrawn),
                GetParam().maxShare * kWidth * kHeight)
          << "step " << step;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UiRendererPartial, testing::ValuesIn(PartialCases()),
                         [](const testing::TestParamInfo<PartialCase>& param) {
                           std::string name;
                           for (const char c : std::string(param.param.name))
                             name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                           return name;
                         });

// A still stretched picture is stretched once and kept while it shows, however often a redraw reaches
// it; once it has left the screen it goes, and showing it again stretches it again.
TEST(UiRendererPartialStretch, AStillPictureIsStretchedOnceWhileItShows) {
  SDL_Init(0);
  World world;
  Scene scene(world);
  GameObject& picture = Picture(scene, {180, 100}, {170, 130}, false);
  // Near the bottom left corner, far from the picture, so the first moves redraw a region that
  // does not touch it.
  GameObject& box = Box(scene, world.sceneRoots().front().get(), {-280, -170});
  Target target;
  world.Step();
  target.ui->DrawIfChanged(world, kLayout);
  // No exact count, since the scene has stretched pictures of its own.
  EXPECT_GT(target.ui->stats().stretchesMade, 0);
  // Frames that redraw far from the picture, then one over it.
  for (int step = 0; step < 5; ++step) {
    box.rect().anchoredPosition.x += 4;
    // Replaces the small move with a jump onto the picture, whose pixels must then be redrawn from
    // the kept stretch.
    if (step == 4) box.rect().anchoredPosition = {180, 100};
    world.Step();
    EXPECT_TRUE(target.ui->DrawIfChanged(world, kLayout));
    EXPECT_TRUE(target.ui->stats().partial);
    EXPECT_EQ(target.ui->stats().stretchesMade, 0) << "step " << step;
  }
  picture.SetActive(false);
  world.Step();
  // This draw, with the picture hidden, is what lets its stretch go; hiding and showing it between
  // two draws would leave the renderer nothing to notice.
  target.ui->DrawIfChanged(world, kLayout);
  picture.SetActive(true);
  world.Step();
  EXPECT_TRUE(target.ui->DrawIfChanged(world, kLayout));
  EXPECT_EQ(target.ui->stats().stretchesMade, 1) << "made again after it left the screen";
}

}  // namespace
