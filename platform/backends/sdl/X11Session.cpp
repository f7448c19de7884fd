#include "platform/backends/sdl/X11Session.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/backends/sdl/X11Errors.h"
#include "platform/drawing/Surface.h"

namespace {

constexpr int64_t StartRetryMs = 100;      // grab retries while the program starts
constexpr int64_t StartRetryForMs = 5000;  // how long those go on
constexpr int64_t LaterRetryMs = 1000;     // grab retries for the rest of the run
constexpr int64_t RaiseGapMs = 100;        // the shortest time between two raises
constexpr int64_t MonitorSettleMs = 50;    // RandR sends several events for one change
constexpr const char* MarkerName = "_SORVEL_SCREEN";

struct TXFree {
    void operator()(void* p) const {
        if (p) XFree(p);
    }
};

bool Overlap(const XWindowAttributes& a, const XWindowAttributes& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

Window XWindowOf(SDL_Window* window, Display** display) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    if (display) *display = info.info.x11.display;
    return info.info.x11.window;
}

}  // namespace

struct TX11Session::TXState {
    Display* Dpy = nullptr;  // SDL's connection: grabs and window requests go with its events
    Window Root = 0;
    Window MainWindow = 0;
    Atom Marker = 0;
    bool Randr = false;
    int RandrEvents = 0;
};

struct TX11Session::TMirror {
    TSdlWindow Window;
    ::Window XWindow = 0;
    TMonitor Monitor;
    int SourceW = 0;  // the screen size the mapping below was made for
    int SourceH = 0;
    TMirrorPlacement Place;
    std::vector<int> Columns;  // source column of each placed column
    std::vector<int> Rows;     // source row of each placed row
};

std::unique_ptr<TX11Session> TX11Session::For(SDL_Window* main,
                                              const std::vector<TMonitor>& monitors,
                                              int64_t nowMs) {
    auto x = std::make_unique<TXState>();
    x->MainWindow = XWindowOf(main, &x->Dpy);
    if (!x->MainWindow || !x->Dpy) return nullptr;
    std::unique_ptr<TX11Session> session(new TX11Session(main, std::move(x)));
    session->Start(monitors, nowMs);
    return session;
}

TX11Session::TX11Session(SDL_Window* main, std::unique_ptr<TXState> x)
    : Main(main), X(std::move(x)) {}

TX11Session::~TX11Session() {
    SDL_DelEventWatch(&TX11Session::WatchSdlEvent, this);
    if (Grabbed) XUngrabKeyboard(X->Dpy, CurrentTime);
    XFlush(X->Dpy);
    Mirrors.clear();
}

