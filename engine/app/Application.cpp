#include "engine/app/Application.h"

#include <SDL_image.h>

#include <chrono>
#include <iostream>
#include <string_view>
#include <thread>

#include "engine/audio/AudioDevice.h"
#include "engine/audio/MixerAudioBackend.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/EventSystem.h"
#include "engine/render/Screen.h"
#include "engine/render/UiRenderer.h"
#include "engine/widgets/Canvas.h"
#include "engine/widgets/Text.h"
#include "engine/widgets/TextMeasure.h"

namespace engine {
namespace {

constexpr double kMaxFrameTime = 0.1;  // a stalled frame (debugger, window drag) must not jump timers
// A present blocked at least this long waited for the display's refresh.
constexpr auto kPresentWaitedAtLeast = std::chrono::microseconds(1500);

}  // namespace

int Application::FingerPointerId(SDL_FingerID finger) {
  // Fingers get small stable ids for as long as they are down.
  std::map<SDL_FingerID, int>& ids = fingerIds_;
  const auto it = ids.find(finger);
  if (it != ids.end()) return it->second;
  int next = 0;
  for (bool used = true; used; ++next) {
    used = false;
    for (const auto& [f, id] : ids) used = used || id == next;
    if (!used) break;
  }
  ids[finger] = next;
  if (ids.size() > 32) ids.clear();
  return next;
}

Application::Application(World& world, RuntimeOptions options, CanvasScalerSettings scaler)
    : world_(world), options_(std::move(options)), scalerSettings_(scaler), script_(*this) {}

Application::~Application() {
  openingAudio_ = nullptr;
  world_.services().Remove<EventSystem>();
  world_.services().Remove<AudioDevice>();
  world_.services().Remove<Screen>();
  world_.services().Remove<TextMeasure>();
  renderer_.reset();
  sdlRenderer_.reset();
  window_.reset();
  offscreen_.reset();
  if (sdlStarted_) SDL_Quit();
}

bool Application::Start(std::string& error) {
  if (!ValidateRuntimeOptions(options_, error)) return false;
  if (!options_.logFile.empty() && !Log::SetLogFile(options_.logFile)) {
    error = "cannot open the log file " + options_.logFile.string();
    return false;
  }
  const char* baseline = SDL_getenv("TAVOL_BENCH_BASELINE");
  benchBaseline_ = baseline != nullptr && std::string_view(baseline) == "1";
  // Touches are handled as touches; SDL's mouse copies of them would press twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
  const Uint32 systems = SDL_INIT_EVENTS | SDL_INIT_TIMER | (options_.headless ? 0u : SDL_INIT_VIDEO);
  if (SDL_Init(systems) != 0) {
    error = std::string("cannot start SDL: ") + SDL_GetError();
    return false;
  }
  sdlStarted_ = true;

  if (options_.headless) {
    offscreen_.reset(
        SDL_CreateRGBSurfaceWithFormat(0, options_.width, options_.height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (offscreen_) sdlRenderer_.reset(SDL_CreateSoftwareRenderer(offscreen_.get()));
  } else {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_.reset(SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   options_.width, options_.height, flags));
    if (!window_) {
      error = std::string("cannot open the window: ") + SDL_GetError();
      return false;
    }
    WindowRenderer chosen = CreateWindowRenderer(window_.get());
    sdlRenderer_ = std::move(chosen.renderer);
    if (sdlRenderer_) Log::Info("[Render] Renderer: " + chosen.why);
  }
  if (!sdlRenderer_) {
    error = std::string("cannot create the renderer: ") + SDL_GetError();
    return false;
  }
  SDL_SetRenderDrawBlendMode(sdlRenderer_.get(), SDL_BLENDMODE_BLEND);
  SDL_RendererInfo info{};
  if (window_ && SDL_GetRendererInfo(sdlRenderer_.get(), &info) == 0) {
    vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    softwareWindow_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  }
  renderer_ = std::make_unique<UiRenderer>(sdlRenderer_.get());
  world_.services().Emplace<TextMeasure>().caretX = [this](const Text& text, std::string_view shown,
                                                           std::size_t characters) {
    const float ppu = screen_ != nullptr ? screen_->scaleFactor() : 1.0f;
    return renderer_ ? CaretOffset(renderer_->text(), text, shown, characters, ppu) : 0.0f;
  };

  screen_ = &world_.services().Emplace<Screen>(scalerSettings_);
  screen_->SetSafeAreaInsets({options_.safeLeft, options_.safeTop, options_.safeRight, options_.safeBottom});
  RefreshWindowSize();
  // Each scene brings its own canvas scaling; the first one may already be built.
  ApplySceneScaler();
  sceneLoaded_ = world_.sceneLoaded.Connect([this](const std::string&) { ApplySceneScaler(); });
  events_ = &world_.services().Emplace<EventSystem>(world_);
  if (!options_.headless) {
    events_->onTextInputWanted = [](bool wanted) {
      if (wanted) {
        SDL_StartTextInput();
      } else {
        SDL_StopTextInput();
      }
    };
    SDL_StopTextInput();
  }
  StartAudio();

  if (!options_.script.empty()) {
    std::string why;
    if (!script_.LoadFile(options_.script, why)) {
      error = "script " + options_.script.string() + ": " + why;
      return false;
    }
    scriptActive_ = true;
  }
  return true;
}

void Application::StartAudio() {
  auto mixer = std::make_unique<MixerAudioBackend>();
  const char* blocking = SDL_getenv("TAVOL_BLOCKING_AUDIO_OPEN");
  if ((blocking != nullptr && std::string_view(blocking) == "1") ||
      MixerAudioBackend::DummyDriverRequested()) {
    // No device wanted (answered at once), or the old way kept for measuring against: the first frame
    // waits for the device.
    if (mixer->Open()) world_.services().Emplace<AudioDevice>(std::move(mixer));
    return;
  }
  // Opening a device (or finding there is none) takes a while; frames run meanwhile, silent, and
  // PollAudio installs the device once it is open.
  mixer->BeginOpen();
  openingAudio_ = mixer.get();
  world_.services().Emplace<AudioDevice>(std::move(mixer));
}

void Application::PollAudio() {
  if (openingAudio_ == nullptr) return;
  switch (openingAudio_->PollOpen()) {
    case MixerAudioBackend::OpenState::Opening:
      return;
    case MixerAudioBackend::OpenState::Open:
      openingAudio_ = nullptr;
      return;
    default:
      // No device: sound is simulated on the world's clock alone, as without an AudioDevice.
      openingAudio_ = nullptr;
      world_.services().Remove<AudioDevice>();
      return;
  }
}

CanvasScalerSettings Application::ScalerForScene(const World& world, const CanvasScalerSettings& defaults) {
  for (const auto& root : world.sceneRoots()) {
    if (const Canvas* canvas = root->GetComponent<Canvas>()) {
      CanvasScalerSettings settings = canvas->ScalerSettings();
      settings.minAspect = defaults.minAspect;
      settings.maxAspect = defaults.maxAspect;
      settings.fillBeyondAspect = defaults.fillBeyondAspect;
      return settings;
    }
  }
  return defaults;
}

void Application::ApplySceneScaler() {
  if (screen_ != nullptr) screen_->SetScaler(ScalerForScene(world_, scalerSettings_));
}

void Application::RefreshWindowSize() {
  int w = options_.width;
  int h = options_.height;
  if (sdlRenderer_) SDL_GetRendererOutputSize(sdlRenderer_.get(), &w, &h);
  if (screen_ != nullptr) screen_->SetWindowSize({static_cast<float>(w), static_cast<float>(h)});
}

Vector2 Application::MouseToPixels(int x, int y) const {
  // Window coordinates differ from renderer pixels on high-density screens.
  if (!window_ || !sdlRenderer_) return {static_cast<float>(x), static_cast<float>(y)};
  int ww = 1, wh = 1, pw = 1, ph = 1;
  SDL_GetWindowSize(window_.get(), &ww, &wh);
  SDL_GetRendererOutputSize(sdlRenderer_.get(), &pw, &ph);
  return {static_cast<float>(x) * static_cast<float>(pw) / static_cast<float>(std::max(1, ww)),
          static_cast<float>(y) * static_cast<float>(ph) / static_cast<float>(std::max(1, wh))};
}

void Application::HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      quit_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
        RefreshWindowSize();
      }
      // Uncovered or restored: the system may have lost what the window showed.
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_RESTORED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        renderer_->Invalidate();
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      renderer_->Invalidate();
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
        events_->QueuePointerDown(EventSystem::kMousePointerId, MouseToPixels(e.button.x, e.button.y));
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT) {
        events_->QueuePointerUp(EventSystem::kMousePointerId, MouseToPixels(e.button.x, e.button.y));
      }
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID) {
        events_->QueuePointerMove(EventSystem::kMousePointerId, MouseToPixels(e.motion.x, e.motion.y));
      }
      break;
    case SDL_MOUSEWHEEL:
      if (e.wheel.which != SDL_TOUCH_MOUSEID) {
        const float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        events_->QueueScroll(MouseToPixels(e.wheel.mouseX, e.wheel.mouseY),
                             Vector2{e.wheel.preciseX * flip, e.wheel.preciseY * flip});
      }
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      const Vector2 size = screen_->windowSize();
      const Vector2 pixel{e.tfinger.x * size.x, e.tfinger.y * size.y};
      const int id = FingerPointerId(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN) events_->QueuePointerDown(id, pixel);
      if (e.type == SDL_FINGERMOTION) events_->QueuePointerMove(id, pixel);
      if (e.type == SDL_FINGERUP) {
        events_->QueuePointerUp(id, pixel);
        fingerIds_.erase(e.tfinger.fingerId);
      }
      break;
    }
    case SDL_TEXTINPUT:
      events_->QueueTextInput(e.text.text);
      break;
    case SDL_TEXTEDITING:
      events_->QueueComposition(e.edit.text);
      break;
    case SDL_KEYDOWN:
      events_->QueueKey(e.key.keysym.sym);
      break;
    default:
      break;
  }
}

