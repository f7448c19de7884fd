// TSdlDisplay on a private Xvfb: what the X server shows after each present is the screen
// surface's pixels, whether the damage went as an image of the pixels or, for a screen of
// one colour, as a fill on the server; and a wait with a deadline, which on X11 runs SDL's
// event pump only when the server has sent something, still sees every key.
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/backends/sdl/SdlDisplay.h"
#include "platform/drawing/DC.h"
#include "platform/drawing/GdiObjects.h"
#include "tests/e2e/XClient.h"
#include "tests/e2e/Xvfb.h"

namespace {

// The surface's pixels as the server would hold them.
TScreenImage Expected(const TSurface& s) {
    TScreenImage image;
    image.Width = s.Width();
    image.Height = s.Height();
    for (int y = 0; y < s.Height(); ++y)
        image.Pixels.insert(image.Pixels.end(), s.Row(y), s.Row(y) + s.Width());
    return image;
}

// The first pixel where the server's screen differs from expected, waiting up to 10 s for
// the server to have done what it was sent; empty when they agree.
std::string ServerDifference(TXClient& x, const TScreenImage& expected) {
    TScreenImage shown;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        shown = x.Screenshot();
        if (shown == expected) return "";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (shown.Width != expected.Width || shown.Height != expected.Height) return "screen size";
    for (size_t i = 0; i < shown.Pixels.size(); ++i)
        if (shown.Pixels[i] != expected.Pixels[i]) {
            char text[96];
            std::snprintf(text, sizeof text, "(%d, %d) shows 0x%06x, the surface holds 0x%06x",
                          int(i % size_t(shown.Width)), int(i / size_t(shown.Width)),
                          unsigned(shown.Pixels[i]), unsigned(expected.Pixels[i]));
            return text;
        }
    return "";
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

TEST(SdlDisplayOnX, TheServerShowsTheSurfaceAfterEveryPresent) {
    TXvfb server(320, 200);
    ASSERT_NE(server.Name(), "") << server.Error();
    setenv("DISPLAY", server.Name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    {
        TXClient x(server.Name());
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
    // What happens between the key and the wait; a present of part of the screen waits for
    // the server's reply, and Xlib then reads the key along with it into its own queue,
    // where no wait on the socket sees it.
    std::function<void(TSdlDisplay&)> Between;
};

TEST(SdlDisplayOnX, AWaitWithADeadlineSeesEveryKey) {
    TXvfb server(320, 200);
    ASSERT_NE(server.Name(), "") << server.Error();
    setenv("DISPLAY", server.Name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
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
            {"a present of part of the screen between",
             [](TSdlDisplay& d) {
                 TSurface& s = *d.Screen();
                 {
                     TSurfaceDC dc(s);
                     Paint(dc, {10, 10, 60, 40}, RGB(0, 128, 255));
                 }
                 d.Present();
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
