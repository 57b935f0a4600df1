#pragma once

#include <memory>
#include <utility>

#include "engine/audio/AudioBackend.h"
#include "engine/core/World.h"

namespace engine {

// The world's audio output service: owns the backend that AudioSource components play through. A world
// without it (tests, no device) still runs every AudioSource on virtual time.
//   world.services().Emplace<AudioDevice>(std::make_unique<MyMixerBackend>());
class AudioDevice {
 public:
  explicit AudioDevice(std::unique_ptr<AudioBackend> backend) : backend_(std::move(backend)) {}
  AudioBackend* backend() const { return backend_.get(); }

  static AudioBackend* BackendOf(World& world) {
    AudioDevice* device = world.services().Find<AudioDevice>();
    return device != nullptr ? device->backend() : nullptr;
  }

 private:
  std::unique_ptr<AudioBackend> backend_;
};

}  // namespace engine
