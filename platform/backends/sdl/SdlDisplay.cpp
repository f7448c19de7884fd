#include "platform/backends/sdl/SdlDisplay.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Except.h"
#include "platform/backends/sdl/SdlEnvironment.h"
#include "platform/backends/sdl/SdlInput.h"
#include "platform/backends/sdl/SdlMessageBox.h"
#include "platform/backends/sdl/X11Session.h"

namespace {

// What SDL_GetError() says after SDL_OutOfMemory.
constexpr char OutOfMemory[] = "Out of memory";

// More damaged rectangles than this are presented as their bounding box: one large copy
// costs less than many small requests.
constexpr int MaxPresentRects = 32;

// SDL's stand-in drivers that show nothing to anyone.
bool InvisibleDriver(const std::string& driver) {
    return driver == "offscreen" || driver == "dummy";
}

std::string CurrentDriver() {
    const char* current = SDL_GetCurrentVideoDriver();
    return current ? current : "";
}

std::string InvisibleDriverReason() {
    const std::string driver = CurrentDriver();
    if (!InvisibleDriver(driver) || VideoDriverAskedFor(driver)) return {};
    return "no display found (SDL reached no X11, Wayland or console display and fell back to "
           "its " +
           driver + " driver)";
}

// The first line on standard error when the program cannot be seen: what is wrong, and what
// to do about it.
void SayWhyNothingShows(const std::string& noDisplay) {
    const std::string driver = CurrentDriver();
    if (!noDisplay.empty()) {
        std::fprintf(stderr,
                     "sorvel: no display: %s; start it inside an X11 or Wayland session, or set "
                     "DISPLAY to a running X server\n",
                     noDisplay.c_str());
    } else if (InvisibleDriver(driver)) {
        std::fprintf(stderr,
                     "sorvel: SDL_VIDEODRIVER=%s asks for a display that shows nothing: no key "
                     "can end the program, only a signal (SIGTERM, SIGINT) will\n",
                     driver.c_str());
    } else {
        return;
    }
    std::fflush(stderr);
}

bool HasNativeFramebuffer() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    for (const char* name : {"x11", "offscreen", "dummy"})
        if (std::strcmp(driver, name) == 0) return true;
    return false;
}

// Only x8r8g8b8 is drawn on in place. ARGB8888 has the same layout, but our top byte 0 would
// be alpha 0 wherever a compositor honours it, so it is converted like any other format.
bool BorrowableFormat(const SDL_Surface* s) {
    return s->format->format == SDL_PIXELFORMAT_RGB888 && s->pitch % 4 == 0;
}

SDL_Rect ToSdlRect(const pixman_box32_t& b) {
    return SDL_Rect{b.x1, b.y1, b.x2 - b.x1, b.y2 - b.y1};
}

// The pixels of a surface, row after row without padding.
std::vector<Pixel> CopyPixels(const TSurface& s) {
    std::vector<Pixel> copy(size_t(s.Width()) * size_t(s.Height()));
    for (int y = 0; y < s.Height(); ++y)
        std::memcpy(&copy[size_t(y) * size_t(s.Width())], s.Row(y),
                    size_t(s.Width()) * sizeof(Pixel));
    return copy;
}

// True iff SDL still takes the window's surface as it is (a resize makes SDL drop it, even one
// to the same size). An update of no rectangles shows nothing and checks just that.
bool SurfaceStillValid(SDL_Window* window) {
    return SDL_UpdateWindowSurfaceRects(window, nullptr, 0) == 0;
}

void RestorePixels(TSurface& s, const std::vector<Pixel>& copy, int width, int height) {
    const int w = std::min(width, s.Width());
    const int h = std::min(height, s.Height());
    for (int y = 0; y < h; ++y)
        std::memcpy(s.Row(y), &copy[size_t(y) * size_t(width)], size_t(w) * sizeof(Pixel));
}

TDisplayEvent CloseEvent() {
    TDisplayEvent e;
    e.What = TDisplayEvent::Kind::Close;
    return e;
}

