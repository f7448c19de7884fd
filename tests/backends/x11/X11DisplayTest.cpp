// The X11 display on a private Xvfb: what the server shows after each present is the screen
// surface's pixels, whether the damage went from shared memory, as plain images where the
// server has no MIT-SHM or cannot attach the segment, or as a fill for a screen of one
// colour, at depth 24, 30 and 16; a depth of 8 gives a reason; every key reaches a wait with
// a deadline; close requests and signals are close events.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Except.h"
#include "platform/drawing/DC.h"
#include "platform/drawing/GdiObjects.h"
#include "tests/backends/x11/OnServer.h"
#include "tests/e2e/XClient.h"
#include "tests/e2e/Xvfb.h"

namespace {

using namespace x11test;

void Paint(TDC& dc, const RECT& r, COLORREF c) {
    TBrush brush(c);
    dc.SelectObject(brush);
    TRegion region(r);
    dc.PaintRgn(region);
}

std::function<void(TDC&, int, int)> Whole(COLORREF c) {
    return [c](TDC& dc, int w, int h) { Paint(dc, {0, 0, w, h}, c); };
}

// Five one-pixel shifts of band, each with text drawn into the uncovered column, the text's
// left edge first `events` x 5 pixels left of it: as the marquee draws.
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

struct TStep {
    const char* Name;
    std::function<void(TDC&, int w, int h)> Draw;
    bool OneColour;  // the surface is then one colour
};

struct TServerKind {
    const char* Name;
    int Width;  // odd: rows of 16-bit pixels padded to 32 bits
    int Depth;
    std::vector<std::string> Options;
    bool SharedMemory;  // the screen reaches the server through shared memory
};

void PrintTo(const TServerKind& k, std::ostream* os) {
    *os << k.Name;
}

class X11DisplayOnServers : public testing::TestWithParam<TServerKind> {
protected:
    void SetUp() override { ASSERT_NE(Server.Name(), "") << Server.Error(); }

