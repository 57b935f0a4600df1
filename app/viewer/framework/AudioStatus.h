#pragma once

namespace Tavol_Visores {

// Where a narration is: not yet started, playing, or over (also when it was stopped or skipped).
enum class AudioStatus { NOT_PLAYED = 0, PLAYING = 1, PLAYED = 2 };

}  // namespace Tavol_Visores