// Input the program never looks at; SDL then does not queue it at all.
void IgnoreUnusedInput() {
    for (Uint32 type :
         {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_TEXTINPUT,
          SDL_TEXTEDITING, SDL_FINGERDOWN, SDL_FINGERUP, SDL_FINGERMOTION, SDL_DROPFILE,
          SDL_DROPTEXT, SDL_DROPBEGIN, SDL_DROPCOMPLETE})
        SDL_EventState(type, SDL_IGNORE);
}

// An event SDL already has, or has once it has read what the windowing system sent, without
// waiting. (SDL_PollEvent would stop at SDL's end-of-poll marker and leave events queued after
// it for the next call.)
bool TakeQueuedEvent(SDL_Event& event) {
    if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) return true;
    SDL_PumpEvents();
    return SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1;
}

// The host window was destroyed under the program: nothing is left to draw on.
[[noreturn]] void EndWithoutHostWindow(unsigned long id) {
    std::fprintf(stderr, "the window XSCREENSAVER_WINDOW named (0x%lx) was destroyed\n", id);
    std::fflush(stderr);
    std::exit(1);
}

}  // namespace

int64_t TMonotonicClock::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TSdlDisplay::TSdlDisplay() {
    if (!Video.Started()) {
        NoDisplay =
            Video.Error().empty() ? "SDL could not start its video subsystem" : Video.Error();
    } else {
        NoDisplay = InvisibleDriverReason();
        Wayland = CurrentDriver() == "wayland";
        X11 = CurrentDriver() == "x11";
        if (NoDisplay.empty()) FindHostWindow();
        if (NoDisplay.empty()) IgnoreUnusedInput();
    }
    SayWhyNothingShows(NoDisplay);
}

TSdlDisplay::~TSdlDisplay() {
    // The cursor and the windows go before SDL_Quit (Video is the first member, so it goes
    // last); the cursor first, while SDL still has the window it was applied to.
    Cursor.reset();
    Surface.reset();
    X11Screen.reset();
    Session.reset();
    Window.reset();
    ClosedWindow.reset();
}

const std::optional<std::vector<TMonitor>>& TSdlDisplay::X11Monitors() {
    if (!Monitors) Monitors.emplace(X11 ? ReadMonitorsOfDisplay() : std::nullopt);
    return *Monitors;
}

std::optional<TMonitor> TSdlDisplay::X11MainMonitor() {
    if (!NoDisplay.empty() || !X11 || Host) return std::nullopt;
    const auto& monitors = X11Monitors();
    return monitors ? MainMonitor(*monitors) : std::nullopt;
}

int TSdlDisplay::ScreenWidth() {
    if (!NoDisplay.empty()) return 0;
    if (Host) return Host->Width();
    if (const std::optional<TMonitor> main = X11MainMonitor()) return main->Width;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
    return mode.w;
}

int TSdlDisplay::ScreenHeight() {
    if (!NoDisplay.empty()) return 0;
    if (Host) return Host->Height();
    if (const std::optional<TMonitor> main = X11MainMonitor()) return main->Height;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
    return mode.h;
}

