#include "runtime/ui/sdl/sdl_window.h"

#include <SDL2/SDL.h>
#include <cairo.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "runtime/base/build_pace.h"
#include "runtime/ui/atk/atspi_bridge.h"
#include "runtime/ui/core/frame_runner.h"
#include "runtime/ui/desktop/desktop_settings.h"
#include "runtime/ui/drivers/launch.h"
#include "runtime/ui/drivers/palette_performer.h"
#include "runtime/ui/sdl/renderer_choice.h"
#include "runtime/ui/sdl/sdl_clipboard.h"
#include "runtime/ui/sdl/sdl_input.h"
#include "runtime/ui/sdl/session_bus.h"

namespace orvo {

namespace {

constexpr std::chrono::seconds kSaveBound{10 * kBuildSlowdown};
constexpr int kExitSaveTimeout = 3;

// Set once SIGTERM or SIGINT came. The quit event pushed with it is lost
// when the signal comes before SDL's event queue exists (while the window
// opens), so the loop also reads this on every turn.
std::atomic<bool> g_quit_requested{false};

// SIGTERM and SIGINT are blocked in every thread (workers inherit the mask
// from the main thread) and taken by one thread that turns each into a quit
// event: SDL_PushEvent wakes the loop's SDL_WaitEvent from any thread.
void start_signal_thread() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    pthread_setname_np(pthread_self(), "orvo-signals");
    while (true) {
      int signal_number = 0;
      if (sigwait(&set, &signal_number) != 0) continue;
      g_quit_requested.store(true);
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
    }
  }).detach();
}

// Frame times on standard error when ORVO_FRAME_LOG is set, in wall-clock
// milliseconds (to compare with the moment the process was started): the
// start-up steps, each frame's end, duration and whether it painted, and
// when its picture was presented.
class FrameLog {
 public:
  FrameLog() : on_(std::getenv("ORVO_FRAME_LOG") != nullptr) {}
  void frame(FrameClock::time_point start, bool painted) {
    if (!on_) return;
    auto end = FrameClock::now();
    auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    std::fprintf(stderr, "frame at %.3f ms: %.3f ms%s\n", wall.count() / 1000.0,
                 std::chrono::duration<double, std::milli>(end - start).count(), painted ? " painted" : "");
  }
  void step(const char* what) {
    if (!on_) return;
    auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    std::fprintf(stderr, "%s at %.3f ms\n", what, wall.count() / 1000.0);
  }
  void presented(FrameClock::time_point start) {
    if (!on_) return;
    auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    std::fprintf(stderr, "  presented at %.3f ms, %.3f ms after the frame began\n", wall.count() / 1000.0,
                 std::chrono::duration<double, std::milli>(FrameClock::now() - start).count());
  }

 private:
  bool on_;
};

// The window's picture: a cairo image of the drawable size that frames are
// replayed onto within their damage, and the texture that shows it.
class Surface {
 public:
  Surface(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~Surface() { release(); }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Matches the drawable size; answers false when no texture could be made.
  bool resize(int width, int height) {
    if (width == width_ && height == height_ && texture_) return ok_;
    release();
    width_ = std::max(width, 1);
    height_ = std::max(height, 1);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width_, height_);
    image_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    ok_ = texture_ && cairo_surface_status(image_) == CAIRO_STATUS_SUCCESS;
    return ok_;
  }

  // Replays `scene` within `damage` (logical pixels) and uploads that part.
  void paint(const Scene& scene, std::span<const Rect> damage, double scale) {
    if (!ok_) return;  // no image or texture of this size: nothing to show
    int x0 = width_, y0 = height_, x1 = 0, y1 = 0;
    cairo_t* cr = cairo_create(image_);
    for (const Rect& r : damage) {
      int rx0 = std::clamp(static_cast<int>(std::floor(r.x0 * scale)), 0, width_);
      int ry0 = std::clamp(static_cast<int>(std::floor(r.y0 * scale)), 0, height_);
      int rx1 = std::clamp(static_cast<int>(std::ceil(r.x1 * scale)), 0, width_);
      int ry1 = std::clamp(static_cast<int>(std::ceil(r.y1 * scale)), 0, height_);
      if (rx0 >= rx1 || ry0 >= ry1) continue;
      cairo_rectangle(cr, rx0, ry0, rx1 - rx0, ry1 - ry0);
      x0 = std::min(x0, rx0), y0 = std::min(y0, ry0), x1 = std::max(x1, rx1), y1 = std::max(y1, ry1);
    }
    if (x0 >= x1 || y0 >= y1) {
      cairo_destroy(cr);
      return;
    }
    cairo_clip(cr);
    replay(scene, cr, scale);
    cairo_destroy(cr);
    cairo_surface_flush(image_);
    // cairo's ARGB32 is native-endian 0xAARRGGBB words, which is SDL's ARGB8888.
    const unsigned char* pixels = cairo_image_surface_get_data(image_);
    int stride = cairo_image_surface_get_stride(image_);
    SDL_Rect area{x0, y0, x1 - x0, y1 - y0};
    SDL_UpdateTexture(texture_, &area, pixels + static_cast<std::ptrdiff_t>(y0) * stride + x0 * 4, stride);
  }

