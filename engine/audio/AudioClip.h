#pragma once

#include <memory>
#include <string>

namespace engine {

// A sound ready to play. The length (seconds) is known from the decoded file, so timings that depend on a
// clip (narrations) run the same with or without an audio device. `backendData` is whatever the audio
// backend decoded it into (e.g. a mixer chunk); null when there is no device.
struct AudioClip {
  std::string name;
  double length = 0;
  std::shared_ptr<void> backendData;
};

using AudioClipHandle = std::shared_ptr<const AudioClip>;

}  // namespace engine
