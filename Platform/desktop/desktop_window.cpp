#include "Platform/desktop/desktop_window.h"

#include <SDL.h>
#include <cairo.h>
#include <dlfcn.h>
#include <link.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/base/date.h"
#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/desktop/sdl_audio.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/image.h"
#include "Platform/graphics/text.h"
#include "Platform/ui/action_sheet.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/application.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/text_input.h"
#include "Platform/ui/window.h"

namespace platform {

// The X server connection of the window's display, or -1 (x11_connection.cpp).
int X11ConnectionFd(SDL_Window* window);
// A window another X client destroys (a close without asking) ends the run as its close button
// does: its loss is watched, and the errors about it that follow are expected.
void WatchX11WindowLoss(SDL_Window* window);
bool X11WindowLost(const SDL_Event* e);  // this event, or an error before it, tells of the loss
bool X11ConnectionLost();        // the X server is gone, or has closed this client's connection
void ForgetX11ConnectionLoss();  // once the lost connection is closed: a new one starts afresh
void DestroyWatchedWindow(SDL_Window* window);  // lets the window go, its loss answered
// Whether the pointer's left button is held now, as the X server knows it: 1 held, 0 up, -1
// unknown (another video driver).
int X11LeftButtonHeld(SDL_Window* window);
// Gives SDL the release of the left button that it never saw (the window was hidden when the
// button was let go), ahead of any event still to be read.
void X11ReportLeftButtonUp(SDL_Window* window);
// What an event from the X server is: the key code of a key press that reached the window (0 for
// the text an input method commits, which Xlib hands over as a key press without a key), -1 for
// any other X event, -2 for an event that is not the X server's.
int X11KeyPress(const SDL_Event& e);

namespace {

constexpr double kFrameInterval = 1.0 / 60;
// How long the end waits for the audio devices to close.
constexpr double kAudioSettleSeconds = 2.0;
// Points scrolled by one notch of the wheel.
constexpr double kWheelStep = 40;
// The scale one notch of Ctrl + wheel multiplies a pinch by.
constexpr double kPinchStep = 1.1;
// A pinch ends when the wheel rests this long.
constexpr double kPinchRest = 0.25;

// "9:41": the loop's wall clock in local time.
std::string LocalClockText() {
  return DateFormatter("H:mm", TimeZone::local()).stringFromDate(std::floor(Now()));
}

}  // namespace

struct DesktopWindow::Sdl {
  SDL_Window* window = nullptr;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  std::unique_ptr<DrawingContext> ctx;
  // The window's own pixels when cairo can draw into them (four bytes a pixel, red in the third):
  // frames are then drawn in place and only shown, with no picture of our own to copy.
  void* direct = nullptr;
  int width = 0, height = 0;  // pixels
  int xfd = -1;               // the X server connection, watched by the run loop
  std::shared_ptr<Timer> frameTimer, pinchTimer, minuteTimer, textTimer;
  // Set by SDL's event watch when another thread queued an event; cleared by the pump.
  std::shared_ptr<std::atomic<bool>> wakePosted = std::make_shared<std::atomic<bool>>(false);
  bool watchAdded = false;
  // Maps the pages of a new framebuffer in while the application launches (joined before the
  // first frame is drawn there).
  std::thread pager;
  // The pointer shown while the application waits for blocking work (made when first needed).
  SDL_Cursor* waitCursor = nullptr;
};

namespace {
// An alert or an action sheet is up: it alone takes input.
bool ModalShown() { return !AlertView::visibleAlerts().empty() || ActionSheet::topSheet(); }

// Where the input method's composition is drawn for a field (window points): a box under the
// field's bottom edge, kept on the screen.
struct CompositionBox {
  Rect box;
  Size text;
  TextStyle style;
};
CompositionBox CompositionBoxAt(const Rect& field, const std::string& composition) {
  TextStyle style;
  style.font = Font::systemFont(15);
  const Rect screen = Screen::bounds();
  Size size = MeasureText(composition, style, screen.width() - 16);
  Rect box{std::clamp(field.x(), 0.0, std::max(0.0, screen.width() - size.width - 8)),
           std::min(field.maxY(), screen.height() - size.height - 6), size.width + 8,
           size.height + 6};
  return {box, size, style};
}

}  // namespace

bool DesktopWindow::displayAvailable() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && std::string(driver) == "offscreen") return true;
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

int DesktopWindow::chooseScale(int requested, int usableHeight) {
  int s = requested == 1 ? 1 : 2;
  const int phone = int(Screen::bounds().height());
  while (s > 1 && usableHeight > 0 && phone * s > usableHeight) --s;
  return s;
}

namespace {
// The text that SDL gives a long composition is the reader's to free.
void FreeEventText(SDL_Event& e) {
  if (e.type == SDL_TEXTEDITING_EXT) {
    SDL_free(e.editExt.text);
    e.editExt.text = nullptr;
  } else if (e.type == SDL_DROPFILE || e.type == SDL_DROPTEXT) {
    SDL_free(e.drop.file);
    e.drop.file = nullptr;
  }
}

int EventWatch(void* data, SDL_Event* event) {
  // Events queued from SDL's own threads (audio devices, signals) wake the main loop; the ones
  // the main thread pumps are handled there anyway.
  if (RunLoop::isMainThread()) return 1;
  auto* flag = static_cast<std::atomic<bool>*>(data);
  if (!flag->exchange(true)) RunLoop::main().post([] {});
  return 1;
}
}  // namespace