void Application::PollEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) HandleEvent(event);
}

SDL_Surface* Application::TargetSurface() {
  // SDL's software renderer draws on the offscreen frame, or on the window's surface (which a resize
  // replaces, so it is asked for each time); other renderers have no surface of ours.
  if (offscreen_) return offscreen_.get();
  if (window_ && softwareWindow_) return SDL_GetWindowSurface(window_.get());
  return nullptr;
}

bool Application::DrawFrame() {
  renderer_->SetTargetSurface(TargetSurface());
  const bool drawn = renderer_->DrawIfChanged(world_, screen_->layout());
  renderer_->SetTargetSurface(nullptr);
  return drawn;
}

void Application::Frame(double dt) {
  PollAudio();
  PollEvents();
  world_.Step(dt);
  if (scriptActive_) {
    script_.Tick();
    if (script_.failed()) {
      const std::string message = "Script failed: " + script_.failureMessage();
      Log::Error("[Script] ERROR: " + script_.failureMessage());
      std::cerr << message << std::endl;
      exitCode_ = 1;
      quit_ = true;
    } else if (script_.finished()) {
      Log::Info("[Script] OK: " + std::to_string(script_.commandsRun()) + " commands");
      quit_ = true;
    }
  }
  if (quit_) return;
  lastPresentWaited_ = false;
  // A minimised or hidden window shows nothing: the world runs on, nothing is drawn, and restoring it
  // draws afresh (the window events invalidate the frame).
  if (!benchBaseline_ && window_ &&
      (SDL_GetWindowFlags(window_.get()) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) {
    lastFrameDrawn_ = false;
    return;
  }
  // Headless, the offscreen frame simply keeps the last picture; a window keeps showing the last one
  // presented, so an unchanged frame is not presented either (a presented back buffer is undefined).
  lastFrameDrawn_ = DrawFrame();
  if (window_ && lastFrameDrawn_) {
    using WallClock = std::chrono::steady_clock;
    const auto before = WallClock::now();
    SDL_RenderPresent(sdlRenderer_.get());
    // A present that returned at once did not wait for the display (no vsync after all, an offscreen
    // or covered window, a driver that ignores it): the run loop must pace that frame itself.
    lastPresentWaited_ = vsync_ && (benchBaseline_ || WallClock::now() - before >= kPresentWaitedAtLeast);
  }
}

int Application::Run() {
  using WallClock = std::chrono::steady_clock;
  auto last = WallClock::now();
  const bool fast = options_.headless && options_.time == TimeMode::Fast;
  const auto frameBudget = std::chrono::duration<double>(kDefaultFrameTime);
  while (!quit_) {
    const auto frameStart = WallClock::now();
    double dt = kDefaultFrameTime;
    if (!fast) dt = std::min(kMaxFrameTime, std::chrono::duration<double>(frameStart - last).count());
    if (dt <= 0) dt = 1e-4;
    last = frameStart;
    Frame(dt);
    // A present that waited for the display paced the frame; any other frame sleeps until its time.
    if (!fast && !lastPresentWaited_) {
      const auto spent = WallClock::now() - frameStart;
      if (spent < frameBudget) std::this_thread::sleep_for(frameBudget - spent);
    }
  }
  if (scriptActive_ && !script_.finished() && exitCode_ == 0) {
    std::cerr << "Script stopped before its end (window closed)" << std::endl;
    exitCode_ = 1;
  }
  return exitCode_;
}

TextRasterizer* Application::textLayout() { return renderer_ ? &renderer_->text() : nullptr; }

bool Application::ResizeWindow(int width, int height, std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "the size must be positive";
    return false;
  }
  if (window_) {
    // The window system answers with a size-changed event, which brings the screen up to date.
    SDL_SetWindowFullscreen(window_.get(), 0);
    SDL_SetWindowSize(window_.get(), width, height);
    return true;
  }
  // Offscreen: a new frame of that size and a renderer for it (textures belong to their renderer).
  SurfacePtr frame(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!frame) {
    error = std::string("cannot make the frame: ") + SDL_GetError();
    return false;
  }
  SdlRendererPtr renderer(SDL_CreateSoftwareRenderer(frame.get()));
  if (!renderer) {
    error = std::string("cannot create the renderer: ") + SDL_GetError();
    return false;
  }
  SDL_SetRenderDrawBlendMode(renderer.get(), SDL_BLENDMODE_BLEND);
  renderer_.reset();
  sdlRenderer_ = std::move(renderer);
  offscreen_ = std::move(frame);
  renderer_ = std::make_unique<UiRenderer>(sdlRenderer_.get());
  options_.width = width;
  options_.height = height;
  RefreshWindowSize();
  return true;
}

bool Application::SaveScreenshot(const std::filesystem::path& file, std::string& error) {
  // Always the current state: the offscreen frame is brought up to date if anything changed. A window's
  // back buffer is undefined after presenting, so it is drawn afresh, and the next frame draws and
  // presents again (what was drawn here is not on screen).
  if (window_) {
    renderer_->SetTargetSurface(TargetSurface());
    renderer_->Draw(world_, screen_->layout());
    renderer_->SetTargetSurface(nullptr);
    renderer_->Invalidate();
  } else {
    DrawFrame();
  }
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(sdlRenderer_.get(), &w, &h);
  SurfacePtr shot(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
  if (!shot || SDL_RenderReadPixels(sdlRenderer_.get(), nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels,
                                    shot->pitch) != 0) {
    error = std::string("cannot read the frame: ") + SDL_GetError();
    return false;
  }
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  if (IMG_SavePNG(shot.get(), file.string().c_str()) != 0) {
    error = "cannot write " + file.string() + ": " + IMG_GetError();
    return false;
  }
  return true;
}

}  // namespace engine
