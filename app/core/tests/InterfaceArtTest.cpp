/*
 * Checks how widgets built with the kit helpers get their sprites from the art service, whether
 * they ask before or after the asset catalogue opens. Each test writes a small catalogue into a
 * temporary folder and gives the service a callback that returns null until the catalogue object
 * exists. The world is then stepped until the sprites arrive, since loading completes over several
 * frames. The last test looks at the order of loading rather than at the result alone.
 */
#include "app/core/InterfaceArt.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/core/ScreenKit.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/Image.h"
#include "engine/widgets/Text.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"

namespace {

using Tavol_Utils::InterfaceArt;
namespace kit = Tavol_Utils::kit;

// The art service over a folder catalogue that opens only when the test hands it over.
class InterfaceArtTest : public ::testing::Test {
 protected:
  // The two PRELOAD sprites come in with the service's first load, while the FREEMIUM one has to
  // be asked for. The callback reads the catalogue member at each call, so the service can be
  // provided while that member is still null.
  InterfaceArtTest() : source(dir / "catalogue") {
    engine::Log::SetConsoleEnabled(false);
    source.AddSprite("ui/panel", {"PRELOAD"}, 8, 8);
    source.AddSprite("ui/boton", {"PRELOAD"}, 6, 4);
    source.AddSprite("pictures/regalo", {"FREEMIUM"}, 5, 5);
    source.Write();
    InterfaceArt::Provide(world, [this] { return catalogue.get(); });
  }
  // Filling the catalogue member is what makes the callback stop returning null. The cache also
  // lives in the temporary folder, so no run sees files left by another.
  void Open() {
    engine::AssetCatalogue::Options options;
    options.location = source.folder().string();
    options.cacheFolder = dir / "cache";
    catalogue = std::make_unique<engine::AssetCatalogue>(world, options);
  }
  engine::GameObject& Root() { return world.CreateObject("Root"); }