bool DesktopWindow::startVideo(std::string* error) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
  // The desktop keeps running its compositor; a window of ours is no reason to stop it.
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  // A Ctrl-C in the terminal stays ours (the application ends as on the phone).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The click that gives the window the focus acts too, as a tap always does (SDL would drop it).
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Frames go to the window's surface: no OpenGL or EGL is loaded (the offscreen driver would
  // otherwise load one only to leave it unused).
  // (SDL reads this one from the environment only.)
  setenv("SDL_VIDEO_EGL_DRIVER", "none", 0);
  // The window's surface is the video driver's own framebuffer (shared memory under X11): SDL
  // would otherwise put a renderer and a texture behind it, a copy and a GPU context more a frame.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // What an input method composes comes whole, however long: SDL would otherwise cut it at 32
  // bytes (ten Japanese characters), or send it in pieces of which each replaces the last.
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = std::string("no video: ") + SDL_GetError();
    return false;
  }
  // Nothing is taken by dropping it on the window: the desktop is told so (a file dragged over it
  // shows it cannot go there), and a drop that comes anyway is let go of unread.
  for (Uint32 type : {SDL_DROPFILE, SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE})
    SDL_EventState(type, SDL_DISABLE);
  // When the display named cannot be opened, SDL falls back on a driver that shows nothing: the
  // window would be drawn where nobody sees it. Unless that driver was asked for, there is no
  // window.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if ((driver == "offscreen" || driver == "dummy" || driver == "evdev") &&
      !(asked && std::string(asked).find(driver) != std::string::npos)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (error) {
      std::string named;
      for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v && *v) named += std::string(named.empty() ? "" : ", ") + name + "=" + v;
      }
      *error = "the display cannot be opened (" + (named.empty() ? "none named" : named) + ")";
    }
    return false;
  }
  return true;
}

namespace {
// The message window's measures, in points.
constexpr double kMessageWidth = 280, kMessageMargin = 20, kOkWidth = 96, kOkHeight = 32;
// How soon after the message window takes the keyboard a key told as pressed was down before.
constexpr Uint32 kHeldKeyTicks = 100;

TextStyle MessageStyle() {
  TextStyle style;
  style.font = Font::systemFont(15);
  style.alignment = TextAlignment::Center;
  style.numberOfLines = 0;
  return style;
}

// The OK button of a message window of `height` points.
Rect OkButton(double height) {
  return {(kMessageWidth - kOkWidth) / 2, height - kMessageMargin - kOkHeight, kOkWidth, kOkHeight};
}

double MessageHeight(const std::string& message) {
  const Size text = MeasureText(message, MessageStyle(), kMessageWidth - 2 * kMessageMargin);
  return std::ceil(kMessageMargin + text.height + kMessageMargin + kOkHeight + kMessageMargin);
}
}  // namespace

std::shared_ptr<Image> DesktopWindow::messagePicture(const std::string& message, int scale) {
  const double height = MessageHeight(message);
  BitmapContext picture({kMessageWidth, height}, scale);
  DrawingContext& ctx = picture.context();
  ctx.setFillColor(Color(0.96, 0.96, 0.96));
  ctx.fillRect({0, 0, kMessageWidth, height});
  const TextStyle style = MessageStyle();
  const double textHeight = height - 3 * kMessageMargin - kOkHeight;
  ctx.drawText(message,
               Rect{kMessageMargin, kMessageMargin, kMessageWidth - 2 * kMessageMargin, textHeight},
               style);
  const Rect ok = OkButton(height);
  ctx.setFillColor(Color(0.0, 0.48, 1.0));
  ctx.beginPath();
  ctx.addRoundedRect(ok, 6);
  ctx.fillPath();
  TextStyle okStyle = style;
  okStyle.font = Font::boldSystemFont(15);
  okStyle.color = Color::white();
  okStyle.numberOfLines = 1;
  const Size okText = MeasureText("OK", okStyle, ok.width());
  ctx.drawText("OK",
               Rect{ok.x(), ok.y() + (ok.height() - okText.height) / 2, ok.width(), okText.height},
               okStyle);
  return picture.takeImage();
}