void TX11Session::Start(const std::vector<TMonitor>& monitors, int64_t nowMs) {
    Display* d = X->Dpy;
    X->Root = DefaultRootWindow(d);
    X->Marker = XInternAtom(d, MarkerName, False);
    int error = 0;
    X->Randr = XRRQueryExtension(d, &X->RandrEvents, &error);
    if (X->Randr) {
        // SDL follows output changes through the same selection; it is kept.
        XRRSelectInput(
            d, X->Root,
            RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    X11Errors::NoteOwnWindow(X->MainWindow);
    Mark(X->MainWindow);
    Watch(X->MainWindow, VisibilityChangeMask | FocusChangeMask);
    // Marked before it maps: another copy that sees it map must leave it above.
    SDL_ShowWindow(Main);
    Monitors = monitors;
    MirrorsStale = true;
    SDL_GetWindowSize(Main, &AnimationW, &AnimationH);
    FollowMonitors();
    RaiseAll();
    XSetInputFocus(d, X->MainWindow, RevertToParent, CurrentTime);
    // Started from the server's own saver (xss-lock does), the screen is still blanked by the
    // server until the next input; the display must be seen at once.
    XResetScreenSaver(d);
    StartedMs = nowMs;
    // SDL grabs and releases the keyboard on its own whenever its window gains or loses the
    // focus; told that the window wants the keyboard, it grabs rather than releases. The
    // focus is taken back at once when it is lost, before SDL acts on the loss.
    SDL_SetWindowKeyboardGrab(Main, SDL_TRUE);
    SDL_AddEventWatch(&TX11Session::WatchSdlEvent, this);
    TryGrab(nowMs);
    XFlush(d);
}

// SDL lets go of the keyboard whenever it sees the window lose the focus. Until that loss
// comes out of the queue another client could take the keyboard (another copy of the program
// starting, for one, which takes the focus and then grabs); so it is taken again here, while
// SDL reports the loss, right after SDL let go of it. What is left open is SDL's own round
// trip between the two.
int TX11Session::WatchSdlEvent(void* session, SDL_Event* event) {
    auto* self = static_cast<TX11Session*>(session);
    if (event->type != SDL_WINDOWEVENT || event->window.event != SDL_WINDOWEVENT_FOCUS_LOST ||
        event->window.windowID != SDL_GetWindowID(self->Main) || !self->Grabbed || self->Suspended)
        return 1;
    self->Grabbed = XGrabKeyboard(self->X->Dpy, self->X->MainWindow, False, GrabModeAsync,
                                  GrabModeAsync, CurrentTime) == GrabSuccess;
    XFlush(self->X->Dpy);
    return 1;
}

void TX11Session::Mark(unsigned long window) {
    const long one = 1;
    XChangeProperty(X->Dpy, window, X->Marker, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&one), 1);
}

void TX11Session::Watch(unsigned long window, long mask) {
    // SDL's own selection on the window is kept.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(X->Dpy, window, &attributes)) return;
    XSelectInput(X->Dpy, window, attributes.your_event_mask | mask);
}

void TX11Session::TryGrab(int64_t nowMs) {
    GrabRetryMs.reset();
    if (Grabbed || Suspended) return;
    const int result =
        XGrabKeyboard(X->Dpy, X->MainWindow, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (result == GrabSuccess) {
        Grabbed = true;
        // Each of the two lines is written once a run at most.
        if (Warned && !ToldHeld)
            std::fprintf(stderr, "sorvel: the keyboard is now held by the display\n");
        ToldHeld = Warned;
        return;
    }
    const bool starting = nowMs - StartedMs < StartRetryForMs;
    if (!starting && !Warned) {
        std::fprintf(stderr,
                     "sorvel: another program holds the keyboard; keys reach the display only "
                     "while it has the focus\n");
        Warned = true;
    }
    GrabRetryMs = nowMs + (starting ? StartRetryMs : LaterRetryMs);
}

std::optional<int64_t> TX11Session::NextDeadlineMs() const {
    std::optional<int64_t> next;
    for (const auto& due : {GrabRetryMs, RaiseDueMs, MonitorsDueMs})
        if (due && (!next || *due < *next)) next = due;
    return next;
}

bool TX11Session::Tick(int64_t nowMs) {
    bool redraw = false;
    if (MonitorsDueMs && *MonitorsDueMs <= nowMs) {
        MonitorsDueMs.reset();
        Monitors = ReadMonitors(X->Dpy);
        redraw = FollowMonitors();
    }
    if (RaiseDueMs && *RaiseDueMs <= nowMs) {
        RaiseDueMs.reset();
        RaiseIfCovered(nowMs);
    }
    if (GrabRetryMs && *GrabRetryMs <= nowMs) TryGrab(nowMs);
    XFlush(X->Dpy);
    return redraw;
}

bool TX11Session::Handle(const SDL_Event& event, int64_t nowMs) {
    if (event.type == SDL_WINDOWEVENT && event.window.windowID == SDL_GetWindowID(Main)) {
        // SDL grabs or lets go of the keyboard itself when its idea of the focus changes.
        const bool lost = event.window.event == SDL_WINDOWEVENT_FOCUS_LOST;
        if (lost || event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
            Grabbed = false;
            TryGrab(nowMs);
            if (lost && Grabbed) XSetInputFocus(X->Dpy, X->MainWindow, RevertToParent, CurrentTime);
            XFlush(X->Dpy);
        }
        return false;
    }
    if (event.type == SDL_WINDOWEVENT) {
        // The mirrors' pixels live in the program: a mirror shown again is drawn again.
        for (const auto& m : Mirrors) {
            if (event.window.windowID != SDL_GetWindowID(m->Window.get()) ||
                event.window.event != SDL_WINDOWEVENT_EXPOSED)
                continue;
            m->SourceW = 0;  // drawn whole, black bars included
            return true;
        }
        return false;
    }
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& e = event.syswm.msg->msg.x11.event;
    if (e.type == VisibilityNotify && e.xvisibility.state != VisibilityUnobscured) {
        RaiseIfCovered(nowMs);
    } else if (e.type == FocusOut && e.xfocus.window == X->MainWindow &&
               (e.xfocus.mode == NotifyNormal || e.xfocus.mode == NotifyWhileGrabbed) &&
               e.xfocus.detail != NotifyInferior && e.xfocus.detail != NotifyPointer && Grabbed &&
               !Suspended) {
        XSetInputFocus(X->Dpy, X->MainWindow, RevertToParent, CurrentTime);
    } else if (X->Randr && (e.type == X->RandrEvents + RRScreenChangeNotify ||
                            e.type == X->RandrEvents + RRNotify)) {
        XRRUpdateConfiguration(const_cast<XEvent*>(&e));
        if (!MonitorsDueMs) MonitorsDueMs = nowMs + MonitorSettleMs;
    }
    XFlush(X->Dpy);
    return false;
}

void TX11Session::RaiseIfCovered(int64_t nowMs) {
    if (Suspended || RaiseDueMs) return;
    if (nowMs - LastRaiseMs < RaiseGapMs) {
        RaiseDueMs = LastRaiseMs + RaiseGapMs;
        return;
    }
    if (!Covered()) return;
    LastRaiseMs = nowMs;
    RaiseAll();
}

// True when a viewable window that is not one of the program's own lies above one of this
// session's windows and overlaps it. Other clients' windows may go at any moment of the scan;
// one that has gone is passed over.
bool TX11Session::Covered() const {
    const TX11ErrorTrap trap(X->Dpy);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(X->Dpy, X->Root, &root, &parent, &children, &count)) return false;
    std::unique_ptr<Window, TXFree> owned(children);
    std::vector<Window> ours{X->MainWindow};
    for (const auto& m : Mirrors) ours.push_back(m->XWindow);
    std::vector<XWindowAttributes> below;  // ours, from the bottom up to the current child
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        const bool isOurs = std::find(ours.begin(), ours.end(), children[i]) != ours.end();
        if (isOurs) {
            if (XGetWindowAttributes(X->Dpy, children[i], &a)) below.push_back(a);
            continue;
        }
        if (below.empty()) continue;
        if (!XGetWindowAttributes(X->Dpy, children[i], &a)) continue;
        if (a.map_state != IsViewable || a.c_class != InputOutput) continue;
        if (std::none_of(below.begin(), below.end(),
                         [&](const XWindowAttributes& o) { return Overlap(a, o); }))
            continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const bool marked =
            XGetWindowProperty(X->Dpy, children[i], X->Marker, 0, 1, False, AnyPropertyType, &type,
                               &format, &items, &after, &data) == Success &&
            type != None;
        if (data) XFree(data);
        if (!marked) return true;
    }
    return false;
}

