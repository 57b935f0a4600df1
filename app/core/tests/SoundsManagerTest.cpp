/*
 * Checks that the sounds manager plays one sound at a time through a single audio source. The
 * tests fill its list of sound and clip pairs, call PlaySound, advance virtual time in frames and
 * read the source's clip, position and playing state. The manager is reached through a static
 * instance, so it is reset around each test to keep one world's manager out of the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/SoundsManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace {

using engine::World;
using Tavol_Sounds::SoundsManager;
using Tavol_Sounds::TSound;

constexpr double kDt = 1.0 / 60.0;

// Each call makes a separate clip object, so comparing handles tells two clips apart even when
// their lengths are equal.
engine::AudioClipHandle Clip(const char* name, double length) {
  auto clip = std::make_shared<engine::AudioClip>();
  clip->name = name;
  clip->length = length;
  return clip;
}

class SoundsManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Log::SetConsoleEnabled(false);
    SoundsManager::ResetForTests();
    engine::World::BuildScope scope(world_);
    manager_ = &world_.CreateObject("SoundsManager").AddComponent<SoundsManager>();
    // CLICK is listed twice to show that the first entry wins, and POP has an entry without a
    // clip, which must behave like a sound that is not listed.
    manager_->listAvailableSounds = {{TSound::ACIERTO, acierto_},
                                     {TSound::CLICK, click_},
                                     {TSound::CLICK, other_},
                                     {TSound::POP, nullptr}};
  }
  // TearDown runs before the fixture's members are destroyed, so the static instance is cleared
  // while world_ still exists.
  void TearDown() override { SoundsManager::ResetForTests(); }

  engine::World world_;
  engine::AudioClipHandle acierto_ = Clip("acierto", 2.0);
  engine::AudioClipHandle click_ = Clip("click", 0.2);
  engine::AudioClipHandle other_ = Clip("otro", 0.2);
  SoundsManager* manager_ = nullptr;
};

TEST_F(SoundsManagerTest, PlaysTheFirstEntryAfterItsDelayAndANewSoundCutsTheOldOne) {
  engine::AudioSource* source = manager_->audioSource.get();
  ASSERT_NE(source, nullptr);
  manager_->PlaySound(TSound::CLICK, 0);
  EXPECT_EQ(source->clip, click_);
  EXPECT_TRUE(source->isPlaying());
  // The new clip replaces the old one at once even though its sound is delayed. At 0.4 s the
  // position is still 0; at 0.7 s the 0.5 s delay is over and it has moved.
  manager_->PlaySound(TSound::ACIERTO, 0.5f);
  EXPECT_EQ(source->clip, acierto_);
  world_.RunFor(0.4, kDt);
  EXPECT_DOUBLE_EQ(source->time(), 0.0);  // still in its delay
  world_.RunFor(0.3, kDt);
  EXPECT_GT(source->time(), 0.0);
}

TEST_F(SoundsManagerTest, UnknownOrSilentSoundLeavesThePlayingOneAlone) {
  engine::AudioSource* source = manager_->audioSource.get();
  manager_->PlaySound(TSound::ACIERTO, 0);
  world_.RunFor(0.5, kDt);
  manager_->PlaySound(TSound::INFO_ROBOT_SESSION, 0);  // no entry
  manager_->PlaySound(TSound::POP, 0);                 // an entry without a clip
  EXPECT_EQ(source->clip, acierto_);
  EXPECT_TRUE(source->isPlaying());
  // ACIERTO had played for 0.5 s before the two ignored calls. A position above 0.4 shows that it
  // was not restarted, which the clip and isPlaying alone would not reveal.
  EXPECT_GT(source->time(), 0.4);
  manager_->StopSounds();
  EXPECT_FALSE(source->isPlaying());
}

TEST(SoundsManagerSoundsTest, EverySoundPlaysItsOwnClipWhateverTheMusicSetting) {
  engine::Log::SetConsoleEnabled(false);
  SoundsManager::ResetForTests();
  {
    World world;
    // The stored "soundEnabled" switches the home screen's music only: effects play with it off too.
    world.settings().SetInt("soundEnabled", 0);
    SoundsManager& manager = world.CreateObject("SoundsManager").AddComponent<SoundsManager>();
    std::vector<engine::AudioClipHandle> clips;
    for (TSound sound : Tavol_Sounds::kAllSounds) {
      clips.push_back(Clip(std::string(Tavol_Sounds::SoundKey(sound)).c_str(), 1.0));
      // Both lists grow together, so clips[i] is the clip of kAllSounds[i] in the loop below.
      manager.listAvailableSounds.push_back({sound, clips.back()});
    }
    engine::AudioSource* source = manager.audioSource.get();
    ASSERT_NE(source, nullptr);
    for (std::size_t i = 0; i < Tavol_Sounds::kAllSounds.size(); ++i) {
      const TSound sound = Tavol_Sounds::kAllSounds[i];
      SCOPED_TRACE(Tavol_Sounds::SoundKey(sound));
      manager.PlaySound(sound, 0);
      // Only 0.1 s of each 1 s clip is played, so from the second sound on, every PlaySound has to
      // cut one that is still running.
      world.RunFor(0.1, kDt);
      EXPECT_EQ(source->clip, clips[i]);
      EXPECT_TRUE(source->isPlaying());
    }
    // The catalogue keys: "sounds/" and the sound's name in lower case.
    EXPECT_EQ(Tavol_Sounds::SoundKey(TSound::CLICK_KEYPAD), "sounds/click_keypad");
    EXPECT_EQ(Tavol_Sounds::SoundKey(TSound::INFO_ROBOT_SESSION), "sounds/info_robot_session");
    // Destroying the manager stops its source.
    world.Destroy(manager.gameObject());
    // One more frame is run before the instance is read, so the destroyed manager has had its
    // chance to unregister.
    world.Step(kDt);
    EXPECT_EQ(SoundsManager::Instance(), nullptr);
  }
  // The inner block has ended, so the world is already gone when the static state is cleared for
  // the next test.
  SoundsManager::ResetForTests();
}

}  // namespace