bool DesktopWindow::showMessage(const std::string& title, const std::string& message) {
  if (!displayAvailable() || !startVideo()) return false;
  SDL_Rect usable{};
  const int scale = chooseScale(0, SDL_GetDisplayUsableBounds(0, &usable) == 0 ? usable.h : 0);
  const auto picture = messagePicture(message, scale);
  if (!picture) return false;
  SDL_Window* window =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       picture->pixelWidth(), picture->pixelHeight(), SDL_WINDOW_SHOWN);
  if (!window) return false;
  const Uint32 id = SDL_GetWindowID(window);
  auto show = [&] {
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (!target) return;
    SDL_ConvertPixels(std::min(picture->pixelWidth(), target->w),
                      std::min(picture->pixelHeight(), target->h), SDL_PIXELFORMAT_ARGB8888,
                      cairo_image_surface_get_data(picture->surface()),
                      cairo_image_surface_get_stride(picture->surface()), target->format->format,
                      target->pixels, target->pitch);
    SDL_UpdateWindowSurface(window);
  };
  show();
  const Rect ok = OkButton(picture->size().height);
  bool pressedOnOk = false;
  std::bitset<SDL_NUM_SCANCODES> heldBefore;
  std::optional<Uint32> focusTicks;
  for (bool answered = false; !answered;) {
    SDL_Event e;
    if (!SDL_WaitEvent(&e)) break;
    struct Read {
      SDL_Event& e;
      ~Read() { FreeEventText(e); }
    } read{e};
    switch (e.type) {
      case SDL_QUIT:
        answered = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID != id) break;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          answered = true;
        } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          focusTicks = e.window.timestamp;
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          show();
        }
        break;
      case SDL_KEYUP:
        if (e.key.keysym.scancode < SDL_NUM_SCANCODES) heldBefore.reset(e.key.keysym.scancode);
        break;
      case SDL_KEYDOWN:
        // Keys already down as the window takes the keyboard (the Return that launched the
        // application from a terminal, not yet let go) are told as pressed in the moment after:
        // they answer nothing until let go and pressed again.
        if (focusTicks && e.key.timestamp - *focusTicks < kHeldKeyTicks &&
            e.key.keysym.scancode < SDL_NUM_SCANCODES)
          heldBefore.set(e.key.keysym.scancode);
        if (e.key.windowID == id && !e.key.repeat &&
            !(e.key.keysym.scancode < SDL_NUM_SCANCODES &&
              heldBefore.test(e.key.keysym.scancode)) &&
            (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER ||
             e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_SPACE))
          answered = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.windowID != id || e.button.button != SDL_BUTTON_LEFT) break;
        const bool onOk = ok.contains({e.button.x / double(scale), e.button.y / double(scale)});
        // A click answers when it is pressed and let go on the button.
        if (e.type == SDL_MOUSEBUTTONDOWN)
          pressedOnOk = onOk;
        else
          answered = pressedOnOk && onOk;
        break;
      }
      default:
        break;
    }
  }
  SDL_DestroyWindow(window);
  return true;
}

std::unique_ptr<DesktopWindow> DesktopWindow::open(const DesktopWindowOptions& options,
                                                   std::string* error) {
  auto fail = [&](const std::string& what) -> std::unique_ptr<DesktopWindow> {
    if (error) *error = what + ": " + SDL_GetError();
    return nullptr;
  };
  if (!startVideo(error)) return nullptr;
  std::unique_ptr<DesktopWindow> w(new DesktopWindow());
  w->sdl_ = std::make_unique<Sdl>();
  Sdl& s = *w->sdl_;
  SDL_Rect usable{};
  int usableHeight = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? usable.h : 0;
  w->scale_ = options.scale == 0 ? chooseScale(0, usableHeight) : chooseScale(options.scale, 0);
  const Rect screen = Screen::bounds();
  s.width = int(screen.width()) * w->scale_;
  s.height = int(screen.height()) * w->scale_;
  s.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              s.width, s.height, SDL_WINDOW_SHOWN);
  if (!s.window) return fail("cannot open a window");
  // Frames are drawn by cairo into the window's own surface (no GPU needed).
  if (!SDL_GetWindowSurface(s.window)) return fail("cannot draw into the window");
  w->attachCanvas();
  // The shared memory behind the window's pixels is mapped in one page at a time as it is first
  // touched: done here on another thread, the first frame draws into memory already there.
  if (s.direct) {
    const auto* pixels = static_cast<const volatile unsigned char*>(s.direct);
    const std::size_t size = std::size_t(SDL_GetWindowSurface(s.window)->pitch) * s.height;
    s.pager = std::thread([pixels, size] {
      for (std::size_t i = 0; i < size; i += 4096) (void)pixels[i];
    });
  }
  SDL_StopTextInput();

  // Where the X server's events arrive, so that an idle window sleeps in the loop's poll.
  s.xfd = X11ConnectionFd(s.window);
  WatchX11WindowLoss(s.window);
  DesktopWindow* self = w.get();
  auto& loop = RunLoop::main();
  if (s.xfd >= 0) loop.watchFd(s.xfd, POLLIN, [self](int) { self->update(); });
  loop.setBeforeWaitObserver([self] { self->update(); });
  SDL_AddEventWatch(EventWatch, s.wakePosted.get());
  s.watchAdded = true;
  Renderer::setStatusBarClock(LocalClockText);
  // The first responder's caret shows and blinks in the window.
  TextCaret::setEnabled(true);
  w->onClose_ = [] { RunLoop::main().stop(); };
  return w;
}

