// The mixer opened in the background: clips loaded while the device opens play once it is open, and
// without a device everything keeps time on the world's clock. SDL's "disk" driver stands in for a sound
// card (it writes the mix to a file), "dummy" for a machine without one. SDL_mixer itself is opened only
// when a device is to be opened (never for the dummy driver); when it cannot be loaded the game goes on in
// silence.

#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "engine/audio/AudioClipLoader.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/MixerAudioBackend.h"
#include "engine/audio/MixerLibrary.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/support/TempDir.h"

namespace {

using engine::AudioBackend;
using engine::AudioClipHandle;
using engine::AudioDevice;
using engine::AudioSource;
using engine::MixerAudioBackend;
using engine::MixerLibrary;
using engine::World;

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

void PutU16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFFu));
  out.push_back(static_cast<char>(v >> 8));
}

// A mono 16-bit PCM WAV of `seconds` of a square wave at 22050 Hz.
std::string SquareWav(double seconds) {
  constexpr std::uint32_t kRate = 22050;
  const auto frames = static_cast<std::uint32_t>(seconds * kRate);
  std::string wav = "RIFF";
  PutU32(wav, 36 + frames * 2);
  wav += "WAVEfmt ";
  PutU32(wav, 16);
  PutU16(wav, 1);  // PCM
  PutU16(wav, 1);  // mono
  PutU32(wav, kRate);
  PutU32(wav, kRate * 2);
  PutU16(wav, 2);
  PutU16(wav, 16);
  wav += "data";
  PutU32(wav, frames * 2);
  for (std::uint32_t i = 0; i < frames; ++i) PutU16(wav, (i / 50) % 2 == 0 ? 0x2000 : 0xE000);
  return wav;
}

// The disk driver as the sound card, writing into a temporary folder.
class DiskAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", mixFile().c_str(), 1);
  }
  void TearDown() override { unsetenv("TAVOL_MIXER_LIBRARY"); }
  std::filesystem::path mixFile() const { return dir_ / "mix.raw"; }
  testsupport::TempDir dir_;
};

TEST_F(DiskAudio, ClipsLoadedWhileTheDeviceOpensPlayOnceItIsOpen) {
  World world;
  auto& mixer = world.services().Emplace<AudioDevice>(std::make_unique<MixerAudioBackend>());
  auto* backend = dynamic_cast<MixerAudioBackend*>(mixer.backend());
  ASSERT_NE(backend, nullptr);
  backend->BeginOpen();
  ASSERT_TRUE(backend->opening());
  EXPECT_FALSE(backend->ready());

  // Loaded before the main thread has taken the device over: no samples yet, but the length is known.
  const AudioClipHandle early = engine::LoadAudioClipFromMemory(world, SquareWav(0.5), "early");
  ASSERT_TRUE(early);
  EXPECT_NEAR(early->length, 0.5, 1e-3);
  EXPECT_FALSE(early->backendData);
  auto& source = world.CreateObject("sounds").AddComponent<AudioSource>();
  source.clip = early;
  source.Play();  // asked for while opening: keeps time, silent
  EXPECT_TRUE(source.isPlaying());

  ASSERT_EQ(backend->FinishOpen(), MixerAudioBackend::OpenState::Open);
  EXPECT_TRUE(backend->ready());
  EXPECT_TRUE(early->backendData) << "decoded when the device opened";
  const AudioClipHandle late = engine::LoadAudioClipFromMemory(world, SquareWav(0.25), "late");
  EXPECT_TRUE(late->backendData) << "decoded at once on an open device";

  const MixerAudioBackend::VoiceId voice = backend->Play(*early, 1, false);
  EXPECT_NE(voice, AudioBackend::kNoVoice);
  EXPECT_TRUE(backend->IsPlaying(voice));
  backend->Stop(voice);
}

TEST_F(DiskAudio, ALoopAskedForWhileOpeningStartsOnceTheDeviceIsReady) {
  World world;
  auto& device = world.services().Emplace<AudioDevice>(std::make_unique<MixerAudioBackend>());
  auto* backend = dynamic_cast<MixerAudioBackend*>(device.backend());
  backend->BeginOpen();
  auto& music = world.CreateObject("music").AddComponent<AudioSource>();
  music.clip = engine::LoadAudioClipFromMemory(world, SquareWav(0.5), "musica");
  music.loop = true;
  music.Play();
  world.Step();  // still opening as far as the main thread knows
  ASSERT_EQ(backend->FinishOpen(), MixerAudioBackend::OpenState::Open);
  world.Step();  // the source sees the device ready and starts its loop
  EXPECT_TRUE(music.isPlaying());
  bool anyPlaying = false;
  for (MixerAudioBackend::VoiceId voice = 1; voice <= 4; ++voice) anyPlaying |= backend->IsPlaying(voice);
  EXPECT_TRUE(anyPlaying) << "the loop sounds on a mixer channel";
  world.Destroy(music.gameObject());
  world.Step();
  for (MixerAudioBackend::VoiceId voice = 1; voice <= 4; ++voice) EXPECT_FALSE(backend->IsPlaying(voice));
}

