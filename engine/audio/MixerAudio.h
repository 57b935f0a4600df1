#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct Mix_Chunk;

namespace engine {

// Sound through SDL_mixer: decoded clips (WAV, OGG) played on a pool of channels, several at once.
// When there is no real audio device (SDL's dummy driver, or the device fails to open) it reports itself
// unavailable, and audio sources keep time with the virtual player instead, so timings stay the same.
// One per world, in World::services().
class MixerAudio {
 public:
  static constexpr int kChannels = 16;

  // A decoded clip, shareable between sources. Freed when the last holder lets go; a clip that is still
  // playing is kept by the mixer until its channel is reused or stopped.
  class Sound {
   public:
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;
    double lengthSeconds() const { return length_; }

   private:
    friend class MixerAudio;
    Sound() = default;
    Mix_Chunk* chunk_ = nullptr;
    double length_ = 0;
  };

  // A play of a sound on a channel; stale once the channel is reused.
  struct Voice {
    int channel = -1;
    std::uint64_t serial = 0;
    bool valid() const { return channel >= 0; }
  };

  MixerAudio() = default;
  ~MixerAudio();
  MixerAudio(const MixerAudio&) = delete;
  MixerAudio& operator=(const MixerAudio&) = delete;

  // Opens the device; false (and unavailable, with a log line) when there is none.
  bool Open();
  void Close();
  bool available() const { return open_; }

  // Decodes encoded bytes (WAV, OGG); null with a log line on failure or when unavailable.
  std::shared_ptr<Sound> Decode(std::string_view bytes, const std::string& name);
  std::shared_ptr<Sound> DecodeFile(const std::string& path);

  Voice Play(const std::shared_ptr<Sound>& sound, float volume = 1, bool loop = false);
  void Stop(const Voice& voice);
  void StopAll();
  bool IsPlaying(const Voice& voice) const;
  void SetVolume(const Voice& voice, float volume);

 private:
  bool open_ = false;
  bool startedAudioSubsystem_ = false;
  std::uint64_t nextSerial_ = 0;
  struct ChannelState {
    std::uint64_t serial = 0;
    std::shared_ptr<Sound> sound;  // kept alive while its channel may play it
  };
  std::vector<ChannelState> channels_;
};

}  // namespace engine
