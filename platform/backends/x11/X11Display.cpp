#include "platform/backends/x11/X11Display.h"

#include <xcb/randr.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>

#include "platform/Except.h"
#include "platform/backends/shared/FailureBox.h"
#include "platform/backends/x11/BoxWindow.h"
#include "platform/backends/x11/Cursor.h"

namespace {

// More damaged rectangles than this are presented as their bounding box: one large copy
// costs less than many small requests.
constexpr int MaxPresentRects = 32;
constexpr int64_t MonitorSettleMs = 50;  // RandR sends several events for one change
constexpr int LargestSide = 32767;       // X's coordinates are 16-bit

TDisplayEvent CloseEvent() {
    TDisplayEvent e;
    e.What = TDisplayEvent::Kind::Close;
    return e;
}

constexpr uint32_t MainEvents = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                                XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_FOCUS_CHANGE;

}  // namespace

std::unique_ptr<TX11Display> TX11Display::Make(std::unique_ptr<TX11Connection> x,
                                               std::string& reason) {
    std::unique_ptr<TX11Display> d(new TX11Display(std::move(x)));
    if (d->Signals.Descriptor() < 0) {
        // Without it SIGTERM and SIGINT would end the program without its ending.
        reason =
            "no file descriptor is left to wait for SIGTERM and SIGINT with (the process "
            "has as many open as its limit allows, see ulimit -n)";
        return nullptr;
    }
    TX11Connection& c = *d->X;
    xcb_visualid_t visual = c.Screen()->root_visual;
    uint8_t depth = c.Screen()->root_depth;
    if (const std::optional<uint32_t> id = THostWindow::IdFromEnvironment()) {
        d->Host = THostWindow::Open(c, *id, reason);
        if (!d->Host) return nullptr;
        visual = d->Host->Visual();
        depth = d->Host->Depth();
    } else {
        d->Monitors = ReadMonitors(c);
        d->MainBounds = MainMonitor(d->Monitors);
        if (!d->MainBounds) {
            // No monitor is lit: the screen stands in for one.
            d->MainBounds =
                TMonitor{0, 0, c.Screen()->width_in_pixels, c.Screen()->height_in_pixels, true};
        }
    }
    const xcb_visualtype_t* type = FindVisual(c.Screen(), visual);
    if (type)
        d->Format = TPixelFormat::Of(c.Setup(), *type, depth, d->FormatWhy);
    else
        d->FormatWhy = "the X screen lists no visual for the window";
    return d;
}

TX11Display::TX11Display(std::unique_ptr<TX11Connection> x) : X(std::move(x)), Keys(*X) {}

TX11Display::~TX11Display() {
    CloseWindow();
    Surface.reset();
    Shown.reset();
    if (Cursor) xcb_free_cursor(X->Get(), Cursor);
    xcb_flush(X->Get());
}

int TX11Display::ScreenWidth() {
    return Host ? Host->FirstWidth() : MainBounds->Width;
}

int TX11Display::ScreenHeight() {
    return Host ? Host->FirstHeight() : MainBounds->Height;
}

std::vector<xcb_window_t> TX11Display::MirrorWindows() const {
    return Mirrors ? Mirrors->Windows() : std::vector<xcb_window_t>{};
}

void TX11Display::Fail(const std::string& why) {
    StartFailure = why;
    throw TXWindow(TXWindow::IDS_WINDOWCREATEFAIL);
}

void TX11Display::OpenWindow() {
    if (Open) return;
    if (!Format) Fail(FormatWhy);
    if (Host) return OpenInHost();
    const TMonitor main = *MainBounds;
    if (main.Width <= 0 || main.Height <= 0 || main.Width > LargestSide ||
        main.Height > LargestSide)
        Fail("the main monitor is " + std::to_string(main.Width) + " x " +
             std::to_string(main.Height) + " pixels");
    const int64_t now = Monotonic.NowMs();
    try {
        Hold = std::make_unique<TX11Hold>(*X, now);
        Main = Hold->MakeWindow(main, MainEvents, Cursor);
        Shown = std::make_unique<TX11Presenter>(*X, Main, *Format, main.Width, main.Height);
    } catch (...) {
        DropWindows();
        throw;
    }
    Surface.emplace(Shown->Pixels(), main.Width, main.Height, main.Width);
    // Black until the first paint, and not shown: the first frame is the program's.
    Surface->FillRect(Surface->Bounds(), 0);
    Surface->Damage.Clear();
    Hold->Map(Main);
    Hold->Start(Main, now);
    Mirrors = std::make_unique<TX11Mirrors>(*X, *Hold, *Format);
    Open = true;
    FollowMonitors();
    X->Flush();
}

