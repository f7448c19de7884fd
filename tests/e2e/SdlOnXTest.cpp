// TSdlDisplay on a private Xvfb: what the X server shows after each present is the screen
// surface's pixels, whether the damage went as an image of the pixels (from shared memory of
// the display's own, or through SDL's framebuffer where the server has no MIT-SHM) or, for a
// screen of one colour, as a fill on the server, and also after the window is resized; and a
// wait with a deadline, which on X11 runs SDL's
// event pump only when the server has sent something, still sees every key.
#include <SDL.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/sdl/SdlDisplay.h"
#include "platform/backends/sdl/X11Presenter.h"
#include "platform/drawing/DC.h"
#include "platform/drawing/GdiObjects.h"
#include "tests/e2e/XClient.h"
#include "tests/e2e/Xvfb.h"

namespace {

// SDL, started after this, goes to server's display and to no session bus.
void UseServer(const TXvfb& server) {
    setenv("DISPLAY", server.Name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// The surface's pixels as the server would hold them.
TScreenImage Expected(const TSurface& s) {
    TScreenImage image;
    image.Width = s.Width();
    image.Height = s.Height();
    for (int y = 0; y < s.Height(); ++y)
        image.Pixels.insert(image.Pixels.end(), s.Row(y), s.Row(y) + s.Width());
    return image;
}

// The first pixel of expected's area (from the screen's top left corner) where the server's
// screen differs from it; empty when they agree.
std::string FirstDifference(const TScreenImage& shown, const TScreenImage& expected) {
    if (shown.Width < expected.Width || shown.Height < expected.Height) return "screen size";
    for (int y = 0; y < expected.Height; ++y)
        for (int x = 0; x < expected.Width; ++x) {
            const uint32_t is = shown.Pixels[size_t(y) * size_t(shown.Width) + size_t(x)];
            const uint32_t held = expected.Pixels[size_t(y) * size_t(expected.Width) + size_t(x)];
            if (is == held) continue;
            char text[96];
            std::snprintf(text, sizeof text, "(%d, %d) shows 0x%06x, the surface holds 0x%06x", x,
                          y, unsigned(is), unsigned(held));
            return text;
        }
    return "";
}

// The same, waiting up to 10 s for the server to have done what it was sent.
std::string ServerDifference(TXClient& x, const TScreenImage& expected) {
    std::string why;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        why = FirstDifference(x.Screenshot(), expected);
        if (why.empty()) return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return why;
}

void Paint(TDC& dc, const RECT& r, COLORREF c) {
    TBrush brush(c);
    dc.SelectObject(brush);
    TRegion region(r);
    dc.PaintRgn(region);
}

// A step that paints the whole surface in colour c.
std::function<void(TDC&, int, int)> Whole(COLORREF c) {
    return [c](TDC& dc, int w, int h) { Paint(dc, {0, 0, w, h}, c); };
}

struct TStep {
    const char* Name;
    std::function<void(TDC&, int w, int h)> Draw;
    bool OneColour;  // the surface is then one colour
};

// The servers the screen is shown on: one that attaches the display's shared memory, and
// one without MIT-SHM, where SDL's framebuffer puts plain images.
struct TServerKind {
    const char* Name;
    std::vector<std::string> Options;
};

// Five one-pixel shifts of band, each with "tout va bien" drawn into the uncovered column,
// the text's left edge first events x 5 pixels left of it.
std::function<void(TDC&, int, int)> Marquee(RECT band, int events) {
    return [band, events](TDC& dc, int, int) {
        for (int i = 0; i < 5; ++i) {
            {
                TRegion strip(band);
                dc.SelectClipRgn(strip);
            }
            TRegion update;
            dc.ScrollDC(1, 0, band, band, &update, nullptr);
            dc.SelectClipRgn(update);
            dc.TextOut(band.left - 4 - events - i, band.top + 5, "tout va bien", -1);
        }
    };
}

class SdlDisplayOnXServers : public testing::TestWithParam<TServerKind> {
protected:
    void SetUp() override {
        ASSERT_NE(Server.Name(), "") << Server.Error();
        UseServer(Server);
    }

    TXvfb Server{320, 200, 24, GetParam().Options};
};

INSTANTIATE_TEST_SUITE_P(Kinds, SdlDisplayOnXServers,
                         testing::Values(TServerKind{"SharedMemory", {}},
                                         TServerKind{"NoMitShm", {"-extension", "MIT-SHM"}}),
                         [](const testing::TestParamInfo<TServerKind>& info) {
                             return std::string(info.param.Name);
                         });

TEST_P(SdlDisplayOnXServers, TheServerShowsTheSurfaceAfterEveryPresent) {
    {
        TXClient x(Server.Name());
        ASSERT_TRUE(x.Connected());
        TSdlDisplay display;
        ASSERT_EQ(display.NoDisplayReason(), "");
        display.OpenWindow();
        TSurface& s = *display.Screen();
        const RECT band{0, 80, 320, 130};
        const std::vector<TStep> steps = {
            {"the whole in red", Whole(RGB(255, 0, 0)), true},
            {"a part in green",
             [](TDC& dc, int, int) {
                 Paint(dc, {10, 20, 90, 60}, RGB(0, 255, 0));
             },
             false},
            {"the whole in blue", Whole(RGB(0, 0, 255)), true},
            {"the whole in blue again", Whole(RGB(0, 0, 255)), true},
            {"text", [](TDC& dc, int, int) { dc.TextOut(30, 90, "tout va bien", -1); }, false},
            {"the band shifted",
             [band](TDC& dc, int, int) {
                 for (int i = 0; i < 7; ++i) dc.ScrollDC(1, 0, band, band, nullptr, nullptr);
             },
             false},
            // As the marquee draws: text into each uncovered column, over several presents.
            {"the band shifted with text", Marquee(band, 0), false},
            {"the band shifted with more text", Marquee(band, 5), false},
            {"the band shifted with the rest of the text", Marquee(band, 10), false},
            {"a part in the colour around it",
             [](TDC& dc, int, int) {
                 Paint(dc, {200, 0, 320, 40}, RGB(0, 0, 255));
             },
             false},
            {"the whole in red again", Whole(RGB(255, 0, 0)), true},
        };
        for (const TStep& step : steps) {
            SCOPED_TRACE(step.Name);
            {
                TSurfaceDC dc(s);
                step.Draw(dc, s.Width(), s.Height());
            }
            EXPECT_EQ(s.UniformColour().has_value(), step.OneColour);
            display.Present();
            ASSERT_EQ(ServerDifference(x, Expected(s)), "");
        }
    }
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

TEST_P(SdlDisplayOnXServers, AResizedWindowKeepsThePixelsAndShowsTheNewSurface) {
    TXClient x(Server.Name());
    ASSERT_TRUE(x.Connected());
    TSdlDisplay display;
    ASSERT_EQ(display.NoDisplayReason(), "");
    display.OpenWindow();
    TSurface* screen = display.Screen();
    screen->FillRect(screen->Bounds(), ToPixel(RGB(0, 0, 255)));
    screen->FillRect(RECT{100, 50, 140, 90}, ToPixel(RGB(255, 255, 0)));
    display.Present();
    ASSERT_EQ(ServerDifference(x, Expected(*screen)), "");

    SDL_Window* window = SDL_GetWindowFromID(display.SdlWindowId());
    ASSERT_NE(window, nullptr);
    SDL_SetWindowSize(window, 240, 150);
    std::vector<TDisplayEvent> events;
    for (int i = 0; i < 100 && screen->Width() != 240; ++i)
        while (auto e = display.WaitEvent(TMonotonicClock().NowMs() + 20)) events.push_back(*e);
    ASSERT_EQ(display.Screen(), screen);
    ASSERT_EQ(screen->Width(), 240);
    ASSERT_EQ(screen->Height(), 150);
    EXPECT_EQ(screen->ColorAt(120, 70), RGB(255, 255, 0)) << "the pixels that fit are kept";
    EXPECT_EQ(screen->ColorAt(239, 149), RGB(0, 0, 255));
    for (const TDisplayEvent& e : events)
        EXPECT_NE(int(e.What), int(TDisplayEvent::Kind::Expose))
            << "a smaller screen uncovers none";
    screen->FillRect(RECT{0, 0, 30, 30}, ToPixel(RGB(0, 255, 0)));
    display.Present();
    EXPECT_EQ(ServerDifference(x, Expected(*screen)), "");

    // Closed, the window leaves the screen and its pixels in place.
    const Pixel* pixels = screen->Data();
    display.CloseWindow();
    ASSERT_EQ(display.Screen(), screen);
    EXPECT_EQ(screen->Data(), pixels);
    EXPECT_EQ(screen->ColorAt(10, 10), RGB(0, 255, 0));
    screen->FillRect(RECT{0, 0, 1, 1}, 0);
    display.Present();
    EXPECT_EQ(screen->ColorAt(0, 0), RGB(0, 0, 0));
}

// The display's own shared memory is used only where the server attaches it and shows its
// pixels as they are; elsewhere the presenter says why not, and SDL's framebuffer serves.
TEST(SdlDisplayOnX, APresenterIsMadeOnlyWhereTheServerShowsItsPixelsAsTheyAre) {
    struct TCase {
        const char* Name;
        int Depth;
        std::vector<std::string> Options;
        const char* Why;  // empty: a presenter is made
    };
    const std::vector<TCase> cases = {
        {"a server with MIT-SHM", 24, {}, ""},
        {"a server without MIT-SHM", 24, {"-extension", "MIT-SHM"}, "the X server has no MIT-SHM"},
        {"a screen of depth 16", 16, {}, "the window's pixels are not x8r8g8b8"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TXvfb server(320, 200, c.Depth, c.Options);
        ASSERT_NE(server.Name(), "") << server.Error();
        UseServer(server);
        TXClient x(server.Name());
        ASSERT_TRUE(x.Connected());
        TSdlDisplay display;
        ASSERT_EQ(display.NoDisplayReason(), "");
        display.OpenWindow();
        SDL_Window* window = SDL_GetWindowFromID(display.SdlWindowId());
        ASSERT_NE(window, nullptr);
        std::string why;
        std::unique_ptr<TX11Presenter> presenter = TX11Presenter::Make(window, 320, 200, why);
        EXPECT_EQ(why, c.Why);
        EXPECT_EQ(presenter != nullptr, why.empty());
        if (!presenter) continue;
        ASSERT_EQ(presenter->Width(), 320);
        ASSERT_EQ(presenter->Height(), 200);
        // Its pixels, put on the window more times than it sends without waiting, end on the
        // screen as the last put left them.
        TSurface pixels(presenter->Pixels(), 320, 200, 320);
        for (int i = 0; i <= TX11Presenter::MaxUnconfirmed; ++i) {
            pixels.FillRect(pixels.Bounds(), ToPixel(RGB(0, 0, 8 * i)));
            pixels.FillRect(RECT{i, 10, i + 50, 60}, ToPixel(RGB(255, 128, 0)));
            const SDL_Rect whole{0, 0, 320, 200};
            presenter->Put(&whole, 1);
        }
        EXPECT_EQ(ServerDifference(x, Expected(pixels)), "");
    }
}

// A server that cannot reach the display's segment (one in another IPC namespace here, as a
// remote server would be) refuses the attach: the presenter says so, the refusal ends nothing,
// and SDL's framebuffer shows the screen. Run in a child process of its own, which alone
// moves to a new IPC namespace.
TEST(SdlDisplayOnX, AServerThatCannotAttachTheSegmentLeavesTheScreenToSdl) {
    TXvfb server(320, 200);
    ASSERT_NE(server.Name(), "") << server.Error();
    UseServer(server);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        std::string said;
        if (unshare(CLONE_NEWIPC) != 0) {
            said = "unshare refused";
        } else {
            TXClient x(server.Name());
            TSdlDisplay display;
            display.OpenWindow();
            std::string why;
            const bool made = TX11Presenter::Make(SDL_GetWindowFromID(display.SdlWindowId()), 320,
                                                  200, why) != nullptr;
            TSurface& s = *display.Screen();
            s.FillRect(s.Bounds(), ToPixel(RGB(0, 0, 255)));
            s.FillRect(RECT{20, 30, 90, 70}, ToPixel(RGB(255, 255, 0)));
            display.Present();
            const std::string difference = ServerDifference(x, Expected(s));
            said = (made ? std::string("made") : why) + "; " +
                   (difference.empty() ? std::string("shown") : difference);
        }
        (void)!write(fds[1], said.data(), said.size());
        _exit(0);
    }
    close(fds[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    if (said == "unshare refused") GTEST_SKIP() << "no new IPC namespace can be made here";
    EXPECT_EQ(said, "the X server cannot attach the shared memory; shown");
}

// Waits with a deadline far away: an event that arrives must end the wait long before it, not
// wait there for the pump at the deadline.
std::optional<TDisplayEvent> WaitLong(TSdlDisplay& display) {
    const int64_t deadline = TMonotonicClock().NowMs() + 20000;
    std::optional<TDisplayEvent> event = display.WaitEvent(deadline);
    EXPECT_LT(TMonotonicClock().NowMs(), deadline) << "the event was kept until the deadline";
    return event;
}

// Takes everything the window's opening sent, up to the first wait that ends with nothing.
void Drain(TSdlDisplay& display) {
    while (display.WaitEvent(TMonotonicClock().NowMs() + 300)) {
    }
}

struct TKeyWait {
    const char* Name;
    // What happens between the key and the wait; a present of part of the screen may wait
    // for the server's reply (SDL's framebuffer does at every present, the display's own
    // shared memory once several have gone unconfirmed), and Xlib then reads the key along
    // with it into its own queue, where no wait on the socket sees it.
    std::function<void(TSdlDisplay&)> Between;
};

TEST(SdlDisplayOnX, AWaitWithADeadlineSeesEveryKey) {
    TXvfb server(320, 200);
    ASSERT_NE(server.Name(), "") << server.Error();
    UseServer(server);
    {
        TXClient x(server.Name());
        ASSERT_TRUE(x.Connected());
        ASSERT_TRUE(x.HasTestAndFixes());
        TSdlDisplay display;
        ASSERT_EQ(display.NoDisplayReason(), "");
        display.OpenWindow();
        Drain(display);
        const std::vector<TKeyWait> cases = {
            {"nothing between", [](TSdlDisplay&) {}},
            {"presents of part of the screen between",
             [](TSdlDisplay& d) {
                 TSurface& s = *d.Screen();
                 for (int i = 0; i <= TX11Presenter::MaxUnconfirmed; ++i) {
                     {
                         TSurfaceDC dc(s);
                         Paint(dc, {10 + i, 10, 60, 40}, RGB(0, 128, 255 - i));
                     }
                     d.Present();
                 }
             }},
        };
        for (const TKeyWait& c : cases) {
            SCOPED_TRACE(c.Name);
            x.TapKey(XK_a);
            c.Between(display);
            const std::optional<TDisplayEvent> down = WaitLong(display);
            ASSERT_TRUE(down.has_value());
            EXPECT_EQ(down->What, TDisplayEvent::Kind::KeyDown);
            EXPECT_EQ(down->VirtualKey, uint32_t('A'));
            const std::optional<TDisplayEvent> up = WaitLong(display);
            ASSERT_TRUE(up.has_value());
            EXPECT_EQ(up->What, TDisplayEvent::Kind::KeyUp);
        }
        // With nothing sent, the wait ends at its deadline with nothing.
        EXPECT_FALSE(display.WaitEvent(TMonotonicClock().NowMs() + 50).has_value());
    }
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

}  // namespace