void TSdlDisplay::OpenWindow() {
    if (Window) return;
    if (!NoDisplay.empty()) throw TXWindow(TXWindow::IDS_WINDOWCREATEFAIL);
    // The screen stays covered when another window takes the focus; a close request from the
    // windowing system reaches the program as one Close, not also as SDL_QUIT.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Where SDL has a framebuffer of its own (X11: XShmPutImage of the changed rectangles; the
    // offscreen and dummy drivers: plain memory) it costs a tenth of the processor time of
    // SDL's default GL texture path, or less. Wayland and KMS have none and keep SDL's choice.
    if (HasNativeFramebuffer()) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (Host) return OpenInHostWindow();

    // From here on a failure leaves no window to show a box on: the reason goes with the
    // failure text to standard error.
    SDL_Rect bounds{0, 0, 0, 0};
    if (const std::optional<TMonitor> main = X11MainMonitor()) {
        bounds = SDL_Rect{main->X, main->Y, main->Width, main->Height};
    } else if (SDL_GetDisplayBounds(0, &bounds) != 0) {
        NoDisplay = std::string("the display's size cannot be read: ") + SDL_GetError();
        throw TXWindow(TXWindow::IDS_WINDOWCREATEFAIL);
    }
    if (bounds.w <= 0 || bounds.h <= 0) {
        NoDisplay = "the display reports a screen of " + std::to_string(bounds.w) + " x " +
                    std::to_string(bounds.h) + " pixels";
        throw TXWindow(TXWindow::IDS_WINDOWCREATEFAIL);
    }
    MakeWindow(bounds);
    if (!(Wayland && AttachPresenter()) && !(X11 && AttachX11Screen())) AttachScreen(bounds);
    if (X11)
        Session = TX11Session::For(Window.get(), X11Monitors().value_or(std::vector<TMonitor>{}),
                                   Monotonic.NowMs());
    if (!Session) {
        SDL_ShowWindow(Window.get());
        SDL_RaiseWindow(Window.get());
        SDL_SetWindowInputFocus(Window.get());
    }
    PresentAll();
}

void TSdlDisplay::AttachScreen(const SDL_Rect& bounds) {
    if (AttachWindowSurface()) return;
    const std::string native = SDL_GetError();
    // Memory that ran out is not a matter of the path: the failure is the allocation's.
    if (!HasNativeFramebuffer() || native == OutOfMemory)
        FailWindow("the window has no surface to draw on: " + native);
    // SDL's own framebuffer serves only some depths (not 30 bits, for one); its default path
    // may serve where it does not. SDL settles on a path once per start of its video.
    DropWindow();
    SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    if (!Video.Restart()) FailWindow("SDL's video could not start again: " + Video.Error());
    IgnoreUnusedInput();
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    MakeWindow(bounds);
    if (!AttachWindowSurface())
        FailWindow("the window has no surface to draw on (SDL's framebuffer: " + native +
                   "; SDL's default path: " + SDL_GetError() + ")");
}

void TSdlDisplay::FailWindow(const std::string& reason) {
    const bool outOfMemory = reason.find(OutOfMemory) != std::string::npos;
    StartFailure = reason;
    DropWindow();
    if (outOfMemory) throw std::bad_alloc();
    throw TXWindow(TXWindow::IDS_WINDOWCREATEFAIL);
}

void TSdlDisplay::MakeWindow(const SDL_Rect& bounds) {
    // On X11 the window is override-redirect at the monitor's exact bounds (TX11Session keeps
    // it above and holds the keyboard, and shows it once it is marked as the program's, so
    // another copy never takes it for a stranger's); elsewhere it asks for full screen.
    if (X11) SDL_SetHint(SDL_HINT_X11_FORCE_OVERRIDE_REDIRECT, "1");
    const Uint32 flags = X11 ? SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN
                             : SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    TSdlWindow window(SDL_CreateWindow("", bounds.x, bounds.y, bounds.w, bounds.h, flags));
    if (!window) FailWindow(std::string("no window could be made: ") + SDL_GetError());
    Window = std::move(window);
    WindowId = SDL_GetWindowID(Window.get());
    SDL_StopTextInput();
}

void TSdlDisplay::DropWindow() {
    Session.reset();
    Surface.reset();
    X11Screen.reset();
    WindowSurface = nullptr;
    Window.reset();
    Presenter.reset();
    WindowId = 0;
}

void TSdlDisplay::CloseWindow() noexcept {
    if (!Window) return;
    // The screen may borrow the window's pixels, and must stay valid: the window is only
    // hidden and goes with the display. Closing thus copies nothing and allocates nothing,
    // whatever the size of the screen.
    Session.reset();    // the keyboard, the stacking and the other monitors' windows go now
    Presenter.reset();  // on Wayland the screen is ours; the presenter only showed it
    if (!Host) SDL_HideWindow(Window.get());  // a host window is its owner's to show
    WindowSurface = nullptr;
    ClosedWindow = std::move(Window);
    WindowId = 0;
}