void TX11Display::OpenInHost() {
    const int w = Host->FirstWidth();
    const int h = Host->FirstHeight();
    Shown = std::make_unique<TX11Presenter>(*X, Host->Id(), *Format, w, h);
    Surface.emplace(Shown->Pixels(), w, h, w);
    Surface->FillRect(Surface->Bounds(), 0);
    Open = true;
    Surface->Damage.SetRect(Surface->Bounds());
    Present();
}

void TX11Display::FollowMonitors() {
    if (!Open || Host) return;
    const std::optional<TMonitor> main = MainMonitor(Monitors);
    std::vector<TMonitor> wanted = OtherMonitors(Monitors);
    if (main) {
        Hold->Move(Main, main->X, main->Y);
        // The window keeps the animation's size; a main monitor of another size is covered by
        // a mirror above it, like the others.
        if (main->Width != Surface->Width() || main->Height != Surface->Height())
            wanted.insert(wanted.begin(), *main);
    }
    Mirrors->Follow(wanted, Cursor);
    Hold->RaiseAll();
    xcb_force_screen_saver(X->Get(), XCB_SCREEN_SAVER_RESET);
}

void TX11Display::DropWindows() {
    Mirrors.reset();
    Hold.reset();  // the windows go with it, and the grab with the main one
    Main = 0;
}

void TX11Display::CloseWindow() noexcept {
    if (!Open) return;
    if (Hold && Hold->HoldsKeyboard()) WaitForChordUp();
    Open = false;
    DropWindows();
    xcb_flush(X->Get());
}

void TX11Display::WaitForChordUp() {
    const int64_t deadline = Monotonic.NowMs() + THeldKeys::HandOverLimitMs;
    for (;;) {
        while (auto event = X->Queued()) {
            const uint8_t type = event->response_type & 0x7F;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
                Held.Note(Keys.Input(reinterpret_cast<const xcb_key_press_event_t&>(*event),
                                     type == XCB_KEY_PRESS));
        }
        if (Held.AllUp()) return;
        if (xcb_flush(X->Get()) <= 0) return;
        if (WaitForInput(X->Descriptor(), &Signals, deadline, Monotonic) != TWaitResult::Readable)
            return;
        if (auto event = X->Read()) {
            const uint8_t type = event->response_type & 0x7F;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
                Held.Note(Keys.Input(reinterpret_cast<const xcb_key_press_event_t&>(*event),
                                     type == XCB_KEY_PRESS));
        }
    }
}

void TX11Display::ExposeScreen(int x, int y, int w, int h) {
    if (!Surface) return;
    Surface->Damage.UnionRect(RECT{x, y, x + w, y + h});
}

void TX11Display::FillBeyondAnimation() {
    const int w = Surface->Width(), h = Surface->Height();
    const int hw = Host->Width(), hh = Host->Height();
    const pixman_box32_t beyond[] = {{w, 0, std::max(w, hw), std::min(h, hh)},
                                     {0, h, std::max(w, hw), std::max(h, hh)}};
    Shown->Fill(beyond, 2, 0);
}