void TX11Session::RaiseAll() {
    // The mirrors go above the main window: one may cover it on a main monitor of another size.
    XRaiseWindow(X->Dpy, X->MainWindow);
    for (const auto& m : Mirrors) XRaiseWindow(X->Dpy, m->XWindow);
}

bool TX11Session::FollowMonitors() {
    const std::optional<TMonitor> main = MainMonitor(Monitors);
    std::vector<TMonitor> others = OtherMonitors(Monitors);
    if (main) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(Main, &x, &y);
        if (x != main->X || y != main->Y) SDL_SetWindowPosition(Main, main->X, main->Y);
        // The window keeps the animation's size; a main monitor of another size is covered by
        // a mirror above it, like the others.
        if (main->Width != AnimationW || main->Height != AnimationH)
            others.insert(others.begin(), *main);
    }
    bool same = !MirrorsStale && others.size() == Mirrors.size();
    for (size_t i = 0; same && i < others.size(); ++i) same = Mirrors[i]->Monitor == others[i];
    if (same) return false;
    MirrorsStale = false;
    Mirrors.clear();
    for (const TMonitor& m : others) {
        auto mirror = std::make_unique<TMirror>();
        mirror->Monitor = m;
        mirror->Window.reset(SDL_CreateWindow("", m.X, m.Y, m.Width, m.Height,
                                              SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN));
        if (!mirror->Window) continue;  // that monitor stays as it is; the others are covered
        mirror->XWindow = XWindowOf(mirror->Window.get(), nullptr);
        X11Errors::NoteOwnWindow(mirror->XWindow);
        Mark(mirror->XWindow);
        Watch(mirror->XWindow, VisibilityChangeMask);
        SDL_ShowWindow(mirror->Window.get());
        Mirrors.push_back(std::move(mirror));
    }
    // The blank pointer goes on the new windows too.
    SDL_SetCursor(nullptr);
    RaiseAll();
    XResetScreenSaver(X->Dpy);
    return true;
}