  // Order matters here: source is built from a path inside dir, and the catalogue, which is
  // created with a reference to world, is declared last so that it is destroyed first.
  testsupport::TempDir dir;
  testsupport::TestCatalogue source;
  engine::World world;
  std::unique_ptr<engine::AssetCatalogue> catalogue;
};

TEST_F(InterfaceArtTest, PicturesAskedBeforeTheCatalogueOpensArriveWithTheirColourMeaning) {
  engine::GameObject& root = Root();
  const engine::Color green{0.2f, 0.8f, 0.2f, 1};
  engine::Image& tinted = kit::AddImage(kit::Node(&root, "Tinted", kit::Stretch()), "ui/boton", green);
  engine::Image& standIn = kit::AddImage(kit::Node(&root, "StandIn", kit::Stretch()), "ui/panel", green, true,
                                         kit::ArtColour::Placeholder);
  engine::Image& missing = kit::AddImage(kit::Node(&root, "Missing", kit::Stretch()), "ui/no_existe", green,
                                         false, kit::ArtColour::Placeholder);
  // The catalogue is still null during these frames, so the three requests must be kept, not
  // dropped or answered.
  world.RunFrames(5);
  EXPECT_EQ(tinted.sprite, nullptr);
  Open();
  ASSERT_TRUE(testsupport::StepUntil(world, [this] { return InterfaceArt::Of(world)->ready(); }));
  ASSERT_NE(tinted.sprite, nullptr);
  EXPECT_EQ(tinted.sprite->name, "ui/boton");
  EXPECT_FLOAT_EQ(tinted.color.g, green.g);
  ASSERT_NE(standIn.sprite, nullptr);
  // Red goes from 0.2 to 1: a Placeholder colour only stands in for the picture and gives way to
  // white when it arrives, whereas the tinted image above keeps its green.
  EXPECT_FLOAT_EQ(standIn.color.r, 1.0f);
  // A key the catalogue lacks keeps the plain shape and is not waited for.
  EXPECT_EQ(missing.sprite, nullptr);
  EXPECT_FLOAT_EQ(missing.color.g, green.g);
}

TEST_F(InterfaceArtTest, AKeyOutsideTheInterfaceArtIsFetchedWhenAskedAfterTheFirstLoad) {
  Open();
  engine::GameObject& root = Root();
  engine::Image& first = kit::AddImage(kit::Node(&root, "First", kit::Stretch()), "ui/panel");
  ASSERT_TRUE(testsupport::StepUntil(world, [this] { return InterfaceArt::Of(world)->ready(); }));
  ASSERT_NE(first.sprite, nullptr);
  // Already in: given at once.
  engine::Image& again = kit::AddImage(kit::Node(&root, "Again", kit::Stretch()), "ui/boton");
  // No widget had asked for this key before; the first load brought it in, so no step is needed
  // between asking and having it.
  EXPECT_NE(again.sprite, nullptr);
  engine::Image& later = kit::AddImage(kit::Node(&root, "Later", kit::Stretch()), "pictures/regalo");
  EXPECT_EQ(later.sprite, nullptr);
  ASSERT_TRUE(testsupport::StepUntil(world, [&] { return later.sprite != nullptr; }));
  EXPECT_EQ(later.sprite->name, "pictures/regalo");
}

TEST_F(InterfaceArtTest, AWidgetDestroyedBeforeItsArtArrivesIsSkipped) {
  engine::GameObject& root = Root();
  engine::GameObject& gone = kit::ImageNode(&root, "Gone", kit::Stretch(), "ui/panel");
  engine::GameObject& label = kit::TextNode(&root, "Label", kit::Stretch(), "Hola", 30, kit::kInk);
  // The request for "ui/panel" is already pending. Destroying the widget and stepping once before
  // the catalogue opens means the art arrives with its target gone; the label beside it must be
  // unaffected.
  world.Destroy(gone);
  world.Step();
  Open();
  ASSERT_TRUE(testsupport::StepUntil(world, [this] { return InterfaceArt::Of(world)->ready(); }));
  EXPECT_EQ(label.GetComponent<engine::Text>()->text(), "Hola");
}

// The screen's own art does not wait behind the rest of the interface art, and a key asked for while the
// rest is still coming goes ahead of it; in the end all of it is in.
TEST(InterfaceArtOrder, TheScreensOwnArtComesFirstAndTheRestFollowsAFewAtATime) {
  engine::Log::SetConsoleEnabled(false);
  testsupport::TempDir dir;
  testsupport::TestCatalogue source(dir / "catalogue");
  // Five batches of keys, enough to tell a key that jumped ahead from one that waited its turn.
  constexpr int kKeys = 5 * static_cast<int>(InterfaceArt::kKeysPerPrefetch);
  for (int i = 0; i < kKeys; ++i) source.AddSprite("ui/pieza_" + std::to_string(i), {"PRELOAD"}, 4, 4);
  source.Write();
  engine::World world;
  std::unique_ptr<engine::AssetCatalogue> catalogue;
  InterfaceArt& art = InterfaceArt::Provide(world, [&catalogue] { return catalogue.get(); });
  engine::GameObject& root = world.CreateObject("Root");
  engine::Image& first = kit::AddImage(kit::Node(&root, "First", kit::Stretch()), "ui/pieza_3");
  engine::AssetCatalogue::Options options;
  options.location = source.folder().string();
  options.cacheFolder = dir / "cache";
  catalogue = std::make_unique<engine::AssetCatalogue>(world, options);

  // Counts the keys whose sprite the service can hand over at this moment, which shows how far the
  // background loading has got.
  auto loaded = [&] {
    int count = 0;
    for (int i = 0; i < kKeys; ++i) count += art.Sprite("ui/pieza_" + std::to_string(i)) != nullptr ? 1 : 0;
    return count;
  };
  ASSERT_TRUE(testsupport::StepUntil(world, [&] { return first.sprite != nullptr; }));
  // Exactly one: the widget's key was fetched alone, before any batch of the rest.
  EXPECT_EQ(loaded(), 1);
  EXPECT_FALSE(art.ready());
  // The last of the list, asked for while the rest comes: it does not wait for everything before it.
  engine::Image& last =
      kit::AddImage(kit::Node(&root, "Last", kit::Stretch()), "ui/pieza_" + std::to_string(kKeys - 1));
  ASSERT_TRUE(testsupport::StepUntil(world, [&] { return last.sprite != nullptr; }));
  // Waiting behind all the other keys would mean at least four of the five batches were in by now;
  // a count below that proves the key went ahead.
  EXPECT_LT(loaded(), kKeys - static_cast<int>(InterfaceArt::kKeysPerPrefetch));
  EXPECT_FALSE(art.ready());
  ASSERT_TRUE(testsupport::StepUntil(world, [&] { return art.ready(); }));
  EXPECT_EQ(loaded(), kKeys);
}

}  // namespace