std::optional<TDisplayEvent> TX11Display::Dispatch(const xcb_generic_event_t& event) {
    const int64_t now = Monotonic.NowMs();
    const uint8_t type = event.response_type & 0x7F;
    if (Hold && Hold->Handle(event, now)) return std::nullopt;
    if (X->HasRandr() && (type == X->RandrFirstEvent() + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
                          type == X->RandrFirstEvent() + XCB_RANDR_NOTIFY)) {
        if (!MonitorsDueMs) MonitorsDueMs = now + MonitorSettleMs;
        return std::nullopt;
    }
    if (Keys.Handle(event)) return std::nullopt;
    switch (type) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            const TKeyInput key = Keys.Input(reinterpret_cast<const xcb_key_press_event_t&>(event),
                                             type == XCB_KEY_PRESS);
            Held.Note(key);
            return KeyEventOf(key);
        }
        case XCB_EXPOSE: {
            const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
            if (e.window == Main) {
                ExposeScreen(e.x, e.y, e.width, e.height);
            } else if (Host && e.window == Host->Id()) {
                ExposeScreen(e.x, e.y, e.width, e.height);
                if (e.count == 0) FillBeyondAnimation();
            } else if (Mirrors) {
                Mirrors->Exposed(e.window);
            }
            return std::nullopt;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(event);
            if (e.type == X->Atoms().WmProtocols && e.format == 32 &&
                e.data.data32[0] == X->Atoms().WmDeleteWindow && e.window == Main)
                return CloseEvent();
            return std::nullopt;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            if (Host && Open && Host->Resized(e)) FillBeyondAnimation();
            return std::nullopt;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
            if (Host && e.window == Host->Id()) EndWithoutHostWindow(Host->Id());
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::optional<int64_t> TX11Display::NextOwnDeadlineMs() const {
    std::optional<int64_t> next = Hold ? Hold->NextDeadlineMs() : std::nullopt;
    if (MonitorsDueMs && (!next || *MonitorsDueMs < *next)) next = MonitorsDueMs;
    return next;
}

void TX11Display::Tick() {
    const int64_t now = Monotonic.NowMs();
    if (X->HostGone()) EndWithoutHostWindow(Host->Id());
    if (MonitorsDueMs && *MonitorsDueMs <= now) {
        MonitorsDueMs.reset();
        Monitors = ReadMonitors(*X);
        FollowMonitors();
    }
    if (Hold) Hold->Tick(now);
}

std::optional<TDisplayEvent> TX11Display::WaitEvent(std::optional<int64_t> deadlineMs) {
    // The keyboard's map is read once the first frame is out: it costs round trips.
    if (Presented && Open) Keys.Start();
    for (;;) {
        if (!Pending.empty()) {
            const TDisplayEvent event = Pending.front();
            Pending.pop_front();
            return event;
        }
        while (auto event = X->Queued())
            if (auto translated = Dispatch(*event)) return translated;
        Tick();
        const int64_t now = Monotonic.NowMs();
        const std::optional<int64_t> own = NextOwnDeadlineMs();
        std::optional<int64_t> due = deadlineMs;
        if (own && (!due || *own < *due)) due = own;
        if (deadlineMs && *deadlineMs <= now) return std::nullopt;
        X->Flush();
        // The replies Tick and the flush waited for may have brought events in with them:
        // those are in XCB's queue, and the socket says nothing more of them.
        if (auto event = X->Queued()) {
            if (auto translated = Dispatch(*event)) return translated;
            continue;
        }
        switch (WaitForInput(X->Descriptor(), &Signals, due, Monotonic)) {
            case TWaitResult::Signal:
                return CloseEvent();
            case TWaitResult::Readable:
                if (auto event = X->Read())
                    if (auto translated = Dispatch(*event)) return translated;
                break;
            case TWaitResult::TimedOut:
                break;
        }
    }
}

void TX11Display::Present() {
    if (!Surface) return;
    PixmanRegion& damage = Surface->Damage;
    if (!Open) {
        damage.Clear();
        return;
    }
    damage.IntersectRect(Surface->Bounds());
    int count = 0;
    const pixman_box32_t* boxes = damage.Boxes(count);
    const bool mirrorsWant = Mirrors && Mirrors->WantWhole();
    if (count == 0 && !mirrorsWant) return;
    // On the stack: a present happens on every pass through an empty queue.
    std::array<pixman_box32_t, MaxPresentRects> rects;
    int used = 0;
    if (count > MaxPresentRects) {
        const RECT b = damage.Bounds();
        rects[used++] = pixman_box32_t{b.left, b.top, b.right, b.bottom};
    } else {
        for (int i = 0; i < count; ++i) rects[size_t(used++)] = boxes[i];
    }
    const RECT shownArea = damage.Bounds();
    damage.Clear();
    // A screen of one colour is shown by a fill on the X server, its pixels unwritten; any
    // other is shown from its pixels, so what they hold pending is written first (only in the
    // rows shown: after a fill of the screen, a scroll shows the band's rows alone).
    const std::optional<Pixel> colour = Surface->UniformColour();
    if (used > 0) {
        if (colour) {
            Shown->Fill(rects.data(), used, *colour);
        } else {
            Surface->SettleRows(shownArea.top, shownArea.bottom);
            Shown->Put(rects.data(), used);
            PixelsWritten = true;
        }
    }
    if (Mirrors) Mirrors->Show(*Surface, rects.data(), used, colour);
    const RECT all = Surface->Bounds();
    if (colour && PixelsWritten && shownArea.left == all.left && shownArea.top == all.top &&
        shownArea.right == all.right && shownArea.bottom == all.bottom && used == 1)
        GiveBackPixels(*colour);
    X->Flush();
    Presented = true;
}

void TX11Display::GiveBackPixels(Pixel colour) {
    // The whole screen is one colour again (a phrase has gone): the pages the phrase's band
    // wrote go back, so the memory held is that of the largest band, not of every band so far.
    // Two fills of the whole make every row wait for the colour (none is read or written
    // before); then no pixel is read from the pages before it is written again.
    Surface->FillRect(Surface->Bounds(), colour ^ 1);
    Surface->FillRect(Surface->Bounds(), colour);
    Surface->Damage.Clear();
    Shown->ReleasePixels();
    PixelsWritten = false;
}

void TX11Display::SetCursor(const TCursorShape* shape) {
    if (Host) return;  // a host window's pointer is its owner's
    const xcb_cursor_t old = Cursor;
    Cursor = shape ? MakeCursor(*X, *shape) : 0;
    if (Main) xcb_change_window_attributes(X->Get(), Main, XCB_CW_CURSOR, &Cursor);
    if (Mirrors) Mirrors->SetCursor(Cursor);
    if (old) xcb_free_cursor(X->Get(), old);
}

TMessageBoxResult TX11Display::MessageBox(const std::string& caption, const std::string& text,
                                          TMessageBoxButtons buttons) {
    const TMessageBoxResult unanswered =
        buttons == TMessageBoxButtons::YesNo ? TMessageBoxResult::No : TMessageBoxResult::Ok;
    // Standard error always gets the text: the box may be hidden.
    WriteBoxToStandardError(caption, text);
    if (!StartFailure.empty()) {
        std::fprintf(stderr, "(%s)\n", StartFailure.c_str());
        std::fflush(stderr);
    }
    if (Interrupted) return unanswered;  // a close signal answered a box before: the end is near
    if (Host) {
        // A box would open under the saver's window, with the keyboard in the saver's grab:
        // never seen, never answered.
        std::fputs("(no message box is shown inside a screen saver's window)\n", stderr);
        std::fflush(stderr);
        return unanswered;
    }
    std::string why;
    const std::optional<TBoxVisual> visual = FindBoxVisual(*X, why);
    if (!visual) {
        std::fprintf(stderr, "(no message box could be shown: %s)\n", why.c_str());
        std::fflush(stderr);
        return unanswered;
    }
    TFailureBox box(caption, text, buttons);
    if (Hold) Hold->Suspend();
    const auto other = [this](const xcb_generic_event_t& e) {
        if (auto translated = Dispatch(e))
            if (translated->What == TDisplayEvent::Kind::Expose) Pending.push_back(*translated);
        Tick();
        Present();
    };
    std::optional<TMessageBoxResult> answer;
    try {
        answer = RunFailureBox(*X, Keys, &Signals, Monotonic, *visual, *MainBounds, box, other);
    } catch (const std::bad_alloc&) {
        std::fputs("(no message box could be shown: out of memory)\n", stderr);
        std::fflush(stderr);
    }
    if (Hold) Hold->Resume(Monotonic.NowMs());
    X->Flush();
    if (!answer) Interrupted = true;
    return answer.value_or(unanswered);
}