void TX11Session::Suspend() {
    Suspended = true;
    SDL_SetWindowKeyboardGrab(Main, SDL_FALSE);
    RaiseDueMs.reset();
    GrabRetryMs.reset();
    if (Grabbed) XUngrabKeyboard(X->Dpy, CurrentTime);
    Grabbed = false;
    XFlush(X->Dpy);
}

void TX11Session::Resume(int64_t nowMs) {
    Suspended = false;
    SDL_SetWindowKeyboardGrab(Main, SDL_TRUE);
    RaiseAll();
    TryGrab(nowMs);
    XFlush(X->Dpy);
}

void TX11Session::DrawMirrorWhole(TMirror& m, const TSurface& screen) {
    SDL_Surface* s = SDL_GetWindowSurface(m.Window.get());
    if (!s) return;
    m.SourceW = screen.Width();
    m.SourceH = screen.Height();
    m.Place = PlaceMirror(m.SourceW, m.SourceH, s->w, s->h);
    m.Columns = SourceIndices(m.SourceW, m.Place.Right - m.Place.Left);
    m.Rows = SourceIndices(m.SourceH, m.Place.Bottom - m.Place.Top);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
}

void TX11Session::Mirror(const TSurface& screen, const SDL_Rect* rects, int count) {
    for (const auto& mp : Mirrors) {
        TMirror& m = *mp;
        SDL_Surface* s = SDL_GetWindowSurface(m.Window.get());
        if (!s || s->format->format != SDL_PIXELFORMAT_RGB888 || s->pitch % 4 != 0) continue;
        SDL_Rect whole{0, 0, screen.Width(), screen.Height()};
        const bool fresh = m.SourceW != screen.Width() || m.SourceH != screen.Height();
        if (fresh) DrawMirrorWhole(m, screen);
        const SDL_Rect* todo = fresh ? &whole : rects;
        const int todoCount = fresh ? 1 : count;
        std::vector<SDL_Rect>& shown = Shown;
        shown.clear();
        for (int i = 0; i < todoCount; ++i) {
            const SDL_Rect& r = todo[i];
            // The placed columns and rows whose source lies inside r.
            auto first = [](const std::vector<int>& v, int at) {
                return int(std::lower_bound(v.begin(), v.end(), at) - v.begin());
            };
            const int c0 = first(m.Columns, r.x), c1 = first(m.Columns, r.x + r.w);
            const int r0 = first(m.Rows, r.y), r1 = first(m.Rows, r.y + r.h);
            if (c0 >= c1 || r0 >= r1) continue;
            const int pitch = s->pitch / 4;
            for (int row = r0; row < r1; ++row) {
                auto* dst = static_cast<uint32_t*>(s->pixels) +
                            ptrdiff_t(m.Place.Top + row) * pitch + m.Place.Left;
                if (row > r0 && m.Rows[size_t(row)] == m.Rows[size_t(row - 1)]) {
                    std::memcpy(dst + c0, dst - pitch + c0, size_t(c1 - c0) * 4);
                    continue;
                }
                const Pixel* src = screen.Row(m.Rows[size_t(row)]);
                for (int c = c0; c < c1; ++c) dst[c] = src[m.Columns[size_t(c)]];
            }
            shown.push_back(SDL_Rect{m.Place.Left + c0, m.Place.Top + r0, c1 - c0, r1 - r0});
        }
        if (fresh) shown.assign(1, SDL_Rect{0, 0, s->w, s->h});
        if (!shown.empty())
            SDL_UpdateWindowSurfaceRects(m.Window.get(), shown.data(), int(shown.size()));
    }
}