DesktopWindow::~DesktopWindow() {
  if (!sdl_) return;
  Sdl& s = *sdl_;
  auto& loop = RunLoop::main();
  loop.setBeforeWaitObserver(nullptr);
  if (s.xfd >= 0) loop.unwatchFd(s.xfd);
  if (s.watchAdded) SDL_DelEventWatch(EventWatch, s.wakePosted.get());
  for (auto* t : {&s.frameTimer, &s.pinchTimer, &s.minuteTimer, &s.textTimer})
    if (*t) (*t)->invalidate();
  if (s.pager.joinable()) s.pager.join();
  Renderer::setStatusBarClock(nullptr);
  TextCaret::setEnabled(false);
  if (textInputOn_) SDL_StopTextInput();
  s.ctx.reset();
  if (s.cr) cairo_destroy(s.cr);
  if (s.surface) cairo_surface_destroy(s.surface);
  if (s.waitCursor) {
    SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_FreeCursor(s.waitCursor);
  }
  if (s.window) DestroyWatchedWindow(s.window);
  // What the closed window left unread goes with it (a window opened later starts afresh).
  SDL_Event unread;
  for (Uint32 type : {SDL_TEXTEDITING_EXT, SDL_DROPFILE, SDL_DROPTEXT})
    while (SDL_PeepEvents(&unread, 1, SDL_GETEVENT, type, type) > 0) FreeEventText(unread);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  // SDL's video stays initialised until shutDown(): its drivers keep libraries loaded.
}

namespace {

// SDL loads libraries for its drivers and unloads them as it quits; what they keep for the
// process (the X libraries' caches) would then be out of sight and reported as lost at exit.
// Every library loaded stays loaded for the process instead.
void KeepLibrariesLoaded() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        if (info->dlpi_name && *info->dlpi_name)
          static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  // Each handle is kept (never closed): the library cannot be unloaded.
  for (const auto& name : names) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}

}  // namespace

void DesktopWindow::shutDown() {
  KeepLibrariesLoaded();
  Uint32 left = 0;
  // SDL's video would close its windows on a server that is gone, waiting for it for ever: it is
  // left as it is, and the rest of SDL ends.
  if (X11ConnectionLost()) left |= SDL_INIT_VIDEO;
  // So is its audio while a sound server that does not answer holds a device being closed.
  if (!SettleDesktopAudio(kAudioSettleSeconds)) {
    Log("SDL audio: the sound system does not answer; its devices are left open");
    left |= SDL_INIT_AUDIO;
  }
  if (left) {
    SDL_QuitSubSystem(SDL_INIT_EVERYTHING & ~left);
    return;
  }
  SDL_Quit();
  ForgetX11ConnectionLoss();
}

std::uint32_t DesktopWindow::windowID() const { return SDL_GetWindowID(sdl_->window); }

std::shared_ptr<Window> DesktopWindow::window() const {
  return window_ ? window_ : Application::shared()->keyWindow();
}

void DesktopWindow::update() {
  // An event handled here may spin the loop (a question waiting for its answer): that loop calls
  // this again, and the window goes on taking input and drawing while it waits.
  if (closed_) return;
  pumpEvents();
  if (closed_) return;
  cancelPressBehindModal();
  syncTextInput();
  syncCursor();
  bool animating = View::animationsRunning();
  if (!drawing_ && (forceDraw_ || animating || View::displayGeneration() != drawnGeneration_)) {
    drawing_ = true;
    drawFrame();
    drawing_ = false;
  }
  scheduleTimers(animating);
  // Presenting a frame talks to the display, which may read its events off the connection into
  // the library's queue: the loop would then sleep on a quiet connection with a close request
  // waiting unseen. Events that arrived that way get a turn of their own.
  SDL_PumpEvents();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) RunLoop::main().post([] {});
}

void DesktopWindow::pumpEvents() {
  sdl_->wakePosted->store(false);
  SDL_Event e;
  while (!closed_ && SDL_PollEvent(&e)) {
    handleEvent(e);
    FreeEventText(e);
  }
  if (!closed_ && pressDelivered_) {
    pressDelivered_ = false;
    releaseHeldKey();
  }
  if (!closed_ && X11WindowLost(nullptr)) close();
}

void DesktopWindow::scheduleTimers(bool animating) {
  Sdl& s = *sdl_;
  // The next frame of a running animation.
  if (animating && !s.frameTimer)
    s.frameTimer = Timer::schedule(kFrameInterval, false, [this] { sdl_->frameTimer.reset(); });
  // The status bar's clock changes with the minute.
  if (!s.minuteTimer) {
    double now = Now();
    double next = (std::floor(now / 60) + 1) * 60 - now + 0.01;
    s.minuteTimer = Timer::schedule(next, false, [this] {
      sdl_->minuteTimer.reset();
      forceDraw_ = true;
    });
  }
  // An input method answers on its own connection: while text is typed, look for its events.
  if (textInputOn_ && !s.textTimer)
    s.textTimer = Timer::schedule(1.0 / 30, true, [this] { pumpEvents(); });
  if (!textInputOn_ && s.textTimer) {
    s.textTimer->invalidate();
    s.textTimer.reset();
  }
}

void DesktopWindow::attachCanvas() {
  Sdl& s = *sdl_;
  if (s.pager.joinable()) s.pager.join();
  SDL_Surface* target = SDL_GetWindowSurface(s.window);
  const bool fits = target && target->w == s.width && target->h == s.height &&
                    (target->format->format == SDL_PIXELFORMAT_RGB888 ||
                     target->format->format == SDL_PIXELFORMAT_ARGB8888) &&
                    target->pitch % 4 == 0 && !SDL_MUSTLOCK(target);
  void* pixels = fits ? target->pixels : nullptr;
  if (s.surface && pixels == s.direct) return;
  s.ctx.reset();
  if (s.cr) cairo_destroy(s.cr);
  if (s.surface) cairo_surface_destroy(s.surface);
  // Drawn in place, a frame keeps what the last one left, as a picture of our own would.
  s.surface = pixels ? cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels),
                                                           CAIRO_FORMAT_ARGB32, s.width, s.height,
                                                           target->pitch)
                     : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, s.width, s.height);
  s.direct = pixels;
  s.cr = cairo_create(s.surface);
  s.ctx = std::make_unique<DrawingContext>(s.cr);
}

