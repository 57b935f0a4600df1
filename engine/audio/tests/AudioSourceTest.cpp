/*
 * Drives AudioSource on a World stepped by hand and checks when clips start and stop. Two tests
 * put a RecordingBackend behind an AudioDevice service, which turns each request into a line
 * stamped with the frame count, so the whole exchange is compared as one list of strings. The
 * other two run with no device and look at isPlaying, time and the captured log. Expected frames
 * assume steps of 1/60 second.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace {

using engine::AudioBackend;
using engine::AudioClip;
using engine::AudioSource;
using engine::World;

// Records what the sources ask of the device, with the frame it was asked in.
class RecordingBackend : public AudioBackend {
 public:
  explicit RecordingBackend(World& world, std::vector<std::string>& log) : world_(world), log_(log) {}
  VoiceId Play(const AudioClip& clip, float volume, bool loop) override {
    // The volume becomes a truncated percentage, so 0.5 reads "v50" and the expected lines hold no
    // floating-point text.
    log_.push_back(Frame() + " play " + clip.name + " v" + std::to_string(static_cast<int>(volume * 100)) +
                   (loop ? " loop" : ""));
    // Ids count up from 1 in play order, which lets a test tell from "stop 2" that the second
    // voice was stopped.
    return ++next_;
  }
  void Stop(VoiceId voice) override { log_.push_back(Frame() + " stop " + std::to_string(voice)); }
  void SetVolume(VoiceId voice, float volume) override {
    log_.push_back(Frame() + " volume " + std::to_string(voice) + " v" +
                   std::to_string(static_cast<int>(volume * 100)));
  }

 private:
  std::string Frame() const { return std::to_string(world_.clock().frameCount()); }
  World& world_;
  std::vector<std::string>& log_;
  VoiceId next_ = 0;
};

// A clip with just a name and a length and no samples, enough for sources that keep time on the
// world's clock.
std::shared_ptr<AudioClip> Clip(std::string name, double length) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->length = length;
  return clip;
}

TEST(AudioSource, WithoutADeviceAClipPlaysForExactlyItsLengthOnVirtualTime) {
  World world;
  auto& source = world.CreateObject("narrator").AddComponent<AudioSource>();
  source.clip = Clip("enunciado", 1.0);
  world.Step();
  source.Play();  // at frame 1, t = 1/60
  EXPECT_TRUE(source.isPlaying());
  // Reaches frame 60, 59/60 of a second after the start, so the one-second clip has a single frame
  // left.
  world.RunFrames(59);
  EXPECT_TRUE(source.isPlaying());
  EXPECT_NEAR(source.time(), 59.0 / 60, 1e-9);
  world.Step();  // frame 61: one second after the start
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(source.time(), 0);
}

TEST(AudioSource, DrivesTheDeviceAndCutsOffOnReplayStopOrDeactivation) {
  // Declared before the world so that it is destroyed after it: the backend inside the world's
  // services writes to it by reference.
  std::vector<std::string> log;
  World world;
  world.services().Emplace<engine::AudioDevice>(std::make_unique<RecordingBackend>(world, log));
  engine::GameObject& object = world.CreateObject("sounds");
  auto& source = object.AddComponent<AudioSource>();
  source.SetVolume(0.5f);
  source.clip = Clip("click", 2.0);
  source.Play();
  source.PlayOneShot(Clip("pop", 0.5));  // cuts off the click
  world.RunFrames(30);                   // the pop ends at frame 30 and its voice is released
  EXPECT_FALSE(source.isPlaying());
  source.loop = true;
  source.PlayDelayed(0.25f);
  EXPECT_TRUE(source.isPlaying());  // waiting for its delay counts as playing
  world.RunFrames(15);              // the delay ends at frame 45
  // Ten seconds, five times the clip's length, with no further play or stop in the log: the loop
  // stays on one voice, the third.
  world.RunFrames(600);
  EXPECT_TRUE(source.isPlaying());  // looping
  // Deactivation stops the voice inside this call, without waiting for a step, hence "645 stop 3"
  // (30 + 15 + 600 frames).
  object.SetActive(false);
  EXPECT_FALSE(source.isPlaying());
  EXPECT_EQ(log, (std::vector<std::string>{"0 play click v50", "0 stop 1", "0 play pop v50", "30 stop 2",
                                           "45 play click v50 loop", "645 stop 3"}));
}

TEST(AudioSource, DestroyingTheSourceStopsItsVoice) {
  std::vector<std::string> log;
  World world;
  world.services().Emplace<engine::AudioDevice>(std::make_unique<RecordingBackend>(world, log));
  engine::GameObject& object = world.CreateObject("fanfare");
  auto& source = object.AddComponent<AudioSource>();
  source.clip = Clip("premio", 3.0);
  source.playOnAwake = true;
  source.SetEnabled(false);
  source.SetEnabled(true);  // enabling plays it (the clip was not set yet when it was added)
  world.Step();
  // Called at frame 1, but the voice stops during the next step, once the clock has moved on, so
  // the log says frame 2.
  world.Destroy(object);
  world.Step();
  EXPECT_EQ(log, (std::vector<std::string>{"0 play premio v100", "2 stop 1"}));
}

TEST(AudioSource, PlayOnAnInactiveSourceIsRefusedWithAWarning) {
  World world;
  engine::GameObject& object = world.CreateObject("muted");
  auto& source = object.AddComponent<AudioSource>();
  source.clip = Clip("x", 1);
  object.SetActive(false);
  engine::LogCapture capture;
  source.Play();
  EXPECT_FALSE(source.isPlaying());
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Warning,
                               "No se puede reproducir un AudioSource desactivado: muted"));
  // The object is activated again below, so the missing clip is what keeps Play from starting.
  source.clip.reset();
  object.SetActive(true);
  source.Play();  // no clip: nothing, quietly
  EXPECT_FALSE(source.isPlaying());
}

}  // namespace
