/*
 * Runs a whole asset catalogue against real files and a local HTTP server, from opening it to
 * loading, downloading, caching, refusing and releasing assets. The fixture writes a source folder
 * and owns the world; a test opens a catalogue on that source, starts operations that return
 * handles at once, then steps the world until a handle is done, because results arrive only as
 * frames run. Fetched files go through a cache folder under the test's temporary directory, so
 * catalogues opened one after another in a test can share it. Failures are checked twice, by the
 * handle's status and by the captured log line.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "engine/assets/AssetCatalogue.h"
#include "engine/assets/AssetReference.h"
#include "engine/assets/Sha256.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/platform/Files.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCatalogue.h"
#include "tests/support/TestHttpServer.h"

namespace {

using engine::AssetCatalogue;
using engine::AsyncOperationHandle;
using engine::AsyncOperationStatus;
using engine::LogCapture;
using engine::LogLevel;
using testsupport::StepUntil;

// A catalogue source with a few assets of every kind, and a world and cache to open it with.
class AssetCatalogueTest : public ::testing::Test {
 protected:
  // Tests count on these exact entries. PRELOAD has four assets, FREEMIUM only def_b, and PREMIUM
  // seven: def_c and the six pictures. Picture i is 8 wide and 8 + i high, so file_3 is 11 high
  // and no two pictures have the same pixels. Adding an entry or moving a label changes expected
  // orders, sizes and the "2 de 7" message further down.
  AssetCatalogueTest() : source(dir / "source") {
    source.AddDefinition("def_a", "Thing_SO", {"PRELOAD"}, R"({"name": "a"})");
    source.AddDefinition("def_b", "Thing_SO", {"FREEMIUM"}, R"({"name": "b"})");
    source.AddDefinition("def_c", "Thing_SO", {"PREMIUM"}, R"({"name": "c"})");
    source.AddSprite("pictures/vaca", {"PRELOAD"}, 5, 7);
    source.SetBorder("pictures/vaca", {1, 2, 3, 4});
    source.AddWav("sounds/pop", {"PRELOAD"}, 0.25);
    source.Add("fonts/andika", "Font", {"PRELOAD"}, std::string(100, 'f'), "media/andika.ttf");
    for (int i = 0; i < 6; ++i) {
      source.Add("premium/file_" + std::to_string(i), "Texture", {"PREMIUM"}, testsupport::MakePng(8, 8 + i));
    }
    // The manifest must be on disk before a catalogue opens. A test that adds entries of its own
    // calls Write() again before Open().
    source.Write();
  }

  // Steps the world until the catalogue leaves Opening, which may end in Ready or in Failed, so
  // the caller checks the state. The cache folder is the same at each call: a second Open() in one
  // test finds what the first one stored.
  std::unique_ptr<AssetCatalogue> Open(const std::string& location) {
    AssetCatalogue::Options options;
    options.location = location;
    options.cacheFolder = dir / "cache";
    auto catalogue = std::make_unique<AssetCatalogue>(world, options);
    StepUntil(world, [&] { return catalogue->state() != AssetCatalogue::State::Opening; });
    return catalogue;
  }

  // True means only that the operation ended in time, not that it succeeded; tests check the
  // status separately.
  bool Finish(const AsyncOperationHandle& handle) {
    return StepUntil(world, [&] { return handle.IsDone(); });
  }

  // Files in the cache's object store and in its temporary folder.
  std::size_t CountFiles(const std::string& sub) const {
    std::size_t count = 0;
    std::error_code ec;
    // With the error code, opening a folder that does not exist gives the end iterator instead of
    // throwing, so a missing folder counts as zero files.
    for (auto it = std::filesystem::recursive_directory_iterator(dir / "cache" / sub, ec);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
      if (it->is_regular_file()) ++count;
    }
    return count;
  }

  // The order of these members matters: source is built from dir, so dir has to come first.
  // Destruction runs backwards, so the world and the source are gone before the directory they
  // use.
  testsupport::TempDir dir;
  testsupport::TestCatalogue source;
  engine::World world;
};

// Checks one asset of each kind down to its decoded content, not just its status.
TEST_F(AssetCatalogueTest, LoadsEveryKindByKeyFromAFolder) {
  auto catalogue = Open(source.folder().string());
  ASSERT_EQ(catalogue->state(), AssetCatalogue::State::Ready);

  // All four loads start before the world is stepped, so they are under way together; waiting for
  // one may well finish others.
  AsyncOperationHandle def = catalogue->LoadAssetAsync("def_a");
  AsyncOperationHandle sprite = catalogue->LoadAssetAsync("pictures/vaca");
  AsyncOperationHandle clip = catalogue->LoadAssetAsync("sounds/pop");
  AsyncOperationHandle font = catalogue->LoadAssetAsync("fonts/andika");
  // Pointers are listed so that the loop looks at the handles themselves and makes no copies of
  // them.
  for (const auto* handle : {&def, &sprite, &clip, &font}) {
    ASSERT_TRUE(Finish(*handle));
    EXPECT_EQ(handle->Status(), AsyncOperationStatus::Succeeded) << handle->DebugName();
  }
  EXPECT_EQ((*def.Result()->document)["name"], "a");
  ASSERT_TRUE(sprite.Result()->sprite);
  EXPECT_EQ(sprite.Result()->sprite->image->width, 5);
  EXPECT_EQ(sprite.Result()->sprite->image->height, 7);
  // Four bytes a pixel with no padding between rows: 5 * 7 * 4 = 140.
  EXPECT_EQ(sprite.Result()->sprite->image->rgba.size(), 5u * 7u * 4u);
  EXPECT_EQ(sprite.Result()->sprite->name, "pictures/vaca");
  // The fixture set {1, 2, 3, 4} and the sprite has {1, 4, 3, 2}: the second and fourth values
  // change places, so the source gives left, top, right, bottom.
  EXPECT_EQ(sprite.Result()->sprite->border, (engine::SpriteBorder{1, 4, 3, 2}));  // left, bottom, right, top
  ASSERT_TRUE(clip.Result()->audioClip);
  EXPECT_NEAR(clip.Result()->audioClip->length, 0.25, 1e-3);
  EXPECT_TRUE(std::filesystem::exists(font.Result()->fontPath));
  // OfFile() gives an optional, so a file that cannot be read compares unequal to the digest and
  // fails here too.
  EXPECT_EQ(engine::Sha256::OfFile(font.Result()->fontPath), engine::Sha256::Of(std::string(100, 'f')));
}

TEST_F(AssetCatalogueTest, FileUrlIsAFolderSource) {
  auto catalogue = Open("file://" + source.folder().string());
  ASSERT_EQ(catalogue->state(), AssetCatalogue::State::Ready);
  AsyncOperationHandle def = catalogue->LoadAssetAsync("def_b");
  ASSERT_TRUE(Finish(def));
  EXPECT_TRUE(def.Succeeded());
}

TEST_F(AssetCatalogueTest, ListLoadIsTheUnionWithoutDuplicates) {
  auto catalogue = Open(source.folder().string());
  LogCapture log;
  // Five keys give two results. A repeated key counts at its first place, so def_b comes before
  // def_a, and the unknown key costs a warning but does not fail the list.
  AsyncOperationHandle list = catalogue->LoadAssetsAsync({"def_b", "def_a", "def_b", "no_such_key", "def_a"});
  ASSERT_TRUE(Finish(list));
  ASSERT_TRUE(list.Succeeded());
  const auto results = list.Results();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0]->key, "def_b");
  EXPECT_EQ(results[1]->key, "def_a");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "no_such_key"));

  // With no known key at all there is nothing to give, and the handle fails instead of succeeding
  // with an empty list.
  AsyncOperationHandle none = catalogue->LoadAssetsAsync({"nope", "neither"});
  ASSERT_TRUE(Finish(none));
  EXPECT_EQ(none.Status(), AsyncOperationStatus::Failed);
}

TEST_F(AssetCatalogueTest, LabelLoadGivesEveryAssetOfTheLabelInManifestOrder) {
  auto catalogue = Open(source.folder().string());
  AsyncOperationHandle label = catalogue->LoadAssetsWithLabelAsync("PRELOAD");
  ASSERT_TRUE(Finish(label));
  ASSERT_TRUE(label.Succeeded());
  std::vector<std::string> keys;
  for (const auto& asset : label.Results()) keys.push_back(asset->key);
  // This is the order in which the fixture added them, with def_b and def_c passed over because
  // they do not have the label.
  EXPECT_EQ(keys, (std::vector<std::string>{"def_a", "pictures/vaca", "sounds/pop", "fonts/andika"}));
}

TEST_F(AssetCatalogueTest, ReleaseIsCountedAndASecondReleaseFindsTheHandleInvalid) {
  auto catalogue = Open(source.folder().string());
  AsyncOperationHandle first = catalogue->LoadAssetAsync("def_a");
  AsyncOperationHandle second = catalogue->LoadAssetAsync("def_a");
  ASSERT_TRUE(Finish(first) && Finish(second));
  // Handles compare by operation, not by key.
  EXPECT_FALSE(first == second);
  // Two loads of one key are two operations sharing one decoded asset.
  EXPECT_EQ(first.Result(), second.Result());

  AsyncOperationHandle copy = first;
  // Copying a handle does not count as a use; Acquire() does. The count goes from 1 to 2 here, the
  // first Release() brings it to 1 and both handles stay valid, and the second brings it to 0 and
  // ends both at once, since they name one operation.
  copy.Acquire();
  EXPECT_TRUE(AssetCatalogue::Release(first));
  EXPECT_TRUE(copy.IsValid());
  EXPECT_TRUE(AssetCatalogue::Release(copy));
  EXPECT_FALSE(first.IsValid());
  EXPECT_FALSE(copy.IsValid());
  // A handle whose operation has ended can still be asked: the result is null, another release
  // returns false, and the name stays readable for messages.
  EXPECT_EQ(first.Result(), nullptr);
  EXPECT_FALSE(AssetCatalogue::Release(first));
  EXPECT_EQ(first.DebugName(), "def_a");
  // The other load of the same key has a count of its own, so releasing the first operation to the
  // end leaves it untouched.
  EXPECT_TRUE(second.IsValid());
}

// Until ReleaseAsset() is called, the reference hands back the operation it already started, even
// through a const reference object. After the release it starts a new one, which is not equal to
// the old handle although the key is the same.
TEST_F(AssetCatalogueTest, AssetReferenceRemembersItsLoad) {
  auto catalogue = Open(source.folder().string());
  const engine::AssetReference reference("pictures/vaca");
  AsyncOperationHandle first = reference.LoadAssetAsync(*catalogue);
  ASSERT_TRUE(Finish(first));
  AsyncOperationHandle again = reference.LoadAssetAsync(*catalogue);
  EXPECT_TRUE(first == again);
  reference.ReleaseAsset();
  EXPECT_FALSE(first.IsValid());
  AsyncOperationHandle fresh = reference.LoadAssetAsync(*catalogue);
  EXPECT_FALSE(fresh == first);
  ASSERT_TRUE(Finish(fresh));
  EXPECT_TRUE(fresh.Succeeded());
}

TEST_F(AssetCatalogueTest, FolderLabelDownloadCopiesIntoTheCacheAndSizeFallsToZero) {
  auto catalogue = Open(source.folder().string());
  // The expected size is added up from the source's own files: the six pictures and def_c, which
  // has the same label.
  std::uint64_t premium = 0;
  for (int i = 0; i < 6; ++i) premium += source.SizeOf("premium/file_" + std::to_string(i));
  premium += source.SizeOf("def_c");

  AsyncOperationHandle size = catalogue->GetDownloadSizeAsync("PREMIUM");
  ASSERT_TRUE(Finish(size));
  EXPECT_EQ(size.DownloadSize(), static_cast<std::int64_t>(premium));

  AsyncOperationHandle download = catalogue->DownloadDependenciesAsync("PREMIUM");
  ASSERT_TRUE(Finish(download));
  EXPECT_TRUE(download.Succeeded());
  // The total is what had to be fetched when the download began, and it stays readable after the
  // end, while DownloadSizeOf() counts what is still absent and so drops to zero.
  EXPECT_EQ(download.GetDownloadStatus().totalBytes, premium);
  EXPECT_FLOAT_EQ(download.PercentComplete(), 1.0f);
  EXPECT_EQ(catalogue->DownloadSizeOf("PREMIUM"), 0u);
  // PRELOAD still has its full size: downloading one label brings in nothing of another.
  EXPECT_EQ(catalogue->DownloadSizeOf("PRELOAD"), source.SizeOf("def_a") + source.SizeOf("pictures/vaca") +
                                                      source.SizeOf("sounds/pop") +
                                                      source.SizeOf("fonts/andika"));

  // The cached files are used from now on, even with the source gone.
  std::filesystem::remove_all(source.folder() / "files");
  // The source's copy of this file has just been deleted, so success shows that the bytes came
  // from the cache. The height is 8 + 3 = 11.
  AsyncOperationHandle texture = catalogue->LoadAssetAsync("premium/file_3");
  ASSERT_TRUE(Finish(texture));
  EXPECT_TRUE(texture.Succeeded());
  EXPECT_EQ(texture.Result()->sprite->image->height, 11);
}

TEST_F(AssetCatalogueTest, FolderCopiesAreSlicedPerFrame) {
  AssetCatalogue::Options options;
  options.location = source.folder().string();
  options.cacheFolder = dir / "cache";
  // A very small slice, so that the label cannot be copied within the two frames stepped below.
  // With a large slice the download could be over before its progress is looked at.
  options.fetch.copyBytesPerPoll = 64;
  AssetCatalogue catalogue(world, options);
  AsyncOperationHandle download = catalogue.DownloadDependenciesAsync("PREMIUM");
  world.Step();
  world.Step();
  EXPECT_FALSE(download.IsDone());
  // Only loose bounds are checked, some progress but less than half, because the exact share
  // depends on how large the encoded pictures turn out.
  const float early = download.PercentComplete();
  EXPECT_GT(early, 0.0f);
  EXPECT_LT(early, 0.5f);
  ASSERT_TRUE(Finish(download));
  EXPECT_TRUE(download.Succeeded());
}

// Folder copies run on worker threads. In virtual time a label download still ends in a fixed frame, the
// same in every run whatever the copies take; in real time it ends as well.
TEST_F(AssetCatalogueTest, FolderDownloadEndsInTheSameFrameInEveryVirtualTimeRun) {
  // Each run has its own world, so frames count from the start, and its own cache folder, so every
  // run copies all the files. With a shared cache the second run would have nothing to copy and
  // its frame could not be compared.
  const auto download = [&](const std::string& cacheName, bool realTime) {
    engine::WorldOptions worldOptions;
    worldOptions.realTime = realTime;
    engine::World runWorld(worldOptions);
    AssetCatalogue::Options options;
    options.location = source.folder().string();
    options.cacheFolder = dir / cacheName;
    AssetCatalogue catalogue(runWorld, options);
    AsyncOperationHandle handle = catalogue.DownloadDependenciesAsync("PREMIUM");
    EXPECT_TRUE(StepUntil(runWorld, [&] { return handle.IsDone(); }));
    EXPECT_TRUE(handle.Succeeded());
    EXPECT_EQ(catalogue.DownloadSizeOf("PREMIUM"), 0u);
    // is_empty() throws for a path that does not exist, so this also needs the temporary folder to
    // be there.
    EXPECT_TRUE(std::filesystem::is_empty(dir / cacheName / "tmp"));
    return runWorld.clock().frameCount();
  };
  const std::uint64_t first = download("cache1", false);
  EXPECT_EQ(download("cache2", false), first);
  // The frame of the real-time run is not compared, since it depends on how fast the machine
  // copies; only the checks inside the lambda apply to it.
  download("cache3", true);
}

// Pictures decode on worker threads. In virtual time a load still ends in a fixed frame, whatever the
// decoding takes, so runs repeat frame for frame; the pixels are those of a decode on the main thread; and
// a catalogue that goes away while its pictures are decoding takes the work with it.
TEST_F(AssetCatalogueTest, PicturesDecodedOnWorkersEndInAFixedFrameWithTheSamePixels) {
  // What is compared between runs: the frame in which the load ended and the raw pixels of the
  // pictures, in result order.
  struct Run {
    std::uint64_t doneFrame = 0;
    std::vector<std::vector<std::uint8_t>> pixels;
  };
  // Loads the PREMIUM label in a fresh world and catalogue, so that the frame count belongs to
  // this load alone.
  const auto load = [&](bool workers, bool realTime) {
    engine::WorldOptions worldOptions;
    worldOptions.realTime = realTime;
    engine::World runWorld(worldOptions);
    AssetCatalogue::Options options;
    options.location = source.folder().string();
    options.cacheFolder = dir / "cache";  // shared: the second run finds every file in the cache
    options.decodeOnWorkers = workers;
    AssetCatalogue catalogue(runWorld, options);
    AsyncOperationHandle handle = catalogue.LoadAssetsWithLabelAsync("PREMIUM");
    Run run;
    EXPECT_TRUE(StepUntil(runWorld, [&] { return handle.IsDone(); }));
    EXPECT_TRUE(handle.Succeeded());
    run.doneFrame = runWorld.clock().frameCount();
    for (const auto& asset : handle.Results()) {
      // def_c has the label too but is no picture. Seven results therefore give six pixel buffers.
      if (asset->sprite) run.pixels.push_back(asset->sprite->image->rgba);
    }
    return run;
  };
  // The result is dropped on purpose: this run also has to fetch the files, which would add to its
  // frame count. The runs below all start from a full cache and differ only in how they decode.
  load(false, false);  // fills the cache
  const Run onMain = load(false, false);
  const Run first = load(true, false);
  const Run second = load(true, false);
  const Run realTime = load(true, true);
  ASSERT_EQ(onMain.pixels.size(), 6u);
  EXPECT_EQ(first.pixels, onMain.pixels);
  EXPECT_EQ(realTime.pixels, onMain.pixels);
  // The two worker runs must end in the same frame, and later than the main-thread run. The
  // real-time run is compared by pixels only, as its frame may vary.
  EXPECT_EQ(first.doneFrame, second.doneFrame);
  EXPECT_GT(first.doneFrame, onMain.doneFrame);

  // The catalogue is destroyed once before any frame has run and once after a single frame, to
  // catch the work at different stages. The handle outlives it and must stay usable, reporting no
  // success.
  for (int frames = 0; frames < 2; ++frames) {
    engine::World runWorld;
    AssetCatalogue::Options options;
    options.location = source.folder().string();
    options.cacheFolder = dir / "cache";
    auto catalogue = std::make_unique<AssetCatalogue>(runWorld, options);
    AsyncOperationHandle handle = catalogue->LoadAssetsWithLabelAsync("PREMIUM");
    runWorld.RunFrames(frames);
    catalogue.reset();
    EXPECT_FALSE(handle.Succeeded()) << frames;
  }
}

TEST_F(AssetCatalogueTest, BadInputFailsTheHandleWithALogLine) {
  source.Add("broken_json", "Thing_SO", {"FREEMIUM"}, "{not json");
  source.Add("broken_png", "Sprite", {"FREEMIUM"}, "not a png at all");
  // This starts with the marks of a WAV file but has no valid chunks after them, so a check of the
  // first bytes alone would let it through.
  source.Add("broken_wav", "AudioClip", {"FREEMIUM"}, "RIFF1234WAVEjunk");
  source.Add("missing_file", "Thing_SO", {"FREEMIUM"}, "{}");
  source.Add("wrong_hash", "Thing_SO", {"FREEMIUM"}, R"({"ok": true})");
  source.Write();
  // Removed after Write(), so the manifest still lists the file.
  std::filesystem::remove(source.FileOf("missing_file"));
  // The new text has the same 12 bytes in length as {"ok": true}, so a comparison of sizes would
  // miss the change and only the hash can find it.
  source.Tamper("wrong_hash", R"({"ok": fals})");
  auto catalogue = Open(source.folder().string());

  struct Case {
    const char* key;
    const char* logged;
  };
  // The text tells at which stage it failed. "cargar" means that the bytes arrived and could not
  // be decoded, "descargar" that they could not be fetched or did not match the manifest; an
  // unknown key stops before either.
  const Case cases[] = {
      {"broken_json", "No se ha podido cargar el asset: broken_json (JSON mal formado)"},
      {"broken_png", "No se ha podido cargar el asset: broken_png (imagen no valida)"},
      {"broken_wav", "No se ha podido cargar el asset: broken_wav (audio no valido)"},
      {"missing_file", "No se ha podido descargar el asset: missing_file (falta el fichero"},
      {"wrong_hash", "No se ha podido descargar el asset: wrong_hash (el hash no coincide)"},
      {"no_such_key", "[AssetCatalogue] ERROR: Clave de asset desconocida: no_such_key"},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so that a line logged for an earlier key cannot satisfy this
    // one.
    LogCapture log;
    AsyncOperationHandle handle = catalogue->LoadAssetAsync(c.key);
    ASSERT_TRUE(Finish(handle)) << c.key;
    EXPECT_EQ(handle.Status(), AsyncOperationStatus::Failed) << c.key;
    EXPECT_EQ(handle.Result(), nullptr) << c.key;
    EXPECT_TRUE(log.Contains(LogLevel::Error, c.logged)) << c.key;
  }
  // Only whole, verified files reach the cache; nothing is left half-written.
  EXPECT_EQ(CountFiles("tmp"), 0u);
  // The three broken_ files are left out here: their bytes do match their hashes, and they fail
  // only when decoded. Both keys listed are in the manifest, so Find() can be dereferenced.
  for (const char* key : {"missing_file", "wrong_hash"}) {
    EXPECT_FALSE(catalogue->cache().Contains(*catalogue->manifest()->Find(key))) << key;
  }
}

TEST_F(AssetCatalogueTest, CorruptOrMissingManifestFailsEveryLoad) {
  // One round has malformed JSON, with an object left open inside the array; the other writes no
  // manifest at all. Both must end the same way.
  for (const std::string& manifest :
       {std::string("{\"formatVersion\": 1, \"assets\": [{]}"), std::string()}) {
    testsupport::TempDir other;
    if (!manifest.empty()) engine::WriteWholeFileAtomic(other / "manifest.json", manifest);
    LogCapture log;
    AssetCatalogue::Options options;
    options.location = other.path().string();
    options.cacheFolder = dir / "cache";
    AssetCatalogue catalogue(world, options);
    // No frame has been stepped yet: a folder's manifest is read while the catalogue is being
    // built, so a failure shows at once. Over HTTP the state would still be Opening here.
    EXPECT_EQ(catalogue.state(), AssetCatalogue::State::Failed);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "[AssetCatalogue] ERROR: No se ha podido leer el catalogo"));
    AsyncOperationHandle handle = catalogue.LoadAssetAsync("def_a");
    AsyncOperationHandle size = catalogue.GetDownloadSizeAsync("PREMIUM");
    ASSERT_TRUE(Finish(handle) && Finish(size));
    EXPECT_EQ(handle.Status(), AsyncOperationStatus::Failed);
    EXPECT_EQ(size.Status(), AsyncOperationStatus::Failed);
    // A failed size query also reads as 0, the same as nothing left to download, so callers have
    // to look at the status first.
    EXPECT_EQ(size.DownloadSize(), 0);
  }
}

// A symbolic link in a folder catalogue is followed only while it stays inside the folder: one that leads
// out (to a file, through a folder, or to a sibling folder whose name starts like the catalogue's) is
// refused with a log line although the bytes it leads to match the manifest, and nothing of it reaches
// the cache; a link to another file inside, and a location that is itself a link to the folder, load.
TEST_F(AssetCatalogueTest, SymbolicLinksLeadingOutOfTheFolderAreRefused) {
  namespace fs = std::filesystem;
  const std::string secret = R"({"name": "secret"})";
  fs::create_directories(dir / "outside" / "folder");
  fs::create_directories(dir / "source-other");
  engine::WriteWholeFileAtomic(dir / "outside" / "secret.json", secret);
  engine::WriteWholeFileAtomic(dir / "outside" / "folder" / "inner.json", secret);
  engine::WriteWholeFileAtomic(dir / "source-other" / "secret.json", secret);
  // Each entry is added with the very bytes its link will lead to. Size and hash therefore match,
  // and where the link ends is the only thing left to refuse it for.
  source.Add("out_file", "Thing_SO", {"FREEMIUM"}, secret, "defs/Thing_SO/out_file.json");
  source.Add("out_folder", "Thing_SO", {"FREEMIUM"}, secret, "linked/inner.json");
  source.Add("out_sibling", "Thing_SO", {"FREEMIUM"}, secret, "defs/Thing_SO/out_sibling.json");
  source.Add("in_file", "Thing_SO", {"FREEMIUM"}, R"({"name": "b"})", "defs/Thing_SO/in_file.json");
  source.Add("in_absolute", "Thing_SO", {"FREEMIUM"}, R"({"name": "a"})", "defs/Thing_SO/in_absolute.json");
  source.Write();
  // remove_all() takes away an ordinary file and a whole folder alike, which the "linked" folder
  // needs. create_symlink() takes the target first and the link second, the other way round from
  // this lambda.
  const auto relink = [](const fs::path& at, const fs::path& to) {
    fs::remove_all(at);
    fs::create_symlink(to, at);
  };
  relink(source.FileOf("out_file"), dir / "outside" / "secret.json");
  relink(source.folder() / "linked", dir / "outside" / "folder");
  // A relative link starts from its own folder, source/defs/Thing_SO, so three steps up reach the
  // test directory and the path ends in source-other. That full path begins with the same text as
  // the catalogue's folder, so comparing plain text without a separator would take it for a path
  // inside.
  relink(source.FileOf("out_sibling"), "../../../source-other/secret.json");
  // Resolved beside the link itself, this is the catalogue's own def_b.json, so it stays inside.
  relink(source.FileOf("in_file"), "def_b.json");
  relink(source.FileOf("in_absolute"), source.FileOf("def_a"));
  fs::create_directory_symlink(source.folder(), dir / "through-link");

  // In the second round in_absolute still points at the real folder and not at through-link. Both
  // the location and the file have to be resolved before they are compared, or this link would
  // seem to lead out.
  for (const fs::path& location : {source.folder(), dir / "through-link"}) {
    SCOPED_TRACE(location.string());
    // The earlier round's catalogue is already destroyed, and emptying the cache makes this round
    // fetch from the folder again. Otherwise in_file and in_absolute could be served from the
    // cache without their links being followed.
    fs::remove_all(dir / "cache");
    auto catalogue = Open(location.string());
    ASSERT_EQ(catalogue->state(), AssetCatalogue::State::Ready);
    for (const char* key : {"out_file", "out_folder", "out_sibling"}) {
      LogCapture log;
      AsyncOperationHandle handle = catalogue->LoadAssetAsync(key);
      ASSERT_TRUE(Finish(handle)) << key;
      EXPECT_EQ(handle.Status(), AsyncOperationStatus::Failed) << key;
      EXPECT_TRUE(log.Contains(LogLevel::Error, std::string("No se ha podido descargar el asset: ") + key))
          << key;
      EXPECT_TRUE(log.Contains(LogLevel::Error, "lleva fuera de la carpeta del catalogo")) << key;
      EXPECT_FALSE(catalogue->cache().Contains(*catalogue->manifest()->Find(key))) << key;
    }
    for (auto [key, name] : {std::pair{"in_file", "b"}, std::pair{"in_absolute", "a"}}) {
      AsyncOperationHandle handle = catalogue->LoadAssetAsync(key);
      ASSERT_TRUE(Finish(handle)) << key;
      ASSERT_EQ(handle.Status(), AsyncOperationStatus::Succeeded) << key;
      EXPECT_EQ((*handle.Result()->document)["name"], name) << key;
    }
    EXPECT_EQ(CountFiles("tmp"), 0u);
  }
}

// The manifest itself is read only from inside the folder; a listed path that climbs out with "../"
// refuses the whole manifest, as every unsafe path does.
TEST_F(AssetCatalogueTest, AManifestLeadingOutOrAPathClimbingOutIsRefused) {
  namespace fs = std::filesystem;
  testsupport::TempDir linked;
  // The copy is a complete, valid manifest, so the only ground for refusing it is that the link
  // leads out of the folder.
  fs::copy_file(source.folder() / "manifest.json", dir / "manifest-outside.json");
  fs::create_symlink(dir / "manifest-outside.json", linked / "manifest.json");
  {
    LogCapture log;
    AssetCatalogue::Options options;
    options.location = linked.path().string();
    options.cacheFolder = dir / "cache";
    AssetCatalogue catalogue(world, options);
    EXPECT_EQ(catalogue.state(), AssetCatalogue::State::Failed);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "lleva fuera de la carpeta del catalogo y no se lee"));
  }
  testsupport::TempDir climbing;
  testsupport::TestCatalogue up(climbing / "catalogue");
  // "../up.json" from the catalogue folder is the file written next to it on the following line.
  // It exists and has the listed bytes, so the refusal comes from the path and not from a missing
  // file or a wrong hash.
  up.Add("up", "Thing_SO", {"FREEMIUM"}, R"({"name": "up"})", "../up.json");
  engine::WriteWholeFileAtomic(climbing / "up.json", R"({"name": "up"})");
  fs::create_directories(up.folder());
  engine::WriteWholeFileAtomic(up.folder() / "manifest.json", up.ManifestText());
  LogCapture log;
  AssetCatalogue::Options options;
  options.location = up.folder().string();
  options.cacheFolder = dir / "cache";
  AssetCatalogue catalogue(world, options);
  EXPECT_EQ(catalogue.state(), AssetCatalogue::State::Failed);
  // The whole manifest was refused, so even a key that it lists cannot be loaded.
  AsyncOperationHandle handle = catalogue.LoadAssetAsync("up");
  ASSERT_TRUE(Finish(handle));
  EXPECT_EQ(handle.Status(), AsyncOperationStatus::Failed);
}

TEST_F(AssetCatalogueTest, CacheFileChangedOnDiskIsFetchedAgain) {
  auto catalogue = Open(source.folder().string());
  AsyncOperationHandle first = catalogue->LoadAssetAsync("def_b");
  ASSERT_TRUE(Finish(first));
  // The path is copied before the release, because Result() is null afterwards.
  const std::filesystem::path cached = first.Result()->file;
  // While this handle is held, another load of def_b could share its decoded asset and the changed
  // file would not need to be read. Releasing it makes the next load go back to the disk.
  first.Release();
  engine::WriteWholeFileAtomic(cached, R"({"name": "X"})");  // same size, other bytes
  LogCapture log;
  AsyncOperationHandle again = catalogue->LoadAssetAsync("def_b");
  ASSERT_TRUE(Finish(again));
  ASSERT_TRUE(again.Succeeded());
  // "b" and not "X": the damaged file was replaced from the source, and the load succeeded with
  // only a warning.
  EXPECT_EQ((*again.Result()->document)["name"], "b");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Fichero de cache danado"));
}

// A definition type whose objects refer to other definitions by key.
struct Node : engine::AssetObject {
  std::string name;
  // In the order of the document, but only those the lookup could give: an unknown key or one that
  // closes a circle is absent, so the list may be shorter than the one in the JSON.
  std::vector<std::shared_ptr<const Node>> children;
};

// The two functions work as a pair. dependencies names the keys a document needs, so that they can
// be loaded first; decode then turns the same keys into objects through the lookup. Both read
// "children" with an empty list as default, so a document without that field is a leaf. A key that
// decode asks for must also be named by dependencies.
engine::DefinitionDecoder NodeDecoder() {
  engine::DefinitionDecoder decoder;
  decoder.dependencies = [](const nlohmann::json& doc) {
    return doc.value("children", std::vector<std::string>{});
  };
  decoder.decode = [](const nlohmann::json& doc, const engine::DependencyLookup& lookup,
                      std::string&) -> std::shared_ptr<const engine::AssetObject> {
    auto node = std::make_shared<Node>();
    node->name = doc.value("name", "");
    for (const std::string& key : doc.value("children", std::vector<std::string>{})) {
      // The lookup gives null for a key that could not be had, and that child is skipped instead
      // of failing the node.
      if (auto child = lookup(key)) node->children.push_back(child->As<Node>());
    }
    return node;
  };
  return decoder;
}

// node_root needs node_x and node_y, and node_y needs node_root again and the unknown "nowhere".
// The way back to the root is cut with a warning and the unknown key is skipped, so node_y ends
// with no children while the root still gets both of its own.
TEST_F(AssetCatalogueTest, DecodersGetTheirDependenciesAndCyclesDoNotHang) {
  source.AddDefinition("node_root", "Node_SO", {"PRELOAD"},
                       R"({"name": "root", "children": ["node_x", "node_y"]})");
  source.AddDefinition("node_x", "Node_SO", {"PRELOAD"}, R"({"name": "x", "children": []})");
  source.AddDefinition("node_y", "Node_SO", {"PRELOAD"},
                       R"({"name": "y", "children": ["node_root", "nowhere"]})");
  source.Write();
  auto catalogue = Open(source.folder().string());
  // The decoder has to be registered before the first load of its type, or node_root would not be
  // decoded into a Node.
  catalogue->RegisterDefinitionType("Node_SO", NodeDecoder());
  LogCapture log;
  AsyncOperationHandle root = catalogue->LoadAssetAsync("node_root");
  ASSERT_TRUE(Finish(root));
  ASSERT_TRUE(root.Succeeded());
  const auto node = root.Result()->As<Node>();
  ASSERT_TRUE(node);
  ASSERT_EQ(node->children.size(), 2u);
  EXPECT_EQ(node->children[0]->name, "x");
  EXPECT_EQ(node->children[1]->name, "y");
  EXPECT_TRUE(node->children[1]->children.empty());
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Referencia circular ignorada"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "nowhere"));
}

// ---- HTTP source -------------------------------------------------------------------------------------

class HttpAssetCatalogueTest : public AssetCatalogueTest {
 protected:
  // The base constructor has already written the source folder by now, so there is something to
  // serve. The server is a member of the derived class, so it is destroyed before the world and
  // the temporary directory.
  HttpAssetCatalogueTest() { testsupport::ServeFolder(server, source.folder()); }
  testsupport::TestHttpServer server;
};

TEST_F(HttpAssetCatalogueTest, DownloadSizeBeforeDuringAndAfterALabelDownload) {
  auto catalogue = Open(server.BaseUrl());
  ASSERT_EQ(catalogue->state(), AssetCatalogue::State::Ready);
  const std::uint64_t before = catalogue->DownloadSizeOf("PREMIUM");
  EXPECT_GT(before, 0u);

  // One file answers slowly, so the download is seen half-way.
  const std::string slowFile = "files/premium/file_5";
  // The slow answer has the file's true bytes, so it passes the hash check and only its arrival is
  // late.
  std::string slowBody;
  engine::ReadWholeFile(source.folder() / slowFile, slowBody);
  testsupport::TestHttpResponse slow = testsupport::TestHttpResponse::Text(slowBody);
  slow.delay = std::chrono::milliseconds(300);
  server.SetRoute("GET", "/" + slowFile, slow);

  AsyncOperationHandle download = catalogue->DownloadDependenciesAsync("PREMIUM");
  // The remaining size equals that of file_5 exactly when the other six files are in the cache.
  // That is the half-way point, whatever order they came in.
  ASSERT_TRUE(StepUntil(
      world, [&] { return catalogue->DownloadSizeOf("PREMIUM") == source.SizeOf("premium/file_5"); }));
  EXPECT_FALSE(download.IsDone());
  EXPECT_GT(download.PercentComplete(), 0.5f);
  EXPECT_LT(download.PercentComplete(), 1.0f);
  ASSERT_TRUE(Finish(download));
  EXPECT_TRUE(download.Succeeded());
  EXPECT_EQ(catalogue->DownloadSizeOf("PREMIUM"), 0u);

  // A second download has nothing to fetch.
  const std::size_t requests = server.RequestCount();
  AsyncOperationHandle again = catalogue->DownloadDependenciesAsync("PREMIUM");
  ASSERT_TRUE(Finish(again));
  EXPECT_TRUE(again.Succeeded());
  EXPECT_EQ(again.GetDownloadStatus().totalBytes, 0u);
  // The same request count as before: a label that is fully cached does not contact the server at
  // all.
  EXPECT_EQ(server.RequestCount(), requests);
}

TEST_F(HttpAssetCatalogueTest, OrdinaryLoadFetchesOnDemandAndTheManifestCopyServesOffline) {
  {
    // The block destroys this catalogue before the server stops. What it leaves in the cache
    // folder, the manifest's copy and def_b, is all that the offline catalogue has to work with.
    auto catalogue = Open(server.BaseUrl());
    AsyncOperationHandle def = catalogue->LoadAssetAsync("def_b");
    ASSERT_TRUE(Finish(def));
    EXPECT_TRUE(def.Succeeded());
    EXPECT_EQ(server.RequestsTo("/defs/Thing_SO/def_b.json").size(), 1u);
  }
  server.Stop();
  LogCapture log;
  auto offline = Open(server.BaseUrl());
  EXPECT_EQ(offline->state(), AssetCatalogue::State::Ready);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "copia guardada del catalogo"));
  AsyncOperationHandle cached = offline->LoadAssetAsync("def_b");
  // def_c is listed in the saved manifest but was not loaded while the server was up, so it needs
  // a fetch and fails. Being Ready offline does not mean that every key can be loaded.
  AsyncOperationHandle notCached = offline->LoadAssetAsync("def_c");
  ASSERT_TRUE(Finish(cached) && Finish(notCached));
  EXPECT_TRUE(cached.Succeeded());
  EXPECT_EQ(notCached.Status(), AsyncOperationStatus::Failed);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "No se ha podido descargar el asset: def_c"));
}

TEST_F(HttpAssetCatalogueTest, CutOffAndWrongHashDownloadsAreNeverUsedAndAreFetchedAgain) {
  auto catalogue = Open(server.BaseUrl());
  std::string good1;
  std::string good2;
  engine::ReadWholeFile(source.FileOf("premium/file_1"), good1);
  engine::ReadWholeFile(source.FileOf("premium/file_2"), good2);
  server.SetRoute("GET", "/files/premium/file_1", testsupport::TestHttpResponse::Truncated(good1));
  std::string wrong = good2;
  // XOR with a value other than zero is sure to change the byte and keeps the length, so this file
  // arrives whole and only its hash is wrong. file_1 is the other kind of failure, an answer that
  // is cut off.
  wrong[wrong.size() / 2] ^= 0x5a;
  server.SetRoute("GET", "/files/premium/file_2", testsupport::TestHttpResponse::Text(wrong));

  LogCapture log;
  AsyncOperationHandle download = catalogue->DownloadDependenciesAsync("PREMIUM");
  ASSERT_TRUE(Finish(download));
  EXPECT_EQ(download.Status(), AsyncOperationStatus::Failed);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "No se ha podido descargar el asset: premium/file_1"));
  EXPECT_TRUE(log.Contains(LogLevel::Error,
                           "No se ha podido descargar el asset: premium/file_2 (el hash no coincide)"));
  // The label has seven files. Two failures fail the handle, but the other five are still fetched
  // and kept.
  EXPECT_TRUE(
      log.Contains(LogLevel::Error, "No se ha podido descargar la etiqueta: PREMIUM (2 de 7 ficheros)"));
  // Exactly the two bad files are still to be fetched, so neither entered the cache and none of
  // the good ones was thrown away.
  EXPECT_EQ(catalogue->DownloadSizeOf("PREMIUM"), good1.size() + good2.size());
  EXPECT_EQ(CountFiles("tmp"), 0u);
  // The server still sends the wrong bytes, so a plain load tries the fetch again and fails as the
  // label did.
  AsyncOperationHandle unusable = catalogue->LoadAssetAsync("premium/file_2");
  ASSERT_TRUE(Finish(unusable));
  EXPECT_EQ(unusable.Status(), AsyncOperationStatus::Failed);

  // The server is mended: both are fetched again and then used.
  server.SetRoute("GET", "/files/premium/file_1", testsupport::TestHttpResponse::Text(good1));
  server.SetRoute("GET", "/files/premium/file_2", testsupport::TestHttpResponse::Text(good2));
  // The record is emptied so that the count below covers the retry alone: two requests, not seven.
  server.ClearRecords();
  AsyncOperationHandle retry = catalogue->DownloadDependenciesAsync("PREMIUM");
  ASSERT_TRUE(Finish(retry));
  EXPECT_TRUE(retry.Succeeded());
  EXPECT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(catalogue->DownloadSizeOf("PREMIUM"), 0u);
  AsyncOperationHandle usable = catalogue->LoadAssetAsync("premium/file_2");
  ASSERT_TRUE(Finish(usable));
  EXPECT_TRUE(usable.Succeeded());
}

TEST_F(HttpAssetCatalogueTest, DestroyedWhileItsManifestIsOnTheWayNothingReachesIt) {
  // The manifest answers only after the catalogue is gone: the client's shutdown ends the request.
  std::string manifest;
  ASSERT_TRUE(engine::ReadWholeFile(source.folder() / "manifest.json", manifest));
  testsupport::TestHttpResponse slow = testsupport::TestHttpResponse::Json(manifest);
  slow.delay = std::chrono::milliseconds(500);
  server.SetRoute("GET", "/manifest.json", slow);

  LogCapture log;
  {
    AssetCatalogue::Options options;
    options.location = server.BaseUrl();
    options.cacheFolder = dir / "cache";
    auto catalogue = std::make_unique<AssetCatalogue>(world, options);
    // Asked for while the manifest is still on its way, so this load is waiting when the catalogue
    // is destroyed.
    AsyncOperationHandle load = catalogue->LoadAssetAsync("def_a");
    world.Step();
    // Makes sure the request has reached the server before the catalogue goes away. Without this
    // wait it might be destroyed before anything was sent, and the test would show nothing about
    // an answer under way.
    ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(5)));
    EXPECT_EQ(catalogue->state(), AssetCatalogue::State::Opening);
    catalogue.reset();
  }
  // A few frames give anything still queued for the old catalogue the chance to run. Neither the
  // read error nor the fall back to the saved copy may be logged, since the shutdown is not a
  // failed download.
  world.RunFrames(3);
  EXPECT_FALSE(log.Contains(LogLevel::Error, "No se ha podido leer el catalogo"));
  EXPECT_FALSE(log.Contains(LogLevel::Warning, "copia guardada del catalogo"));
  // The world goes on without it, and a new catalogue on the same cache opens normally.
  server.SetRoute("GET", "/manifest.json", testsupport::TestHttpResponse::Json(manifest));
  auto reopened = Open(server.BaseUrl());
  EXPECT_EQ(reopened->state(), AssetCatalogue::State::Ready);
}

// A manifest its owner has already read is taken instead of reading the file again only when it is the
// source's own manifest.json, unchanged since; otherwise the file is read as ever, and a server's manifest
// is always asked for.
TEST_F(HttpAssetCatalogueTest, AManifestAlreadyReadIsTakenOnlyForItsOwnFileUnchanged) {
  namespace fs = std::filesystem;
  // Reads and parses a manifest as its owner would, and notes the path, size and time of the file
  // at that moment. Those three are what the catalogue can later compare with the file on disk.
  const auto readNow = [](const fs::path& file) {
    std::string text;
    std::string error;
    EXPECT_TRUE(engine::ReadWholeFile(file, text));
    auto parsed = engine::AssetManifest::Parse(text, error);
    EXPECT_TRUE(parsed) << error;
    return std::make_shared<const engine::AssetManifestFile>(
        engine::AssetManifestFile{file, fs::file_size(file), fs::last_write_time(file),
                                  std::make_shared<const engine::AssetManifest>(std::move(*parsed))});
  };
  const fs::path own = source.folder() / "manifest.json";
  // A copy of the manifest elsewhere, with the same size and time.
  const fs::path copy = dir / "copy" / "manifest.json";
  fs::create_directories(copy.parent_path());
  fs::copy_file(own, copy);
  // A fresh copy would have its own time. Giving it the original's leaves the path as the only
  // difference, so the first case tests the path alone.
  fs::last_write_time(copy, fs::last_write_time(own));
  struct Case {
    const char* name;
    std::string location;
    fs::path readFrom;
    // Done between the read and the opening.
    std::function<void(const engine::AssetManifestFile& read)> change;
    bool taken;
  };
  // The order of the rows matters. The copy comes first, while it still has the same size and time
  // as the original; a later row adds def_new to the source, and from then on they differ in more
  // than the path. The manifest is read again for each row, so that change does not spoil the rows
  // after it.
  const std::vector<Case> cases = {
      {"a copy of it in another folder", source.folder().string(), copy, nullptr, false},
      {"its own manifest", source.folder().string(), own, nullptr, true},
      {"its own, the folder given as a file:// address", "file://" + source.folder().string(), own, nullptr,
       true},
      {"its own, written again since", source.folder().string(), own,
       [&](const engine::AssetManifestFile&) {
         source.AddDefinition("def_new", "Thing_SO", {"PRELOAD"}, R"({"name": "new"})");
         source.Write();
       },
       false},
      {"its own, the same size but touched since", source.folder().string(), own,
       [&](const engine::AssetManifestFile& read) {
         // The content and size stay as they were and only the time moves, so a newer time is
         // enough to have the file read again.
         fs::last_write_time(own, read.modified + std::chrono::seconds(2));
       },
       false},
      {"a server's catalogue with the same files", server.BaseUrl(), own, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AssetCatalogue::Options options;
    options.location = c.location;
    options.cacheFolder = dir / "cache";
    options.manifestRead = readNow(c.readFrom);
    // Runs after the manifest was read and before the catalogue opens, the gap in which a file may
    // change under its owner. Rows with no change hold an empty function, which must not be
    // called.
    if (c.change) c.change(*options.manifestRead);
    AssetCatalogue catalogue(world, options);
    ASSERT_TRUE(StepUntil(world, [&] { return catalogue.state() != AssetCatalogue::State::Opening; }));
    ASSERT_EQ(catalogue.state(), AssetCatalogue::State::Ready);
    // Compares addresses, not contents: a manifest parsed again would be equal in content but a
    // different object, so this tells whether the given one was really used.
    EXPECT_EQ(catalogue.manifest() == options.manifestRead->manifest.get(), c.taken);
    // What it opened with is what its own manifest says now.
    EXPECT_EQ(catalogue.manifest()->entries().size(), readNow(own)->manifest->entries().size());
  }
}

TEST_F(HttpAssetCatalogueTest, UnreachableServerFailsWithALogLine) {
  std::string url;
  {
    // Started only to obtain an address, then destroyed, so that nothing answers there any more.
    testsupport::TestHttpServer gone;
    url = gone.BaseUrl();
  }
  LogCapture log;
  auto catalogue = Open(url);
  EXPECT_EQ(catalogue->state(), AssetCatalogue::State::Failed);
  AsyncOperationHandle handle = catalogue->LoadAssetAsync("def_a");
  // A label cannot be looked up without a manifest, so the download fails with a message of its
  // own in place of a count of files.
  AsyncOperationHandle download = catalogue->DownloadDependenciesAsync("PRELOAD");
  ASSERT_TRUE(Finish(handle) && Finish(download));
  EXPECT_EQ(handle.Status(), AsyncOperationStatus::Failed);
  EXPECT_EQ(download.Status(), AsyncOperationStatus::Failed);
  EXPECT_TRUE(
      log.Contains(LogLevel::Error, "[AssetCatalogue] ERROR: No se ha podido leer el catalogo de " + url));
  EXPECT_TRUE(log.Contains(LogLevel::Error,
                           "No se ha podido descargar la etiqueta: PRELOAD (catalogo no disponible)"));
}

TEST(AssetSource, LocationsTable) {
  using Kind = engine::AssetSource::Kind;
  struct Case {
    const char* location;
    Kind kind;
  };
  const Case cases[] = {
      {"/data/catalogue", Kind::Folder},
      {"relative/folder", Kind::Folder},
      {"file:///data/catalogue", Kind::Folder},
      {"file://localhost/data", Kind::Folder},
      {"file://relative", Kind::Invalid},
      {"http://127.0.0.1:1/c", Kind::Http},
      {"https://example.invalid/", Kind::Http},
      {"ftp://host/x", Kind::Invalid},
      {"", Kind::Invalid},
  };
  for (const Case& c : cases)
    EXPECT_EQ(engine::AssetSource::FromLocation(c.location).kind, c.kind) << c.location;
  // The missing final slash is added, so that file paths from the manifest can be appended
  // directly.
  EXPECT_EQ(engine::AssetSource::FromLocation("http://h/c").baseUrl, "http://h/c/");
}

// The start check takes a catalogue named by its manifest file, so the catalogue opens from it too.
TEST(AssetSource, AFolderNamedByItsManifestFile) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "cat");
  engine::WriteWholeFileAtomic(dir / "cat" / "manifest.json", "{}");
  // Here manifest.json is itself a folder. The name alone is therefore not enough to cut the last
  // part off the path; it has to be a file, as it is in "cat".
  std::filesystem::create_directories(dir / "odd" / "manifest.json");
  EXPECT_EQ(engine::AssetSource::FromLocation((dir / "cat" / "manifest.json").string()).folder, dir / "cat");
  EXPECT_EQ(engine::AssetSource::FromLocation("file://" + (dir / "cat" / "manifest.json").string()).folder,
            dir / "cat");
  // A folder that only happens to carry the name stays the catalogue's folder.
  EXPECT_EQ(engine::AssetSource::FromLocation((dir / "odd" / "manifest.json").string()).folder,
            dir / "odd" / "manifest.json");
}

}  // namespace
