#pragma once

#include <SDL.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/app/RuntimeOptions.h"
#include "engine/app/ScriptRunner.h"
#include "engine/core/Event.h"
#include "engine/render/CanvasScaler.h"
#include "engine/render/SdlHandles.h"
#include "engine/render/WindowRenderer.h"

namespace engine {

class World;
class UiRenderer;
class EventSystem;
class Screen;
class MixerAudioBackend;
class TextRasterizer;

// Runs a world on screen (or offscreen): SDL video and events, the window and its renderer, the Screen,
// EventSystem and sound services, the frame loop in real or virtual time, and an automation script.
class Application : public ScriptHost {
 public:
  Application(World& world, RuntimeOptions options, CanvasScalerSettings scaler = {});
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Opens the window (or the offscreen frame) and the services, starts opening the sound device, and
  // loads the script. False with a message when something essential fails. The sound device opens in
  // the background: the AudioDevice service is there from the start, silent until the device is open
  // (frames check once each), and is removed when there turns out to be none.
  // With the environment variable TAVOL_BENCH_BASELINE=1 (benchmarks measure against it) the device is
  // opened here, before the first frame, and every present with vsync is trusted to have paced its
  // frame, even a minimised window's, as the program used to.
  bool Start(std::string& error);
  // Runs frames until the window closes, a script ends or quit is requested. The exit code is 0 unless
  // a script failed (1) or the program could not run (2).
  int Run();
  // One frame: input events, the world's step, the script, drawing and presenting. A frame that would
  // look exactly like the last one is neither drawn nor presented (the window keeps showing it), nor is
  // a frame of a minimised or hidden window. Run sleeps out the rest of each frame's 1/60 s unless the
  // present itself waited for the display (vsync), so no frame loop ever spins.
  void Frame(double dt);
  // True when the last frame was drawn (false: it matched the one before).
  bool lastFrameDrawn() const { return lastFrameDrawn_; }

  // The canvas scaling a scene asks for: that of the first scene root with a Canvas (its reference
  // resolution, scale mode and match), keeping the aspect limits of `defaults`; `defaults` when no root
  // has one.
  static CanvasScalerSettings ScalerForScene(const World& world, const CanvasScalerSettings& defaults);

  ScriptRunner& script() { return script_; }
  UiRenderer* renderer() { return renderer_.get(); }
  bool quitRequested() const { return quit_; }
  int exitCode() const { return exitCode_; }

  // ScriptHost
  World& world() override { return world_; }
  bool SaveScreenshot(const std::filesystem::path& file, std::string& error) override;
  std::filesystem::path outputFolder() const override { return options_.screenshotsFolder; }
  void RequestQuit() override { quit_ = true; }
  TextRasterizer* textLayout() override;
  bool ResizeWindow(int width, int height, std::string& error) override;

 private:
  struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
  };

  void PollEvents();
  void HandleEvent(const SDL_Event& event);
  void RefreshWindowSize();
  Vector2 MouseToPixels(int x, int y) const;
  SDL_Surface* TargetSurface();
  bool DrawFrame();
  void ApplySceneScaler();
  void StartAudio();
  void PollAudio();
  int FingerPointerId(SDL_FingerID finger);

  World& world_;
  RuntimeOptions options_;
  CanvasScalerSettings scalerSettings_;
  bool sdlStarted_ = false;
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  SurfacePtr offscreen_;
  SdlRendererPtr sdlRenderer_;
  std::unique_ptr<UiRenderer> renderer_;
  Screen* screen_ = nullptr;
  EventSystem* events_ = nullptr;
  MixerAudioBackend* openingAudio_ = nullptr;  // the AudioDevice's backend while it is still opening
  ScriptRunner script_;
  bool scriptActive_ = false;
  bool quit_ = false;
  bool vsync_ = false;
  bool softwareWindow_ = false;  // SDL's software renderer, drawing on the window's surface
  int exitCode_ = 0;
  bool lastFrameDrawn_ = false;
  bool lastPresentWaited_ = false;
  bool benchBaseline_ =
      false;  // TAVOL_BENCH_BASELINE=1  // the last frame's present blocked until the display's refresh
  EventConnection sceneLoaded_;
  std::map<SDL_FingerID, int> fingerIds_;
};

}  // namespace engine