TEST(MixerWithoutDevice, OpeningInTheBackgroundFailsCleanlyAndClipsKeepTheirLength) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  engine::LogCapture capture;
  World world;
  auto& device = world.services().Emplace<AudioDevice>(std::make_unique<MixerAudioBackend>());
  auto* backend = dynamic_cast<MixerAudioBackend*>(device.backend());
  backend->BeginOpen();
  const AudioClipHandle clip = engine::LoadAudioClipFromMemory(world, SquareWav(1.0), "enunciado");
  EXPECT_EQ(backend->FinishOpen(), MixerAudioBackend::OpenState::Failed);
  EXPECT_TRUE(backend->ready()) << "nothing left to wait for";
  EXPECT_FALSE(clip->backendData);
  EXPECT_EQ(backend->Play(*clip, 1, false), AudioBackend::kNoVoice);
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Info, "Sin dispositivo de sonido: el sonido se simula"));

  // The program then drops the device; the clip still plays for exactly its length on virtual time.
  world.services().Remove<AudioDevice>();
  auto& source = world.CreateObject("narrator").AddComponent<AudioSource>();
  source.clip = clip;
  source.Play();
  world.RunFrames(59);
  EXPECT_TRUE(source.isPlaying());
  world.Step();
  EXPECT_FALSE(source.isPlaying());
}

TEST(MixerWithoutDevice, DestroyedWhileOpeningWaitsForTheWorker) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto backend = std::make_unique<MixerAudioBackend>();
  backend->BeginOpen();
  backend.reset();  // joins the worker; nothing leaks or runs on
  SUCCEED();
}

// A mixer library that cannot be used, named through TAVOL_MIXER_LIBRARY.
struct UnusableMixer {
  const char* name;
  const char* library;
  const char* reason;  // part of the log line
};

void PrintTo(const UnusableMixer& mixer, std::ostream* out) { *out << mixer.library; }

std::string UnusableMixerName(const ::testing::TestParamInfo<UnusableMixer>& param) {
  return param.param.name;
}

class DiskAudioWithUnusableMixer : public DiskAudio, public ::testing::WithParamInterface<UnusableMixer> {};

TEST_P(DiskAudioWithUnusableMixer, TheDeviceFailsWithTheReasonAndClipsKeepTime) {
  setenv("TAVOL_MIXER_LIBRARY", GetParam().library, 1);
  engine::LogCapture capture;
  World world;
  auto& device = world.services().Emplace<AudioDevice>(std::make_unique<MixerAudioBackend>());
  auto* backend = dynamic_cast<MixerAudioBackend*>(device.backend());
  backend->BeginOpen();
  const AudioClipHandle clip = engine::LoadAudioClipFromMemory(world, SquareWav(0.5), "enunciado");
  ASSERT_TRUE(clip);
  EXPECT_EQ(backend->FinishOpen(), MixerAudioBackend::OpenState::Failed);
  EXPECT_TRUE(backend->ready());
  EXPECT_FALSE(clip->backendData);
  EXPECT_EQ(backend->Play(*clip, 1, false), AudioBackend::kNoVoice);
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning,
                               "No se ha podido cargar SDL_mixer, el juego sigue sin sonido"));
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning, GetParam().reason));
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "SDL's audio is shut again";
  EXPECT_FALSE(std::filesystem::exists(mixFile())) << "no device was opened";

  // Opening on the calling thread fails the same way, every time it is asked.
  MixerAudioBackend blocking;
  EXPECT_FALSE(blocking.Open());
  EXPECT_FALSE(blocking.Open());
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);

  world.services().Remove<AudioDevice>();
  auto& source = world.CreateObject("narrator").AddComponent<AudioSource>();
  source.clip = clip;
  source.Play();
  world.RunFrames(29);
  EXPECT_TRUE(source.isPlaying());
  world.Step();
  EXPECT_FALSE(source.isPlaying());
}

INSTANTIATE_TEST_SUITE_P(Libraries, DiskAudioWithUnusableMixer,
                         ::testing::Values(UnusableMixer{"Missing", "libtavol-no-such-mixer.so.0",
                                                         "Could not load libtavol-no-such-mixer.so.0"},
                                           UnusableMixer{"WithoutTheMixerFunctions", "libSDL2_ttf-2.0.so.0",
                                                         "libSDL2_ttf-2.0.so.0 lacks Mix_Init"}),
                         UnusableMixerName);

bool MixerLoaded() {
  void* handle = ::dlopen(MixerLibrary::kDefaultName, RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) ::dlclose(handle);
  return handle != nullptr;
}

// In a process of its own: false, with the step on stderr, when SDL_mixer is loaded too early.
bool MixerLoadedOnlyToOpenADevice(const std::filesystem::path& mixFile) {
  if (MixerLoaded()) {
    std::fprintf(stderr, "loaded at start\n");
    return false;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  {
    MixerAudioBackend noDevice;
    noDevice.BeginOpen();
    noDevice.FinishOpen();
  }
  if (MixerLoaded()) {
    std::fprintf(stderr, "loaded without a device\n");
    return false;
  }
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", mixFile.c_str(), 1);
  MixerAudioBackend device;
  if (!device.Open() || !MixerLoaded()) {
    std::fprintf(stderr, "not loaded with the device open\n");
    return false;
  }
  return true;
}

TEST(MixerLibraryLoading, NeverAtStartNorForTheDummyDriver) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no earlier test has loaded it
  testsupport::TempDir dir;
  EXPECT_EXIT(std::exit(MixerLoadedOnlyToOpenADevice(dir / "mix.raw") ? 0 : 1), ::testing::ExitedWithCode(0),
              "");
}

}  // namespace
