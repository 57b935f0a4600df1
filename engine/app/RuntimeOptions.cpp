/*
 * Turns command-line text into a RuntimeOptions in two stages. AddRuntimeOptions registers one
 * callback for each option, and the callbacks write straight into the options object they hold by
 * reference, so that object has to outlive the parsing. A callback judges its own value alone;
 * ValidateRuntimeOptions compares options with each other and therefore has to run once all of
 * them are parsed.
 */
#include "engine/app/RuntimeOptions.h"

#include <charconv>

namespace engine {
namespace {

// Splits at the first x or X and requires both halves to be digits to their end: "800x600" gives
// 800 and 600, while "800x600x2" and "800 x600" fail. The outputs are written only on success, so
// a refused text leaves the defaults in place.
bool ParseSize(const std::string& text, int& width, int& height) {
  const auto x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  int w = 0;
  int h = 0;
  const char* begin = text.data();
  const char* mid = begin + x;
  const char* end = begin + text.size();
  // Only the end pointer is compared. An empty half ("x600") or a number too big for int passes
  // here, but from_chars then leaves w at its initial 0 and the range check below refuses it.
  if (std::from_chars(begin, mid, w).ptr != mid) return false;
  if (std::from_chars(mid + 1, end, h).ptr != end) return false;
  if (w < 64 || h < 64 || w > 16384 || h > 16384) return false;
  width = w;
  height = h;
  return true;
}

// "L,T,R,B": four non-negative whole pixel counts.
bool ParseInsets(const std::string& text, RuntimeOptions& o) {
  int values[4] = {0, 0, 0, 0};
  const char* at = text.data();
  const char* end = at + text.size();
  for (int i = 0; i < 4; ++i) {
    const auto r = std::from_chars(at, end, values[i]);
    // Unlike in ParseSize the error code matters, because 0 is a valid inset: without it the empty
    // count in "0,,0,0" would be read as 0.
    if (r.ec != std::errc() || values[i] < 0 || values[i] > 4096) return false;
    at = r.ptr;
    if (i < 3) {
      if (at == end || *at != ',') return false;
      ++at;
    }
  }
  // The fourth count has to end the text, so "0,44,0,34" passes and "0,44,0,34,5" does not. The
  // options are touched only after this test.
  if (at != end) return false;
  o.safeLeft = static_cast<float>(values[0]);
  o.safeTop = static_cast<float>(values[1]);
  o.safeRight = static_cast<float>(values[2]);
  o.safeBottom = static_cast<float>(values[3]);
  return true;
}

}  // namespace

void AddRuntimeOptions(CommandLine& cli, RuntimeOptions& o) {
  cli.AddOption("size", "WxH", "window (or offscreen frame) size in pixels, default 1280x800",
                [&o](const std::string& v, std::string& why) {
                  if (ParseSize(v, o.width, o.height)) return true;
                  why = "expected WIDTHxHEIGHT, each 64..16384";
                  return false;
                });
  cli.AddOption("safe-area", "L,T,R,B",
                "safe-area insets in pixels as a device with a notch reports them (default none)",
                [&o](const std::string& v, std::string& why) {
                  if (ParseInsets(v, o)) return true;
                  why = "expected four whole pixel counts LEFT,TOP,RIGHT,BOTTOM";
                  return false;
                });
  cli.AddFlag("fullscreen", "fill the screen", [&o] { o.fullscreen = true; });
  cli.AddFlag("headless", "no window: draw offscreen (screenshots still work)", [&o] { o.headless = true; });
  cli.AddOption("time", "real|fast",
                "headless only: wall-clock time (default) or virtual time as fast as possible",
                [&o](const std::string& v, std::string& why) {
                  if (v == "real") {
                    o.time = TimeMode::Real;
                  } else if (v == "fast") {
                    o.time = TimeMode::Fast;
                  } else {
                    why = "expected real or fast";
                    return false;
                  }
                  return true;
                });
  cli.AddOption("script", "FILE", "run an automation script; exit 0 when every command succeeded",
                [&o](const std::string& v, std::string&) {
                  o.script = v;
                  return true;
                });
  cli.AddOption("screenshots", "DIR", "folder for relative screenshot and dump paths of a script",
                [&o](const std::string& v, std::string&) {
                  o.screenshotsFolder = v;
                  return true;
                });
  cli.AddOption("log-file", "FILE", "append every log line to this file as well, after its local time",
                [&o](const std::string& v, std::string&) {
                  o.logFile = v;
                  return true;
                });
  cli.AddFlag("help", "show this help", [&o] { o.help = true; });
}

// Reports the first conflict found and leaves error alone when there is none.
bool ValidateRuntimeOptions(const RuntimeOptions& o, std::string& error) {
  if (o.time == TimeMode::Fast && !o.headless) {
    error = "--time fast needs --headless";
    return false;
  }
  if (o.fullscreen && o.headless) {
    error = "--fullscreen and --headless exclude each other";
    return false;
  }
  return true;
}

}  // namespace engine