  // The renderer lost its textures (a device reset): made again at the next resize.
  void lost() { release(); }

  void present() {
    if (!ok_) return;
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
  }

 private:
  void release() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (image_) cairo_surface_destroy(image_);
    texture_ = nullptr;
    image_ = nullptr;
    ok_ = false;
  }

  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  cairo_surface_t* image_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool ok_ = false;
};

// What assistive tools reach through the accessibility bridge: the
// application's controls and input, and where the window is on the screen.
class WindowAccess final : public AccessHost {
 public:
  WindowAccess(AppInterface& app, State& state, SDL_Window* window, const double& scale)
      : app_(app), state_(state), window_(window), scale_(scale) {}
  std::optional<AccessNode> current_tree() const override { return app_.access_tree(); }
  bool activate(std::string_view id, const ControlInvocation& invocation) override {
    return app_.activate_control(state_, id, invocation);
  }
  bool feed(const InputEvent& event) override { return app_.handle_event(state_, event); }
  Rect screen_frame() const override {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    SDL_GetWindowSize(window_, &w, &h);
    return Rect{double(x), double(y), x + w * scale_, y + h * scale_};
  }
  double display_scale() const override { return scale_; }

 private:
  AppInterface& app_;
  State& state_;
  SDL_Window* window_;
  const double& scale_;
};

class Window {
 public:
  Window(const LaunchRecord& record, const App& runtime_app, std::ostream& err)
      : record_(record), runtime_app_(runtime_app), err_(err) {}
  ~Window() {
    surface_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  int run() {
    const std::string name = launch::display_name(record_);
    if (!record_.create_app) {
      err_ << record_.app_id << ": the launch record has no application factory\n";
      return 1;
    }
    log_.step("start");
    forgo_session_bus_autolaunch();  // before any thread starts: it sets the environment
    start_signal_thread();  // before any thread starts, so that all inherit the blocked signals
    log_.step("signals taken");
    text_selection::install_desktop_clipboard(make_sdl_clipboard());

    // The application first, polled at once: its first poll starts loading
    // the workbook on a worker, which then reads and decodes while the text
    // renderer is set up and the window opens.
    std::unique_ptr<AppInterface> app = record_.create_app();
    State state;
    app->poll_workers(state);
    // The desktop's motion and scale settings, followed while the window
    // runs; a change wakes the loop, which applies it.
    const char* gdk_scale = std::getenv("GDK_SCALE");
    std::unique_ptr<DesktopSettingsWatch> desktop = DesktopSettingsWatch::start(
        [] {
          SDL_Event wake{};
          wake.type = SDL_USEREVENT;
          SDL_PushEvent(&wake);
        },
        gdk_scale ? std::optional<std::string>(gdk_scale) : std::nullopt);
    const DesktopSettings settings = desktop->current();
    Theme theme;
    theme.ui_scale = settings.ui_scale;
    TextRenderer text;
    text.set_text_scale(static_cast<float>(theme.ui_scale));
    FrameRunner runner(*app, state, theme, text, FrameRunner::Options{.reduced_motion = settings.reduced_motion});
    runner.poll();
    log_.step("application created and polled");

    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return no_display(SDL_GetError());
    WindowSize size = record_.default_window_size ? record_.default_window_size() : WindowSize{1280, 800};
    window_ = SDL_CreateWindow(name.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                               static_cast<int>(size.width), static_cast<int>(size.height),
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) return no_display(SDL_GetError());
    log_.step("window created");
    prefer_software_renderer(window_);
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) return no_display(SDL_GetError());
    surface_ = std::make_unique<Surface>(renderer_);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    log_.step(info.name ? info.name : "renderer created");
    WindowAccess access(*app, state, window_, scale_);
    std::unique_ptr<AccessBridge> bridge = AccessBridge::start(access, name);
    if (bridge) bridge->set_active((SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0);
    log_.step(bridge ? "accessibility bridge started" : "no accessibility bus");
    loop(*app, state, runner, bridge.get(), Desktop{*desktop, theme, text});
    bridge.reset();
    desktop.reset();

    SDL_HideWindow(window_);
    SDL_PumpEvents();
    const bool drained = runner.drain(kSaveBound);
    if (std::optional<std::string> note = app->exit_note()) err_ << name << ": " << *note << "\n";
    if (!drained) {
      err_ << name << ": timed out after " << kSaveBound.count() << " s waiting for the workbook to be saved\n";
      return kExitSaveTimeout;
    }
    return 0;
  }

 private:
  int no_display(const char* reason) {
    err_ << record_.app_id << ": no display is available (" << reason << "); "
         << "run with --script FILE to drive the application without a window\n";
    return 1;
  }

  // Reads the window and drawable sizes; answers whether either changed.
  bool measure() {
    int w = 0, h = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &w, &h);
    SDL_GetRendererOutputSize(renderer_, &pw, &ph);
    double scale = display_scale_of(pw, w, scale_);
    bool changed = w != width_ || h != height_ || scale != scale_;
    width_ = std::max(w, 1), height_ = std::max(h, 1), scale_ = scale;
    surface_->resize(pw, ph);
    return changed;
  }