void DesktopWindow::drawFrame() {
  Sdl& s = *sdl_;
  // The window's surface is remade when the video driver drops it: draw into the one shown.
  attachCanvas();
  auto w = window();
  cairo_save(s.cr);
  cairo_identity_matrix(s.cr);
  cairo_scale(s.cr, scale_, scale_);
  if (w) {
    Renderer::drawScreen(*s.ctx, *w);
  } else {
    s.ctx->setFillColor(Color::black());
    s.ctx->fillRect(Screen::bounds());
  }
  // The input method's composition, underlined, over the bottom of the field.
  auto fr = View::currentFirstResponder();
  if (!composition_.empty() && fr && fr->window()) {
    const auto [box, size, style] =
        CompositionBoxAt(fr->convertRect(fr->bounds(), nullptr), composition_);
    s.ctx->setFillColor(Color::white());
    s.ctx->fillRect(box);
    s.ctx->setStrokeColor(Color::gray());
    s.ctx->setLineWidth(0.5);
    s.ctx->strokeRect(box);
    s.ctx->drawText(composition_, Rect{box.x() + 4, box.y() + 3, size.width, size.height}, style);
    s.ctx->setFillColor(Color::black());
    s.ctx->fillRect({box.x() + 4, box.maxY() - 3, size.width, 1});
  }
  cairo_restore(s.cr);
  cairo_surface_flush(s.surface);
  drawnGeneration_ = View::displayGeneration();
  forceDraw_ = false;
  presentFrame();
}

void DesktopWindow::presentFrame() {
  Sdl& s = *sdl_;
  SDL_Surface* target = SDL_GetWindowSurface(s.window);
  // A frame drawn in place went with the window's pixels when the video driver remade them.
  if (target && s.direct && s.direct != target->pixels) return drawFrame();
  if (target && s.direct == target->pixels) {
    SDL_UpdateWindowSurface(s.window);
  } else if (target) {
    // The desktop may have given the window another size than the phone's (a window manager
    // that does not keep to its fixed size): the frame is shown from the top left corner as far
    // as the window reaches, and the rest of a larger window is black.
    if (target->w > s.width || target->h > s.height)
      SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
    SDL_ConvertPixels(std::min(s.width, target->w), std::min(s.height, target->h),
                      SDL_PIXELFORMAT_ARGB8888, cairo_image_surface_get_data(s.surface),
                      cairo_image_surface_get_stride(s.surface), target->format->format,
                      target->pixels, target->pitch);
    SDL_UpdateWindowSurface(s.window);
  }
  ++frames_;
}

std::shared_ptr<Image> DesktopWindow::readFrame() const {
  const Sdl& s = *sdl_;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, s.width, s.height);
  cairo_surface_flush(out);
  // Of a window smaller than the phone, what it shows (the rest is left empty).
  if (SDL_Surface* shown = SDL_GetWindowSurface(s.window)) {
    SDL_ConvertPixels(std::min(s.width, shown->w), std::min(s.height, shown->h),
                      shown->format->format, shown->pixels, shown->pitch, SDL_PIXELFORMAT_ARGB8888,
                      cairo_image_surface_get_data(out), cairo_image_surface_get_stride(out));
  }
  cairo_surface_mark_dirty(out);
  return Image::fromSurface(out, scale_);
}

void DesktopWindow::handleEvent(const SDL_Event& e) {
  auto point = [&](int x, int y) { return pointFromPixels(x + 0.5, y + 0.5); };
  if (X11WindowLost(&e)) {
    close();
    return;
  }
  const bool leftButton = (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) &&
                          e.button.button == SDL_BUTTON_LEFT;
  if (leftButton)
    releaseUnseen_ = false;
  else if (releaseUnseen_)
    settleLeftButton();
  const int xKeyPress = X11KeyPress(e);
  if (xKeyPress != -2) keysThroughX_ = true;
  // A press delivered without SDL's key after it is the key SDL reported already, which the input
  // method handed back: it is the window's now.
  if (pressDelivered_ && e.type != SDL_KEYDOWN) {
    pressDelivered_ = false;
    releaseHeldKey();
  }
  if (xKeyPress > 0) {
    pressDelivered_ = true;
    return;
  }
  switch (e.type) {
    case SDL_QUIT:
      close();
      return;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) close();
      // Hidden (iconified, unmapped), the window no longer has the pointer: the button is let go
      // where it cannot see, so a press under way ends as the system ends a touch, cancelled.
      if (e.window.event == SDL_WINDOWEVENT_HIDDEN || e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
        cancelPress();
        // SDL will not see that release either, and takes the button for held until it does.
        releaseUnseen_ = (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
      }
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        forceDraw_ = true;
      // Keys go to another window: the caret is not shown and stops blinking, as the desktop's
      // own fields do, until the window has the keyboard again.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) TextCaret::setEnabled(false);
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) TextCaret::setEnabled(true);
      return;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT)
        mouseDown(point(e.button.x, e.button.y), e.button.clicks);
      return;
    case SDL_MOUSEMOTION:
      if (e.motion.state & SDL_BUTTON_LMASK) mouseMoved(point(e.motion.x, e.motion.y));
      return;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT) mouseUp(point(e.button.x, e.button.y));
      return;
    case SDL_MOUSEWHEEL: {
      double dx = e.wheel.preciseX, dy = e.wheel.preciseY;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        dx = -dx;
        dy = -dy;
      }
      wheel(point(e.wheel.mouseX, e.wheel.mouseY), dx, dy, (SDL_GetModState() & KMOD_CTRL) != 0);
      return;
    }
    case SDL_TEXTEDITING:
      composition_ = e.edit.text;
      forceDraw_ = true;
      return;
    case SDL_TEXTEDITING_EXT:
      // A composition too long for the event's own buffer.
      composition_ = e.editExt.text ? e.editExt.text : "";
      forceDraw_ = true;
      return;
    case SDL_TEXTINPUT:
      composition_.clear();
      forceDraw_ = true;
      textInput(e.text.text);
      return;
    case SDL_KEYDOWN:
      if (keysThroughX_ && !pressDelivered_) {
        // Reported while its press is with the input method: the key waits for the method's
        // answer (it takes Return, Backspace and Escape while it composes).
        heldKey_ = HeldKey{e.key.keysym.sym, e.key.keysym.mod, e.key.repeat != 0};
        return;
      }
      pressDelivered_ = false;
      keyDown(e.key.keysym.sym, e.key.keysym.mod, e.key.repeat != 0);
      return;
    default:
      return;
  }
}