    TXvfb Server{GetParam().Width, 200, GetParam().Depth, GetParam().Options};
    const int W = GetParam().Width;
};

INSTANTIATE_TEST_SUITE_P(
    Kinds, X11DisplayOnServers,
    testing::Values(TServerKind{"SharedMemory", 320, 24, {}, true},
                    TServerKind{"NoMitShm", 320, 24, {"-extension", "MIT-SHM"}, false},
                    TServerKind{"Depth30", 320, 30, {}, true},
                    TServerKind{"Depth30NoMitShm", 320, 30, {"-extension", "MIT-SHM"}, false},
                    TServerKind{"Depth16", 320, 16, {}, true},
                    TServerKind{"Depth16OddWidth", 321, 16, {}, true},
                    TServerKind{
                        "Depth16OddWidthNoMitShm", 321, 16, {"-extension", "MIT-SHM"}, false}),
    [](const testing::TestParamInfo<TServerKind>& info) { return std::string(info.param.Name); });

TEST_P(X11DisplayOnServers, TheServerShowsTheSurfaceAfterEveryPresent) {
    {
        auto display = OpenOn(Server.Name());
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(display->ScreenWidth(), W);
        EXPECT_EQ(display->ScreenHeight(), 200);
        display->OpenWindow();
        ASSERT_TRUE(display->PixelFormat().has_value());
        const TPixelFormat format = *display->PixelFormat();
        EXPECT_EQ(display->SharedMemory(), GetParam().SharedMemory);
        TSurface& s = *display->Screen();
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
            {"the band shifted with text", Marquee(band, 0), false},
            {"the band shifted with more text", Marquee(band, 5), false},
            {"the band shifted with the rest of the text", Marquee(band, 10), false},
            {"a part in an odd colour",
             [](TDC& dc, int, int) {
                 Paint(dc, {200, 0, 320, 40}, RGB(17, 130, 201));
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
            display->Present();
            ASSERT_EQ(ServerDifference(Server.Name(), 0, 0, W, 200, AsShown(s, format)), "");
        }
        // Closed, the windows go and the screen with its pixels stays.
        const Pixel* pixels = s.Data();
        display->CloseWindow();
        EXPECT_EQ(display->Screen(), &s);
        EXPECT_EQ(s.Data(), pixels);
        EXPECT_EQ(display->MainWindow(), 0u);
        s.FillRect(RECT{0, 0, 1, 1}, 0);
        display->Present();
    }
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

// Presents sent many more times than the display sends without waiting end on the screen as
// the last left them.
TEST_P(X11DisplayOnServers, ManyPresentsInARowEndAsTheLastLeftTheScreen) {
    auto display = OpenOn(Server.Name());
    ASSERT_NE(display, nullptr);
    display->OpenWindow();
    TSurface& s = *display->Screen();
    for (int i = 0; i <= 3 * TX11Presenter::MaxUnconfirmed; ++i) {
        s.FillRect(s.Bounds(), ToPixel(RGB(0, 0, uint8_t(8 * i))));
        s.FillRect(RECT{i, 10, i + 50, 60}, ToPixel(RGB(255, 128, 0)));
        display->Present();
    }
    EXPECT_EQ(ServerDifference(Server.Name(), 0, 0, W, 200, AsShown(s, *display->PixelFormat())),
              "");
}

// A server that cannot reach the display's segment (one in another IPC namespace here, as a
// remote server would be) refuses the attach: the refusal ends nothing, and the screen is put
// as plain images. Run in a child process of its own, which alone moves to a new namespace.
TEST(X11DisplayOnX, AServerThatCannotAttachTheSegmentGetsPlainImages) {
    TXvfb server(320, 200);
    ASSERT_NE(server.Name(), "") << server.Error();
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
            auto display = OpenOn(server.Name());
            display->OpenWindow();
            TSurface& s = *display->Screen();
            s.FillRect(s.Bounds(), ToPixel(RGB(0, 0, 255)));
            s.FillRect(RECT{20, 30, 90, 70}, ToPixel(RGB(255, 255, 0)));
            display->Present();
            const std::string difference = ServerDifference(server.Name(), 0, 0, 320, 200,
                                                            AsShown(s, *display->PixelFormat()));
            said = std::string(display->SharedMemory() ? "shared" : "plain") + "; " +
                   (difference.empty() ? std::string("shown") : difference);
        }
        (void)!write(fds[1], said.data(), said.size());
        _exit(0);
    }
    close(fds[1]);
    const std::string said = ReadToEnd(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    if (said == "unshare refused") GTEST_SKIP() << "no new IPC namespace can be made here";
    EXPECT_EQ(said, "plain; shown");
}

// At depth 8 nothing can be shown: the window is refused, and the reason goes to standard
// error with the failure text. (A SIGTERM already there answers the box that follows.)
TEST(X11DisplayOnX, ADepthOf8IsRefusedWithTheReason) {
    TXvfb server(320, 200, 8);
    ASSERT_NE(server.Name(), "") << server.Error();
    auto display = OpenOn(server.Name());
    ASSERT_NE(display, nullptr);
    EXPECT_FALSE(display->PixelFormat().has_value());
    EXPECT_THROW(display->OpenWindow(), TXWindow);
    EXPECT_EQ(display->Screen(), nullptr);
    testing::internal::CaptureStderr();
    kill(getpid(), SIGTERM);
    EXPECT_EQ(display->MessageBox("Unhandled Exception", "It failed.", TMessageBoxButtons::Ok),
              TMessageBoxResult::Ok);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unhandled Exception\nIt failed.\n(the X screen is of depth 8"),
              std::string::npos)
        << err;
}

// Every key reaches a wait with a deadline far away: an event that arrives ends the wait at
// once, whether or not presents that wait for the server came between.
TEST(X11DisplayOnX, AWaitWithADeadlineSeesEveryKey) {
    TXvfb server(320, 200);
    ASSERT_NE(server.Name(), "") << server.Error();
    TXClient x(server.Name());
    ASSERT_TRUE(x.Connected());
    ASSERT_TRUE(x.HasTestAndFixes());
    auto display = OpenOn(server.Name());
    ASSERT_NE(display, nullptr);
    display->OpenWindow();
    display->Present();
    Drain(*display);
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"nothing between", [] {}},
        {"presents of part of the screen between",
         [&] {
             TSurface& s = *display->Screen();
             for (int i = 0; i <= TX11Presenter::MaxUnconfirmed; ++i) {
                 s.FillRect(RECT{10 + i, 10, 60, 40}, ToPixel(RGB(0, 128, uint8_t(255 - i))));
                 display->Present();
             }
         }},
    };
    for (const auto& [name, between] : cases) {
        SCOPED_TRACE(name);
        x.TapKey(XK_a);
        between();
        const std::optional<TDisplayEvent> down = NextEvent(*display);
        ASSERT_TRUE(down.has_value());
        EXPECT_EQ(down->What, TDisplayEvent::Kind::KeyDown);
        EXPECT_EQ(down->VirtualKey, uint32_t('A'));
        const std::optional<TDisplayEvent> up = NextEvent(*display);
        ASSERT_TRUE(up.has_value());
        EXPECT_EQ(up->What, TDisplayEvent::Kind::KeyUp);
    }
    // With nothing sent, the wait ends at its deadline with nothing.
    EXPECT_FALSE(display->WaitEvent(display->Clock().NowMs() + 50).has_value());
}

// A window manager's close request and the two close signals each come as one Close.
TEST(X11DisplayOnX, CloseRequestsAndSignalsAreCloseEvents) {
    TXvfb server(320, 200);
    ASSERT_NE(server.Name(), "") << server.Error();
    TXClient x(server.Name());
    ASSERT_TRUE(x.Connected());
    auto display = OpenOn(server.Name());
    ASSERT_NE(display, nullptr);
    display->OpenWindow();
    display->Present();
    Drain(*display);
    x.RequestClose(display->MainWindow());
    auto close = NextEvent(*display);
    ASSERT_TRUE(close.has_value());
    EXPECT_EQ(close->What, TDisplayEvent::Kind::Close);
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        kill(getpid(), signal);
        auto e = NextEvent(*display);
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->What, TDisplayEvent::Kind::Close);
    }
}

}  // namespace