  // What a change of the desktop's settings reaches: the theme and the text
  // renderer the frames are laid out with.
  struct Desktop {
    DesktopSettingsWatch& watch;
    Theme& theme;
    TextRenderer& text;
  };

  void loop(AppInterface& app, State& state, FrameRunner& runner, AccessBridge* bridge, Desktop desktop) {
    InputTranslator translator;
    PalettePerformer performer(runtime_app_.action_registry(), record_.app_id);
    std::vector<InputEvent> inputs;
    inputs.reserve(64);
    FrameLog& log = log_;
    measure();
    bool force = true;  // the first frame, and after a resize
    bool expose = false;
    bool quit = false;
    bool values_shown = false;
    std::optional<FrameClock::time_point> wake = FrameClock::now();
    while (!quit) {
      SDL_Event event;
      bool got;
      if (force || expose) {
        got = SDL_PollEvent(&event);
      } else if (!wake && !bridge) {
        got = SDL_WaitEvent(&event);
      } else {
        // The bridge's bus is pumped from this loop, so it bounds the sleep.
        long long bound = bridge ? bridge->wait_bound().count() : 1000;
        auto left = wake ? std::chrono::ceil<std::chrono::milliseconds>(*wake - FrameClock::now()).count() : bound;
        got = SDL_WaitEventTimeout(&event, static_cast<int>(std::clamp<long long>(left, 0, bound)));
      }
      bool input = false;
      while (got) {
        if (event.type == SDL_QUIT) quit = true;
        if (event.type == SDL_RENDER_DEVICE_RESET) {
          surface_->lost();
          force = true;
        }
        if (event.type == SDL_WINDOWEVENT) {
          if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit = true;
          if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
              event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
            force = true;
          if (event.window.event == SDL_WINDOWEVENT_EXPOSED) expose = true;
          if (bridge && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) bridge->set_active(true);
          if (bridge && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) bridge->set_active(false);
        }
        translator.feed(event, scale_, inputs);
        got = SDL_PollEvent(&event);
      }
      translator.flush(inputs);
      if (g_quit_requested.load()) quit = true;
      if (std::optional<DesktopSettings> changed = desktop.watch.take_change()) {
        desktop.theme.ui_scale = changed->ui_scale;
        desktop.text.set_text_scale(static_cast<float>(changed->ui_scale));
        runner.set_reduced_motion(changed->reduced_motion);
        force = true;  // everything is laid out and drawn again
      }
      for (const InputEvent& in : inputs) input |= app.handle_event(state, in);
      inputs.clear();
      if (quit) break;
      // A reader's requests: a click or typed text acts like input.
      if (bridge) input |= bridge->pump();
      // The palette's chosen command, or the outcome of the one it began.
      if (performer.pending() || input) {
        performer.tick(app, state);
        if (performer.pending() && !wake) wake = FrameClock::now() + kFrameTick;
      }

      FrameClock::time_point now = FrameClock::now();
      // Nothing to do yet: woken early by an event that changed nothing.
      if (!force && !expose && !input && wake && now < *wake && !runner.wants_paint(now)) continue;
      if (force) measure();
      Rect root{0.0, 0.0, static_cast<double>(width_), static_cast<double>(height_)};
      bool painted = runner.run(FrameRequest{root, now, force});
      log.frame(now, painted);
      if (painted) surface_->paint(runner.scene(), runner.damage(), scale_);
      // What the application shows can only have changed when it painted.
      if (painted && bridge) {
        if (std::optional<AccessNode> tree = app.access_tree()) bridge->refresh(*tree);
      }
      if (painted || expose) {
        surface_->present();
        log.presented(now);
        // The first picture with the workbook's values (the application no
        // longer loads), so that start-up can be timed to it.
        if (!values_shown && !app.is_loading()) {
          values_shown = true;
          log.step("values presented");
        }
      }
      force = expose = false;
      wake = runner.next_wake(FrameClock::now());
    }
  }

  const LaunchRecord& record_;
  const App& runtime_app_;
  std::ostream& err_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<Surface> surface_;
  int width_ = 0;
  int height_ = 0;
  double scale_ = 1.0;
  FrameLog log_;
};

}  // namespace

int run_window(const LaunchRecord& record, const App& runtime_app, std::ostream& err) {
  Window window(record, runtime_app, err);
  return window.run();
}

}  // namespace orvo