void DesktopWindow::mouseDown(const Point& p, int clicks) {
  auto w = window();
  if (!w) return;
  forceDraw_ = true;
  // While screens change or the main thread waits nothing takes the pointer: not the views (the
  // window refuses the touch), not an alert's buttons, not the drawn keyboard's keys.
  if (w->refusesInput()) return;
  const Rect screen = w->bounds();
  // An alert or action sheet is modal: only its buttons take the pointer.
  auto alerts = AlertView::visibleAlerts();
  if (!alerts.empty()) {
    modalPress_ = true;
    modalPressed_ = alerts.back();
    modalButton_ = Renderer::alertButtonAt(*alerts.back(), screen, p);
    return;
  }
  if (auto sheet = ActionSheet::topSheet()) {
    modalPress_ = true;
    modalPressed_ = sheet;
    modalButton_ = Renderer::actionSheetButtonAt(*sheet, screen, p);
    return;
  }
  // A field holds the text being composed, as a phone's does: a touch finds it typed.
  commitComposition();
  // The drawn keyboard is above the screen's views: its keys type, the rest of it takes nothing.
  if (Keyboard::isVisible() && Keyboard::frame().contains(p)) {
    keyPress_ = true;
    pressedKey_ = Renderer::keyboardKeyAt(screen, p);
    return;
  }
  touching_ = true;
  lastPress_ = p;
  w->sendTouch(TouchPhase::Began, p, std::max(1, clicks));
}

void DesktopWindow::mouseMoved(const Point& p) {
  auto w = window();
  if (!w || !touching_ || cancelPressBehindModal()) return;
  lastPress_ = p;
  w->sendTouch(TouchPhase::Moved, p);
}

void DesktopWindow::mouseUp(const Point& p) {
  auto w = window();
  if (!w) return;
  // A press made before the main thread began to wait acts on nothing.
  if (w->isBusy()) modalPress_ = keyPress_ = false;
  if (modalPress_) {
    modalPress_ = false;
    const Rect screen = w->bounds();
    // Only the alert or sheet the click began on is answered by it (not one that came up over
    // it meanwhile).
    const auto pressed = std::exchange(modalPressed_, {}).lock();
    auto alerts = AlertView::visibleAlerts();
    if (!alerts.empty()) {
      auto alert = alerts.back();
      int i = Renderer::alertButtonAt(*alert, screen, p);
      if (i >= 0 && i == modalButton_ && alert == pressed) alert->press(i);
    } else if (auto sheet = ActionSheet::topSheet()) {
      int i = Renderer::actionSheetButtonAt(*sheet, screen, p);
      if (i >= 0 && i == modalButton_ && sheet == pressed) sheet->press(i);
    }
    modalButton_ = -1;
    return;
  }
  if (keyPress_) {
    keyPress_ = false;
    // A key types when the pointer is let go over the key it pressed.
    const std::string key = std::move(pressedKey_);
    pressedKey_.clear();
    if (key.empty() || !Keyboard::isVisible() || Renderer::keyboardKeyAt(w->bounds(), p) != key)
      return;
    // The delete and return keys act as the desktop's Backspace and Return.
    if (key == "\b")
      keyDown(SDLK_BACKSPACE, KMOD_NONE);
    else if (key == "\n")
      keyDown(SDLK_RETURN, KMOD_NONE);
    else
      textInput(key);
    return;
  }
  if (!touching_ || cancelPressBehindModal()) return;
  touching_ = false;
  w->sendTouch(TouchPhase::Ended, p);
}

bool DesktopWindow::cancelPressBehindModal() {
  // An alert or action sheet that came up during a touch (an answer arrived, or the touch itself
  // asked) takes the pointer from then on: the touch behind it ends cancelled, as the phone's
  // alert cancels the touches under way.
  if (!touching_ || !ModalShown()) return false;
  cancelPress();
  return true;
}