bool TSdlDisplay::AttachWindowSurface() {
    // Copied before SDL_GetWindowSurface, which frees the window's previous pixels.
    const int oldW = Surface ? Surface->Width() : 0;
    const int oldH = Surface ? Surface->Height() : 0;
    const std::vector<Pixel> old = Surface ? CopyPixels(*Surface) : std::vector<Pixel>{};

    WindowSurface = SDL_GetWindowSurface(Window.get());
    X11Screen.reset();  // after the copy: the old screen's pixels may be its
    const bool attached = WindowSurface && WindowSurface->w > 0 && WindowSurface->h > 0;
    if (!attached) {
        WindowSurface = nullptr;
        Converting = true;
        if (Surface) {
            Surface.emplace(oldW, oldH);
            RestorePixels(*Surface, old, oldW, oldH);
        }
        return false;
    }
    Converting = !BorrowableFormat(WindowSurface);
    if (Converting)
        Surface.emplace(WindowSurface->w, WindowSurface->h);
    else
        Surface.emplace(static_cast<Pixel*>(WindowSurface->pixels), WindowSurface->w,
                        WindowSurface->h, WindowSurface->pitch / 4);
    if (oldW > 0 && oldH > 0) KeepPixels(old, oldW, oldH);
    Surface->Damage.SetRect(Surface->Bounds());
    return true;
}

void TSdlDisplay::KeepPixels(const std::vector<Pixel>& old, int oldW, int oldH) {
    RestorePixels(*Surface, old, oldW, oldH);
    PixmanRegion uncovered(Surface->Bounds());
    uncovered.Subtract(PixmanRegion(RECT{0, 0, oldW, oldH}));
    int count = 0;
    const pixman_box32_t* boxes = uncovered.Boxes(count);
    for (int i = 0; i < count; ++i) {
        TDisplayEvent expose;
        expose.What = TDisplayEvent::Kind::Expose;
        expose.Area = RECT{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2};
        Pending.push_back(expose);
    }
}

std::optional<TDisplayEvent> TSdlDisplay::WaitEvent(std::optional<int64_t> deadlineMs) {
    for (;;) {
        if (!Pending.empty()) {
            const TDisplayEvent event = Pending.front();
            Pending.pop_front();
            return event;
        }
        if (Host && Host->Gone()) EndWithoutHostWindow(Host->Id());
        SDL_Event event;
        const std::optional<int64_t> sessionDue =
            Session ? Session->NextDeadlineMs() : std::nullopt;
        const bool sessionFirst = sessionDue && (!deadlineMs || *sessionDue < *deadlineMs);
        if (!NextSdlEvent(event, sessionFirst ? sessionDue : deadlineMs)) {
            if (!sessionFirst) return std::nullopt;
            if (Session->Tick(Monotonic.NowMs())) PresentAll();
            continue;
        }
        if (auto translated = Translate(event)) return translated;
    }
}

bool TSdlDisplay::NextSdlEvent(SDL_Event& event, std::optional<int64_t> deadlineMs) {
    if (!NoDisplay.empty()) {
        // Nothing can ever arrive; honour the deadline without spinning.
        if (deadlineMs) {
            const int64_t left = *deadlineMs - Monotonic.NowMs();
            if (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(left));
        }
        return false;
    }
    if (!deadlineMs) return SDL_WaitEvent(&event) == 1;
    if (XWait.Usable(Window.get())) return NextX11Event(event, *deadlineMs);
    for (;;) {
        const int64_t left = *deadlineMs - Monotonic.NowMs();
        if (left <= 0) return TakeQueuedEvent(event);
        // SDL counts its own milliseconds and may wake just before ours reach the deadline;
        // then the rest is waited for.
        if (SDL_WaitEventTimeout(&event, int(std::min<int64_t>(left, INT_MAX))) == 1) return true;
    }
}

