/*
 * Checks the content catalogue produced by the build, then the preloader that downloads a label's
 * files. The first test loads each definition in the built catalogue and treats any warning or
 * error line as a failure. The preload tests use small generated sources, one read from a folder
 * and one served over HTTP, to compare byte counts and readiness.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/content/AvatarItem_SO.h"
#include "app/content/CataloguePreload.h"
#include "app/content/ContentDefinitions.h"
#include "app/content/Curso_SO.h"
#include "app/content/DefaultUserAsset.h"
#include "app/content/FichaBase_SO.h"
#include "app/content/Slot_SO.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestHttpServer.h"

namespace {

using namespace Tavol_Content;

// The catalogue the content pipeline built into this build folder (target tavol_content), if any.
std::filesystem::path BuiltCatalogue() {
  // Finds the catalogue relative to the running test program: /b/bin/test leads to /b/catalogue.
  // The link in /proc exists on Linux; where it cannot be read, or there is no manifest, the
  // result is an empty path and the test is skipped.
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const auto folder = exe.parent_path().parent_path() / "catalogue";
  return std::filesystem::exists(folder / "manifest.json") ? folder : std::filesystem::path();
}

TEST(BundledCatalogue, EveryDefinitionDecodesAndSlotsCarryTheirPrizes) {
  const auto folder = BuiltCatalogue();
  if (folder.empty())
    GTEST_SKIP() << "no built catalogue in this build folder (build the tavol_content target)";
  testsupport::TempDir cache;
  engine::World world;
  engine::AssetCatalogue::Options options;
  options.location = folder.string();
  options.cacheFolder = cache.path();
  engine::AssetCatalogue catalogue(world, options);
  RegisterContentDefinitions(catalogue);
  // A folder catalogue is expected to be ready straight after construction, so no frames are run
  // first.
  ASSERT_EQ(catalogue.state(), engine::AssetCatalogue::State::Ready);

  std::vector<std::string> definitionKeys;
  for (const auto& entry : catalogue.manifest()->entries()) {
    // Definitions are recognised by their type name: "Slot_SO" is taken, while a bare "_SO" is too
    // short.
    if (entry.type.size() > 3 && entry.type.ends_with("_SO")) definitionKeys.push_back(entry.key);
  }
  // Capture starts before the load because a slot that loses a prize only logs an error and still
  // loads; the zero count below is what turns that into a failure.
  engine::LogCapture log;
  engine::AsyncOperationHandle all = catalogue.LoadAssetsAsync(definitionKeys);
  ASSERT_TRUE(testsupport::StepUntil(
      world, [&] { return all.IsDone(); }, std::chrono::seconds(60)));
  ASSERT_TRUE(all.Succeeded()) << all.Error();
  EXPECT_EQ(log.Count(engine::LogLevel::Warning) + log.Count(engine::LogLevel::Error), 0);
  for (const auto& asset : all.Results()) EXPECT_TRUE(asset->object) << asset->key;

  const auto cursos = DefinitionsOf<Curso_SO>(all);
  // The number of courses is fixed here, so adding or removing one in the content means changing
  // it.
  EXPECT_EQ(cursos.size(), 6u);
  const auto slots = DefinitionsOf<Slot_SO>(all);
  ASSERT_FALSE(slots.empty());
  std::size_t prizes = 0;
  for (const auto& slot : slots) {
    prizes += slot->listaRegalos.size();
    for (const auto& regalo : slot->listaRegalos) EXPECT_EQ(regalo->GetRegaloType(), RegaloType::AvatarItem);
  }
  // Without this total the loop above would also pass if no slot had any prize.
  EXPECT_GT(prizes, 0u);
  EXPECT_FALSE(DefinitionsOf<FichaBase_SO>(all).empty());
  const auto users = catalogue.LoadAssetAsync("default_users");
  ASSERT_TRUE(testsupport::StepUntil(world, [&] { return users.IsDone(); }));
  const auto defaults = DefinitionOf<DefaultUserAsset>(users);
  ASSERT_TRUE(defaults);
  EXPECT_FALSE(defaults->value.listDefaultUsers.empty());
  for (const auto& item : defaults->value.listCostumeItemsAvailablesFromStart) {
    // Searching at position 0 only makes this a prefix test. Items named as faces have to carry
    // the matching category, which is stored as a plain int.
    if (item.id.rfind("item_cara_", 0) == 0) {
      EXPECT_EQ(item.categoriaAvatarItem, static_cast<int>(AvatarPart::Cara)) << item.id;
    }
  }
}

// The size is known as soon as the download is requested, before any frame runs, and covers only
// the files with the asked label.
TEST(CataloguePreload, DownloadsTheLabelAndReportsItsBytes) {
  testsupport::TempDir dir;
  testsupport::TestCatalogue source(dir / "source");
  source.AddSprite("ui/logo", {"PRELOAD"}, 6, 6);
  source.AddWav("sounds/pop", {"PRELOAD"});
  source.AddSprite("pictures/vaca", {"FREEMIUM"});
  source.Write();
  engine::World world;
  engine::AssetCatalogue::Options options;
  options.location = source.folder().string();
  options.cacheFolder = dir / "cache";
  engine::AssetCatalogue catalogue(world, options);
  Tavol_Assets::CataloguePreload preload([&catalogue] { return &catalogue; });

  auto first = preload.DownloadDependencies("PRELOAD");
  EXPECT_EQ(first->TotalBytes(),
            static_cast<std::int64_t>(source.SizeOf("ui/logo") + source.SizeOf("sounds/pop")));
  ASSERT_TRUE(testsupport::StepUntil(world, [&] { return first->IsDone(); }));
  EXPECT_FLOAT_EQ(first->PercentComplete(), 1.0f);
  first->Release();
  // The files are in the cache by now, so a second request for the same label has 0 bytes to
  // fetch.
  auto second = preload.DownloadDependencies("PRELOAD");
  EXPECT_EQ(second->TotalBytes(), 0);
  EXPECT_EQ(catalogue.DownloadSizeOf("FREEMIUM"), source.SizeOf("pictures/vaca"));  // arrives on demand only

  // With no catalogue the download counts as done at once with 0 bytes, so a caller waiting for it
  // is not held up.
  Tavol_Assets::CataloguePreload none([] { return nullptr; });
  auto nothing = none.DownloadDependencies("PRELOAD");
  EXPECT_TRUE(nothing->IsDone());
  EXPECT_EQ(nothing->TotalBytes(), 0);
}

// Over HTTP the manifest takes some frames to arrive, so the preloader starts out not ready,
// unlike with a folder source.
TEST(CataloguePreload, IsReadyOnceTheManifestIsRead) {
  testsupport::TempDir dir;
  testsupport::TestCatalogue source(dir / "source");
  source.AddSprite("ui/logo", {"PRELOAD"}, 6, 6);
  source.Write();
  // Declared before the catalogue so that the server outlives it.
  testsupport::TestHttpServer server;
  testsupport::ServeFolder(server, source.folder());
  engine::World world;
  engine::AssetCatalogue::Options options;
  options.location = server.BaseUrl();
  options.cacheFolder = dir / "cache";
  engine::AssetCatalogue catalogue(world, options);
  Tavol_Assets::CataloguePreload preload([&catalogue] { return &catalogue; });
  EXPECT_FALSE(preload.IsReady());
  ASSERT_TRUE(testsupport::StepUntil(world, [&] { return preload.IsReady(); }));
  EXPECT_EQ(catalogue.state(), engine::AssetCatalogue::State::Ready);
  // Requested only once ready, since the byte count comes from the manifest.
  auto download = preload.DownloadDependencies("PRELOAD");
  EXPECT_EQ(download->TotalBytes(), static_cast<std::int64_t>(source.SizeOf("ui/logo")));
  ASSERT_TRUE(testsupport::StepUntil(world, [&] { return download->IsDone(); }));
  download->Release();

  Tavol_Assets::CataloguePreload none([] { return nullptr; });
  // A missing catalogue counts as ready, in line with the finished empty download in the test
  // above.
  EXPECT_TRUE(none.IsReady());
}

}  // namespace