void DesktopWindow::cancelPress() {
  modalPress_ = keyPress_ = false;
  modalButton_ = -1;
  modalPressed_.reset();
  pressedKey_.clear();
  if (!touching_) return;
  touching_ = false;
  forceDraw_ = true;
  if (auto w = window()) w->sendTouch(TouchPhase::Cancelled, lastPress_);
}

void DesktopWindow::settleLeftButton() {
  // SDL holds the left button pressed since before the window was hidden, and would take the next
  // press for no change and drop it. Once the button is up it hears of the release it missed
  // (which ends nothing here: the press was cancelled); while it is still held, its own release
  // will come.
  const int held = X11LeftButtonHeld(sdl_->window);
  if (held == 1) return;
  releaseUnseen_ = false;
  if (held == 0 && (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK))
    X11ReportLeftButtonUp(sdl_->window);
}

void DesktopWindow::wheel(const Point& p, double dx, double dy, bool pinch) {
  auto w = window();
  if (!w || touching_ || ModalShown()) return;
  if (pinch) {
    if (!pinching_) {
      if (!w->sendPinch(TouchPhase::Began, p)) return;
      pinching_ = true;
    }
    w->sendPinch(TouchPhase::Moved, p, std::pow(kPinchStep, dy));
    Sdl& s = *sdl_;
    if (s.pinchTimer) s.pinchTimer->invalidate();
    s.pinchTimer = Timer::schedule(kPinchRest, false, [this, p] {
      sdl_->pinchTimer.reset();
      pinching_ = false;
      if (auto win = window()) win->sendPinch(TouchPhase::Ended, p);
    });
    return;
  }
  // The wheel turned away from the user shows what lies above; one turned (or tilted) to the
  // right shows what lies to the right.
  w->sendScroll(p, {dx * kWheelStep, -dy * kWheelStep});
}

void DesktopWindow::textInput(const std::string& text) {
  if (auto w = window(); w && w->isBusy()) return;
  // An alert or action sheet up takes the keyboard: nothing is typed behind it.
  if (ModalShown()) return;
  // What comes at once (a key's character, an input method's commit, a paste) goes in as one
  // edit.
  auto fr = View::currentFirstResponder();
  if (auto tf = std::dynamic_pointer_cast<TextField>(fr))
    tf->pasteText(text);
  else if (auto tv = std::dynamic_pointer_cast<TextView>(fr))
    tv->pasteText(text);
}

void DesktopWindow::commitComposition() {
  if (composition_.empty()) return;
  const std::string text = std::move(composition_);
  composition_.clear();
  forceDraw_ = true;
  textInput(text);
  // The input method starts afresh, its composition dropped now that it is typed.
  SDL_StopTextInput();
  if (textInputOn_) SDL_StartTextInput();
}

void DesktopWindow::releaseHeldKey() {
  if (!heldKey_) return;
  const HeldKey key = *heldKey_;
  heldKey_.reset();
  keyDown(key.keycode, key.modifiers, key.repeat);
}

void DesktopWindow::keyDown(int keycode, unsigned modifiers, bool repeat) {
  if (auto w = window(); w && w->isBusy()) return;
  // Keys during a composition belong to the input method.
  if (!composition_.empty()) return;
  // An alert or action sheet up takes the keyboard: its keys answer it, none reaches behind it.
  if (modalKey(keycode, repeat)) return;
  auto fr = View::currentFirstResponder();
  auto tf = std::dynamic_pointer_cast<TextField>(fr);
  auto tv = std::dynamic_pointer_cast<TextView>(fr);
  if (!tf && !tv) return;
  // Ctrl+V and Shift+Insert paste the clipboard's text as if it were typed.
  const bool ctrl = modifiers & KMOD_CTRL, shift = modifiers & KMOD_SHIFT,
             alt = modifiers & KMOD_ALT;
  if ((keycode == SDLK_v && ctrl && !alt) || (keycode == SDLK_INSERT && shift && !ctrl && !alt)) {
    paste(tf != nullptr);
    return;
  }
  switch (keycode) {
    case SDLK_BACKSPACE:
      if (tf) tf->deleteBackward();
      if (tv) tv->deleteBackward();
      break;
    case SDLK_DELETE:
      if (tf) tf->deleteForward();
      if (tv) tv->deleteForward();
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      // A field's return key; a text view takes a new line.
      if (tf) tf->pressReturn();
      if (tv) tv->insertText("\n");
      break;
    case SDLK_TAB:
      focusNextField((modifiers & KMOD_SHIFT) != 0);
      break;
    case SDLK_LEFT:
    case SDLK_RIGHT:
      // The caret moves by one character.
      if (tf) tf->moveCaret(keycode == SDLK_LEFT ? -1 : 1);
      if (tv) tv->moveCaret(keycode == SDLK_LEFT ? -1 : 1);
      break;
    case SDLK_HOME:
    case SDLK_END:
      // The start or end of the field, of a text view's line (with Ctrl: of its whole text).
      if (tf) tf->moveCaretToEdge(keycode == SDLK_END);
      if (tv) tv->moveCaretToEdge(keycode == SDLK_END, ctrl);
      break;
    case SDLK_UP:
    case SDLK_DOWN:
      // The caret moves a line up or down in a text view.
      if (tv) tv->moveCaretLines(keycode == SDLK_UP ? -1 : 1);
      break;
    default:
      break;
  }
}