bool TSdlDisplay::NextX11Event(SDL_Event& event, int64_t deadlineMs) {
    for (;;) {
        if (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1)
            return true;
        const int64_t now = Monotonic.NowMs();
        const int64_t left = deadlineMs - now;
        if (left <= 0) {
            // SDL also does work of its own in its pump that no message from the server
            // starts (a signal's quit, a delayed loss of focus, keeping the screen saver
            // off); it still gets a pump this often.
            if (now - LastPumpMs < PumpEveryMs) return false;
            LastPumpMs = now;
            return TakeQueuedEvent(event);
        }
        if (XWait.Wait(int(std::min<int64_t>(left, INT_MAX)))) {
            SDL_PumpEvents();
            LastPumpMs = Monotonic.NowMs();
        }
    }
}

std::optional<TDisplayEvent> TSdlDisplay::Translate(const SDL_Event& event) {
    if (Session && Session->Handle(event, Monotonic.NowMs())) PresentAll();
    switch (event.type) {
        case SDL_QUIT:
            return CloseEvent();
        case SDL_WINDOWEVENT:
            if (event.window.windowID != WindowId) return std::nullopt;
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    return CloseEvent();
                case SDL_WINDOWEVENT_EXPOSED:
                    // The surface keeps every pixel; showing it again is all that is needed.
                    PresentAll();
                    return std::nullopt;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    if (Presenter)
                        ResizePresenter();
                    else if (X11Screen)
                        ResizeX11Screen();
                    else if (Window && !SurfaceFitsWindow())
                        AttachWindowSurface();
                    return std::nullopt;
                default:
                    return std::nullopt;
            }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return KeyEventOf(event.key);
        default:
            return std::nullopt;
    }
}

bool TSdlDisplay::SurfaceFitsWindow() const {
    if (!WindowSurface || !Surface) return false;
    int w = 0;
    int h = 0;
    SDL_GetWindowSizeInPixels(Window.get(), &w, &h);
    return w == Surface->Width() && h == Surface->Height() && w == WindowSurface->w &&
           h == WindowSurface->h && SurfaceStillValid(Window.get());
}

void TSdlDisplay::PresentAll() {
    if (!Surface) return;
    Surface->Damage.SetRect(Surface->Bounds());
    Present();
}

void TSdlDisplay::Present() {
    if (!Surface) return;
    if (Presenter) return Presenter->Present(*Surface);
    PixmanRegion& damage = Surface->Damage;
    if (!Window || (!WindowSurface && !X11Screen)) {
        damage.Clear();
        return;
    }
    damage.IntersectRect(Surface->Bounds());
    int count = 0;
    const pixman_box32_t* boxes = damage.Boxes(count);
    if (count == 0) return;
    // On the stack: a present happens on every pass through an empty queue.
    std::array<SDL_Rect, MaxPresentRects> rects;
    int used = 0;
    if (count > MaxPresentRects) {
        const RECT b = damage.Bounds();
        rects[used++] = SDL_Rect{b.left, b.top, b.right - b.left, b.bottom - b.top};
    } else {
        for (int i = 0; i < count; ++i) rects[used++] = ToSdlRect(boxes[i]);
    }
    const RECT shown = damage.Bounds();
    damage.Clear();
    // A screen of one colour is shown by a fill on the X server, its pixels unwritten; any
    // other is shown from its pixels, so what they hold pending is written first (only in
    // the rows shown: after a fill of the screen, a scroll shows the band's rows alone).
    const std::optional<Pixel>& colour = Surface->UniformColour();
    const bool filled =
        !Converting && colour && ServerFill.Fill(Window.get(), rects.data(), used, *colour);
    if (!filled) Surface->SettleRows(shown.top, shown.bottom);
    if (Converting) {
        const int bpp = WindowSurface->format->BytesPerPixel;
        for (int i = 0; i < used; ++i) {
            const SDL_Rect& r = rects[size_t(i)];
            auto* dst = static_cast<uint8_t*>(WindowSurface->pixels) +
                        ptrdiff_t(r.y) * WindowSurface->pitch + ptrdiff_t(r.x) * bpp;
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_RGB888,
                              std::as_const(*Surface).Row(r.y) + r.x,
                              Surface->Stride() * int(sizeof(Pixel)), WindowSurface->format->format,
                              dst, WindowSurface->pitch);
        }
    }
    if (!filled) {
        if (X11Screen)
            X11Screen->Put(rects.data(), used);
        else
            SDL_UpdateWindowSurfaceRects(Window.get(), rects.data(), used);
    }
    if (Session) Session->Mirror(*Surface, rects.data(), used);
}

