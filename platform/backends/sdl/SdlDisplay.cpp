#include "platform/backends/sdl/SdlDisplay.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Except.h"
#include "platform/backends/sdl/SdlInput.h"

namespace {

// More damaged rectangles than this are presented as their bounding box: one large copy
// costs less than many small requests.
constexpr int MaxPresentRects = 32;

bool NameInList(const std::string& name, const char* list) {
    if (!list) return false;
    std::string all(list);
    size_t start = 0;
    while (start <= all.size()) {
        const size_t end = std::min(all.find(',', start), all.size());
        const std::string item = all.substr(start, end - start);
        if (item.size() == name.size() && SDL_strcasecmp(item.c_str(), name.c_str()) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// SDL's stand-in drivers that show nothing to anyone.
std::string InvisibleDriverReason() {
    const char* current = SDL_GetCurrentVideoDriver();
    const std::string driver = current ? current : "";
    if (driver != "offscreen" && driver != "dummy") return {};
    if (NameInList(driver, SDL_GetHint(SDL_HINT_VIDEODRIVER))) return {};
    return "no display found (SDL reached no X11, Wayland or console display and fell back to "
           "its " +
           driver + " driver)";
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

}  // namespace

int64_t TMonotonicClock::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TSdlDisplay::TSdlDisplay() {
    if (!Video.Started()) {
        NoDisplay =
            Video.Error().empty() ? "SDL could not start its video subsystem" : Video.Error();
        return;
    }
    NoDisplay = InvisibleDriverReason();
    const char* driver = SDL_GetCurrentVideoDriver();
    Wayland = driver && std::strcmp(driver, "wayland") == 0;
    if (NoDisplay.empty()) IgnoreUnusedInput();
}

TSdlDisplay::~TSdlDisplay() {
    // The cursor and the window go before SDL_Quit (Video is the first member, so it goes
    // last); the cursor first, while SDL still has the window it was applied to.
    Cursor.reset();
    Surface.reset();
    Window.reset();
}

int TSdlDisplay::ScreenWidth() {
    SDL_DisplayMode mode;
    if (!NoDisplay.empty() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
    return mode.w;
}

int TSdlDisplay::ScreenHeight() {
    SDL_DisplayMode mode;
    if (!NoDisplay.empty() || SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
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

    // From here on a failure leaves no window to show a box on: the reason goes with the
    // failure text to standard error.
    SDL_Rect bounds{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(0, &bounds) != 0) {
        NoDisplay = std::string("the display's size cannot be read: ") + SDL_GetError();
        throw TXWindow(TXWindow::IDS_WINDOWCREATEFAIL);
    }
    if (bounds.w <= 0 || bounds.h <= 0) {
        NoDisplay = "the display reports a screen of " + std::to_string(bounds.w) + " x " +
                    std::to_string(bounds.h) + " pixels";
        throw TXWindow(TXWindow::IDS_WINDOWCREATEFAIL);
    }
    TSdlWindow window(SDL_CreateWindow("", bounds.x, bounds.y, bounds.w, bounds.h,
                                       SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS));
    if (!window) {
        NoDisplay = std::string("no window could be made: ") + SDL_GetError();
        throw TXWindow(TXWindow::IDS_WINDOWCREATEFAIL);
    }
    Window = std::move(window);
    WindowId = SDL_GetWindowID(Window.get());
    SDL_StopTextInput();
    if (!AttachWindowSurface()) {
        CloseWindow();
        throw TXWindow(TXWindow::IDS_WINDOWCREATEFAIL);
    }
    SDL_RaiseWindow(Window.get());
    SDL_SetWindowInputFocus(Window.get());
    PresentAll();
}

void TSdlDisplay::CloseWindow() {
    if (!Window) return;
    if (Surface && !Converting) {
        // The window's pixels go with it; the screen keeps a copy of its own.
        const int w = Surface->Width();
        const int h = Surface->Height();
        const std::vector<Pixel> pixels = CopyPixels(*Surface);
        Surface.emplace(w, h);
        RestorePixels(*Surface, pixels, w, h);
    }
    Converting = true;
    WindowSurface = nullptr;
    Window.reset();
    WindowId = 0;
}

bool TSdlDisplay::AttachWindowSurface() {
    // Copied before SDL_GetWindowSurface, which frees the window's previous pixels.
    const int oldW = Surface ? Surface->Width() : 0;
    const int oldH = Surface ? Surface->Height() : 0;
    const std::vector<Pixel> old = Surface ? CopyPixels(*Surface) : std::vector<Pixel>{};

    WindowSurface = SDL_GetWindowSurface(Window.get());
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
    if (oldW > 0 && oldH > 0) {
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
    Surface->Damage.SetRect(Surface->Bounds());
    return true;
}

std::optional<TDisplayEvent> TSdlDisplay::WaitEvent(std::optional<int64_t> deadlineMs) {
    for (;;) {
        if (!Pending.empty()) {
            const TDisplayEvent event = Pending.front();
            Pending.pop_front();
            return event;
        }
        SDL_Event event;
        if (!NextSdlEvent(event, deadlineMs)) return std::nullopt;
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
    for (;;) {
        const int64_t left = *deadlineMs - Monotonic.NowMs();
        if (left <= 0) return TakeQueuedEvent(event);
        // SDL counts its own milliseconds and may wake just before ours reach the deadline;
        // then the rest is waited for.
        if (SDL_WaitEventTimeout(&event, int(std::min<int64_t>(left, INT_MAX))) == 1) return true;
    }
}

std::optional<TDisplayEvent> TSdlDisplay::Translate(const SDL_Event& event) {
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
                    if (Window) AttachWindowSurface();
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

void TSdlDisplay::PresentAll() {
    if (!Surface) return;
    Surface->Damage.SetRect(Surface->Bounds());
    Present();
}

void TSdlDisplay::Present() {
    if (!Surface) return;
    PixmanRegion& damage = Surface->Damage;
    if (!Window || !WindowSurface) {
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
    damage.Clear();
    // A screen of one colour is shown by a fill on the X server, its pixels unwritten; any
    // other is shown from its pixels, so what they hold pending is written first.
    const std::optional<Pixel>& colour = Surface->UniformColour();
    const bool filled =
        !Converting && colour && ServerFill.Fill(Window.get(), rects.data(), used, *colour);
    if (!filled) Surface->Settle();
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
    if (!filled) SDL_UpdateWindowSurfaceRects(Window.get(), rects.data(), used);
}

void TSdlDisplay::SetCursor(const TCursorShape* shape) {
    if (!NoDisplay.empty()) return;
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
    std::fflush(stderr);
    if (!NoDisplay.empty()) {
        std::fprintf(stderr, "(no message box could be shown: %s)\n", NoDisplay.c_str());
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
    if (SDL_ShowMessageBox(&data, &chosen) != 0) {
        std::fprintf(stderr, "(no message box could be shown: %s)\n", SDL_GetError());
        std::fflush(stderr);
        return unanswered;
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