bool DesktopWindow::modalKey(int keycode, bool repeat) {
  auto alerts = AlertView::visibleAlerts();
  auto sheet = alerts.empty() ? ActionSheet::topSheet() : nullptr;
  if (alerts.empty() && !sheet) return false;
  // While screens change an alert's buttons take nothing, as they take no click then.
  auto w = window();
  if (!w || w->isTransitioning()) return true;
  // Only a key's press answers: held down, its repeats would answer each question that follows
  // before the person has read it.
  if (repeat) return true;
  const bool escape = keycode == SDLK_ESCAPE;
  const bool enter = keycode == SDLK_RETURN || keycode == SDLK_KP_ENTER;
  if (!escape && !enter) return true;
  int index = -1;
  if (!alerts.empty()) {
    const auto& alert = *alerts.back();
    // Escape is the cancel button; Return the button drawn bold (the cancel button), or the only
    // button there is.
    if (escape)
      index = alert.cancelButtonIndex();
    else
      index = alert.cancelButtonIndex() >= 0 ? alert.cancelButtonIndex()
                                             : (alert.numberOfButtons() == 1 ? 0 : -1);
  } else if (escape) {
    index = sheet->cancelButtonIndex();
  }
  if (index < 0) return true;
  // A click begun on a button is not let go on whatever the answer brings up next.
  modalButton_ = -1;
  if (!alerts.empty())
    alerts.back()->press(index);
  else
    sheet->press(index);
  return true;
}

void DesktopWindow::paste(bool intoField) {
  char* clip = SDL_GetClipboardText();
  std::string text = clip ? clip : "";
  SDL_free(clip);
  if (text.empty()) return;
  // Line ends of any kind are new lines; a field has one line, so they are spaces there (a
  // pasted line break is not the return key).
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      c = '\n';
    }
    if (c == '\n' && intoField) c = ' ';
    out.push_back(c);
  }
  textInput(out);
}

void DesktopWindow::focusNextField(bool backwards) {
  // The fields of the screen in reading order (tree order), as a keyboard's Next key walks them.
  auto w = window();
  if (!w) return;
  std::vector<std::shared_ptr<View>> fields;
  std::function<void(const std::shared_ptr<View>&)> walk = [&](const std::shared_ptr<View>& v) {
    if (v->isHidden() || v->alpha() < 0.01) return;
    if ((std::dynamic_pointer_cast<TextField>(v) || std::dynamic_pointer_cast<TextView>(v)) &&
        v->canBecomeFirstResponder())
      fields.push_back(v);
    for (auto& s : v->subviews()) walk(s);
  };
  walk(w);
  if (fields.size() < 2) return;
  auto fr = View::currentFirstResponder();
  auto it = std::find(fields.begin(), fields.end(), fr);
  if (it == fields.end()) return;
  std::size_t i = std::size_t(it - fields.begin());
  std::size_t next = backwards ? (i + fields.size() - 1) % fields.size() : (i + 1) % fields.size();
  fields[next]->becomeFirstResponder();
}

void DesktopWindow::syncCursor() {
  // While the application waits for blocking work (and takes no input) the pointer says so, as a
  // desktop program's does.
  auto w = window();
  const bool busy = w && w->isBusy();
  if (busy == busyCursor_) return;
  busyCursor_ = busy;
  Sdl& s = *sdl_;
  if (busy && !s.waitCursor) s.waitCursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT);
  if (s.waitCursor) SDL_SetCursor(busy ? s.waitCursor : SDL_GetDefaultCursor());
}

void DesktopWindow::syncTextInput() {
  auto fr = View::currentFirstResponder();
  bool want = fr && fr->window() &&
              (std::dynamic_pointer_cast<TextField>(fr) || std::dynamic_pointer_cast<TextView>(fr));
  if (want) {
    // The input method's candidates open next to the field, below the composition drawn under
    // it rather than over it.
    const Rect r = fr->convertRect(fr->bounds(), nullptr);
    const Rect box = CompositionBoxAt(r, composition_.empty() ? "あ" : composition_).box;
    textInputRect_ = Rect{r.x(), r.y(), r.width(), std::max(r.maxY(), box.maxY()) - r.y()};
    SDL_Rect rect{int(textInputRect_.x() * scale_), int(textInputRect_.y() * scale_),
                  int(textInputRect_.width() * scale_), int(textInputRect_.height() * scale_)};
    SDL_SetTextInputRect(&rect);
  }
  if (want == textInputOn_) return;
  textInputOn_ = want;
  if (want) {
    SDL_StartTextInput();
  } else {
    SDL_StopTextInput();
    composition_.clear();
  }
}

void DesktopWindow::close() {
  if (closed_) return;
  closed_ = true;
  // A connection the server has closed stays readable: the loop stops watching it.
  if (Sdl& s = *sdl_; s.xfd >= 0 && X11ConnectionLost()) {
    RunLoop::main().unwatchFd(s.xfd);
    s.xfd = -1;
  }
  if (onClose_) onClose_();
}

}  // namespace platform