void TSdlDisplay::SetCursor(const TCursorShape* shape) {
    if (!NoDisplay.empty() || Host) return;  // a host window's pointer is its owner's
    const TSdlCursorBits bits = shape ? CursorBitsOf(*shape) : TSdlCursorBits{};
    if (bits.Width == 0) {
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_ShowCursor(SDL_ENABLE);
        Cursor.reset();
        return;
    }
    if (Wayland && ShowsNothing(bits)) {
        // SDL 2.26 backs each Wayland cursor it makes with a file in XDG_RUNTIME_DIR that it
        // never removes. Hiding the pointer over the window shows the same nothing without one.
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    const int hotX = std::clamp(shape->HotX, 0, bits.Width - 1);
    const int hotY = std::clamp(shape->HotY, 0, bits.Height - 1);
    TSdlCursor made(
        SDL_CreateCursor(bits.Data.data(), bits.Mask.data(), bits.Width, bits.Height, hotX, hotY));
    if (!made) return;  // SDL could not make it: the pointer keeps its shape
    SDL_SetCursor(made.get());
    SDL_ShowCursor(SDL_ENABLE);
    Cursor = std::move(made);  // the previous one is freed only once it is no longer shown
}

TMessageBoxResult TSdlDisplay::MessageBox(const std::string& caption, const std::string& text,
                                          TMessageBoxButtons buttons) {
    const TMessageBoxResult unanswered =
        buttons == TMessageBoxButtons::YesNo ? TMessageBoxResult::No : TMessageBoxResult::Ok;
    // Standard error always gets the text: a box may be hidden, or need a helper program
    // (zenity on Wayland) that is not there.
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
    if (!StartFailure.empty()) std::fprintf(stderr, "(%s)\n", StartFailure.c_str());
    std::fflush(stderr);
    if (!NoDisplay.empty()) {
        std::fprintf(stderr, "(no message box could be shown: %s)\n", NoDisplay.c_str());
        std::fflush(stderr);
        return unanswered;
    }
    if (Host) {
        // A box would open under the saver's window, with the keyboard in the saver's grab:
        // never seen, never answered.
        std::fputs("(no message box is shown inside a screen saver's window)\n", stderr);
        std::fflush(stderr);
        return unanswered;
    }
    enum : int { Ok = 1, Yes = 2, No = 3 };
    const SDL_MessageBoxButtonData yesNo[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, Yes, "Yes"},
        {0, No, "No"},
    };
    const SDL_MessageBoxButtonData ok[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, Ok,
         "OK"},
    };
    const bool askYesNo = buttons == TMessageBoxButtons::YesNo;
    const SDL_MessageBoxData data{
        SDL_MESSAGEBOX_ERROR | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
        Window.get(),
        caption.c_str(),
        text.c_str(),
        askYesNo ? 2 : 1,
        askYesNo ? yesNo : ok,
        nullptr,
    };
    int chosen = -1;
    // The box must come above the display and get the keys.
    if (Session) Session->Suspend();
    const TBoxOutcome outcome = ShowSdlMessageBox(data, chosen);
    if (Session) Session->Resume(Monotonic.NowMs());
    switch (outcome) {
        case TBoxOutcome::Answered:
            break;
        case TBoxOutcome::Failed:
            std::fprintf(stderr, "(no message box could be shown: %s)\n", SDL_GetError());
            std::fflush(stderr);
            return unanswered;
        case TBoxOutcome::Interrupted:
            return unanswered;  // a signal: as if No (or OK) had been chosen
    }
    switch (chosen) {
        case Yes:
            return TMessageBoxResult::Yes;
        case No:
            return TMessageBoxResult::No;
        case Ok:
            return TMessageBoxResult::Ok;
        default:
            return unanswered;  // the box was closed without a button
    }
}

void TSdlDisplay::FindHostWindow() {
    const std::optional<unsigned long> id = THostWindow::IdFromEnvironment();
    if (!id) return;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) {
        NoDisplay = std::string("XSCREENSAVER_WINDOW names an X11 window, but SDL runs on its ") +
                    (driver ? driver : "unknown") + " driver";
        return;
    }
    Host = THostWindow::Open(*id, NoDisplay);
}

void TSdlDisplay::OpenInHostWindow() {
    TSdlWindow window(SDL_CreateWindowFrom(reinterpret_cast<const void*>(uintptr_t(Host->Id()))));
    if (!window) {
        NoDisplay = std::string("the window XSCREENSAVER_WINDOW names cannot be drawn in: ") +
                    SDL_GetError();
        throw TXWindow(TXWindow::IDS_WINDOWCREATEFAIL);
    }
    Window = std::move(window);
    WindowId = SDL_GetWindowID(Window.get());
    SDL_StopTextInput();
    if (!AttachX11Screen() && !AttachWindowSurface()) {
        CloseWindow();
        throw TXWindow(TXWindow::IDS_WINDOWCREATEFAIL);
    }
    PresentAll();
}

bool TSdlDisplay::AttachPresenter() {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(Window.get(), &w, &h);
    std::string why;
    Presenter = TWaylandPresenter::Make(Window.get(), w, h, why);
    if (!Presenter) return false;
    WindowSurface = nullptr;
    Converting = true;
    Surface.emplace(w, h);
    Surface->Damage.SetRect(Surface->Bounds());
    return true;
}

void TSdlDisplay::ResizePresenter() {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(Window.get(), &w, &h);
    if (w == Presenter->Width() && h == Presenter->Height()) return;
    std::string why;
    std::unique_ptr<TWaylandPresenter> resized = TWaylandPresenter::Make(Window.get(), w, h, why);
    if (!resized) return;  // the screen keeps its size; the compositor shows what it has
    Presenter = std::move(resized);
    RemakeScreen(nullptr, w, h);
}

void TSdlDisplay::RemakeScreen(Pixel* pixels, int w, int h) {
    const int oldW = Surface->Width();
    const int oldH = Surface->Height();
    const std::vector<Pixel> old = CopyPixels(*Surface);
    if (pixels)
        Surface.emplace(pixels, w, h, w);
    else
        Surface.emplace(w, h);
    KeepPixels(old, oldW, oldH);
    Surface->Damage.SetRect(Surface->Bounds());
}

bool TSdlDisplay::AttachX11Screen() {
    int w = 0;
    int h = 0;
    SDL_GetWindowSizeInPixels(Window.get(), &w, &h);
    std::string why;
    std::unique_ptr<TX11Presenter> screen = TX11Presenter::Make(Window.get(), w, h, why);
    if (!screen) return false;
    WindowSurface = nullptr;
    Converting = false;
    Surface.emplace(screen->Pixels(), w, h, w);
    X11Screen = std::move(screen);
    Surface->Damage.SetRect(Surface->Bounds());
    return true;
}

void TSdlDisplay::ResizeX11Screen() {
    int w = 0;
    int h = 0;
    SDL_GetWindowSizeInPixels(Window.get(), &w, &h);
    if (w == X11Screen->Width() && h == X11Screen->Height()) return;
    std::string why;
    std::unique_ptr<TX11Presenter> resized = TX11Presenter::Make(Window.get(), w, h, why);
    if (!resized) {
        AttachWindowSurface();
        return;
    }
    RemakeScreen(resized->Pixels(), w, h);  // reads the old pixels before they go
    X11Screen = std::move(resized);
}
