// The Wayland display against real headless compositors: sway (the layer shell, two outputs)
// and weston (fullscreen toplevels), each started by the test and stopped at its end. The
// display is opened in this process; pixels are read back with grim, keys typed with wtype.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backends/OpenDisplay.h"
#include "platform/backends/shared/MirrorGeometry.h"
#include "platform/backends/wayland/WaylandDisplay.h"
#include "platform/windows/Keys.h"
#include "tests/backends/wayland/Compositor.h"

namespace {

using Kind = TDisplayEvent::Kind;

constexpr int64_t Limit = 60000;  // for a broken run, not a measure of speed, ms

// Runs the display's loop until done() holds, keeping the events it gives; false when the
// limit passed first.
bool Pump(TDisplay& display, const std::function<bool()>& done,
          std::vector<TDisplayEvent>* events = nullptr) {
    const int64_t until = display.Clock().NowMs() + Limit;
    while (!done()) {
        if (display.Clock().NowMs() > until) return false;
        if (auto e = display.WaitEvent(display.Clock().NowMs() + 20); e && events)
            events->push_back(*e);
    }
    return true;
}

std::unique_ptr<TWaylandDisplay> Connect(const TCompositor& compositor) {
    compositor.UseInThisProcess();
    std::string reason;
    std::unique_ptr<TWaylandConnection> connection = TWaylandConnection::Connect(reason);
    EXPECT_TRUE(connection) << reason;
    return connection ? std::make_unique<TWaylandDisplay>(std::move(connection)) : nullptr;
}

// Presents what the screen holds and runs the loop until every output shows it.
void ShowAll(TWaylandDisplay& display) {
    display.Present();
    ASSERT_TRUE(Pump(display, [&] { return display.AllShown(); }));
}

std::string Hex(uint32_t rgb) {
    char s[16];
    std::snprintf(s, sizeof s, "%06x", rgb & 0xffffff);
    return s;
}

// "" when the image shows expected(x, y) at every pixel; else the first pixel that does not.
std::string Differs(const TImage& image, int w, int h,
                    const std::function<uint32_t(int, int)>& expected) {
    if (image.Width != w || image.Height != h)
        return "image " + std::to_string(image.Width) + "x" + std::to_string(image.Height) +
               ", expected " + std::to_string(w) + "x" + std::to_string(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (image.At(x, y) != (expected(x, y) & 0xffffff))
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       Hex(image.At(x, y)) + ", expected " + Hex(expected(x, y));
    return "";
}

// What a mirror of w x h shows of screen: the shared scaler's picture, black around it.
std::vector<Pixel> MirrorOf(const TSurface& screen, int w, int h) {
    std::vector<Pixel> mirror(size_t(w) * size_t(h));
    TMirrorScaler(screen.Width(), screen.Height(), w, h).CopyWhole(screen, mirror.data(), w);
    return mirror;
}

constexpr int MainW = 640, MainH = 480;
constexpr int SecondW = 1000, SecondH = 500;

class WaylandOnSway : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Sway = TCompositor::Sway({{MainW, MainH}, {SecondW, SecondH}}).release();
        // A keyboard on the seat from the start, as on any desktop: wtype's virtual
        // keyboard, which then sleeps.
        if (Sway->Failure().empty())
            Keyboard = Sway->Start({"wtype", "-s", "3600000", "-k", "F24"}).release();
    }
    static void TearDownTestSuite() {
        delete Keyboard;
        delete Sway;
        Keyboard = nullptr;
        Sway = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(Sway->Failure().empty()) << Sway->Failure();
        Display = Connect(*Sway);
        ASSERT_TRUE(Display);
    }
    void TearDown() override {
        Display.reset();
        if (HasFailure()) std::fprintf(stderr, "sway's log:\n%s\n", Sway->Log().c_str());
    }

    // Opens the window and waits until every output shows it and the keyboard is on it.
    void Open() {
        Display->OpenWindow();
        ShowAll(*Display);
        ASSERT_TRUE(Pump(*Display, [&] { return Display->HasKeyboard(); }));
    }

    static TCompositor* Sway;
    static TChild* Keyboard;
    std::unique_ptr<TWaylandDisplay> Display;
};
TCompositor* WaylandOnSway::Sway = nullptr;
TChild* WaylandOnSway::Keyboard = nullptr;

TEST_F(WaylandOnSway, TheScreenIsTheFirstOutputInDevicePixelsOnTheLayerShell) {
    EXPECT_EQ(Display->ScreenWidth(), MainW);
    EXPECT_EQ(Display->ScreenHeight(), MainH);
    EXPECT_TRUE(Display->OnLayerShell());
    Display->OpenWindow();
    EXPECT_EQ(Display->SurfaceCount(), 2u);
}

TEST_F(WaylandOnSway, TheMainOutputShowsEveryPixelAndTheOtherTheScaledPictureOnBlack) {
    Open();
    TSurface& screen = *Display->Screen();
    screen.FillRect(RECT{0, 0, MainW / 2, MainH}, 0x0000ff);
    screen.FillRect(RECT{MainW / 2, 0, MainW, MainH}, 0x00ff00);
    screen.FillRect(RECT{100, 100, 110, 107}, 0xff0000);
    screen.FillRect(RECT{MainW - 1, MainH - 1, MainW, MainH}, 0xffffff);
    ShowAll(*Display);

    EXPECT_EQ(Differs(Sway->Grab(Sway->OutputName(0)), MainW, MainH,
                      [&](int x, int y) { return screen.At(x, y); }),
              "");
    const std::vector<Pixel> mirror = MirrorOf(screen, SecondW, SecondH);
    EXPECT_EQ(Differs(Sway->Grab(Sway->OutputName(1)), SecondW, SecondH,
                      [&](int x, int y) { return mirror[size_t(y) * SecondW + size_t(x)]; }),
              "");
}

// Each step leaves one of the two buffers behind the screen (or the one-colour layer over
// them); a buffer that missed a change must catch up before it is shown again.
TEST_F(WaylandOnSway, OneColourAndChangedRectanglesLeaveNothingStaleOnAnyOutput) {
    Open();
    TSurface& screen = *Display->Screen();
    struct TStep {
        const char* What;
        std::function<void()> Draw;
    };
    const std::vector<TStep> steps{
        {"the whole screen orange", [&] { screen.FillRect(screen.Bounds(), 0xff8000); }},
        {"a black square on it",
         [&] {
             screen.FillRect(RECT{300, 200, 340, 240}, 0);
         }},
        {"a band moved by a scroll-sized change",
         [&] {
             screen.FillRect(RECT{0, 400, 200, 420}, 0x123456);
         }},
        {"the whole screen blue", [&] { screen.FillRect(screen.Bounds(), 0x0000ff); }},
        {"another square",
         [&] {
             screen.FillRect(RECT{10, 10, 20, 30}, 0xffff00);
         }},
        {"the whole screen blue again, the square gone",
         [&] { screen.FillRect(screen.Bounds(), 0x0000ff); }},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.What);
        step.Draw();
        ShowAll(*Display);
        EXPECT_EQ(Differs(Sway->Grab(Sway->OutputName(0)), MainW, MainH,
                          [&](int x, int y) { return screen.At(x, y); }),
                  "");
        const std::vector<Pixel> mirror = MirrorOf(screen, SecondW, SecondH);
        EXPECT_EQ(Differs(Sway->Grab(Sway->OutputName(1)), SecondW, SecondH,
                          [&](int x, int y) { return mirror[size_t(y) * SecondW + size_t(x)]; }),
                  "");
    }
}

struct TKeyCase {
    const char* Name;
    std::vector<std::string> Typed;  // wtype's arguments
    Kind Expected;
    uint32_t VirtualKey;
};

TEST_F(WaylandOnSway, KeysArriveAsThePlatformsKeysAndAHeldKeyIsOnePress) {
    Open();
    const std::vector<TKeyCase> cases{
        {"a plain letter", {"a"}, Kind::KeyDown, 'A'},
        {"a letter with Alt", {"-M", "alt", "x", "-m", "alt"}, Kind::SysKeyDown, 'X'},
        {"F10", {"-k", "F10"}, Kind::SysKeyDown, VK_F10},
        {"Escape", {"-k", "Escape"}, Kind::KeyDown, VK_ESCAPE},
        {"a letter held for a while", {"-P", "b", "-s", "1500", "-p", "b"}, Kind::KeyDown, 'B'},
    };
    for (const TKeyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> argv{"wtype"};
        argv.insert(argv.end(), c.Typed.begin(), c.Typed.end());
        std::unique_ptr<TChild> typing = Sway->Start(argv);
        std::vector<TDisplayEvent> events;
        // Until the typed key's release is out and nothing is held; then what the display
        // still queues (the releases that came with it) is taken too.
        auto released = [&] {
            return std::any_of(events.begin(), events.end(), [&](const TDisplayEvent& e) {
                return e.What == Kind::KeyUp && e.VirtualKey == c.VirtualKey;
            });
        };
        ASSERT_TRUE(Pump(
            *Display, [&] { return typing->Ended() && released() && !Display->KeysHeld(); },
            &events));
        while (std::optional<TDisplayEvent> e = Display->WaitEvent(Display->Clock().NowMs()))
            events.push_back(*e);
        int presses = 0;
        for (const TDisplayEvent& e : events) {
            if (e.What != Kind::KeyDown && e.What != Kind::SysKeyDown) continue;
            if (e.VirtualKey == VK_MENU) continue;  // Alt itself
            ++presses;
            EXPECT_EQ(int(e.What), int(c.Expected));
            EXPECT_EQ(e.VirtualKey, c.VirtualKey);
        }
        EXPECT_EQ(presses, 1);
    }
}

// The loop's waits that do not wake for the compositor (a deadline already passed, a short
// sleep, a colour step's sleep after a commit) still take in keys and the frames' answers.
TEST_F(WaylandOnSway, KeysReachALoopWhateverItsWaits) {
    Open();
    TSurface& screen = *Display->Screen();
    struct TLoop {
        const char* Name;
        int64_t WaitMs;  // each wait's deadline from now
        bool Steps;      // each turn presents a change of colour
    };
    const std::vector<TLoop> loops{
        {"deadlines already passed", 0, false},
        {"short sleeps", 10, false},
        {"colour steps", 200, true},
    };
    uint32_t colour = 0x204060;
    for (const TLoop& loop : loops) {
        SCOPED_TRACE(loop.Name);
        std::unique_ptr<TChild> typing = Sway->Start({"wtype", "k"});
        bool pressed = false;
        const int64_t until = Display->Clock().NowMs() + Limit;
        while (!pressed && Display->Clock().NowMs() < until) {
            if (loop.Steps) {
                screen.FillRect(screen.Bounds(), colour++);
                Display->Present();
            }
            if (std::optional<TDisplayEvent> e =
                    Display->WaitEvent(Display->Clock().NowMs() + loop.WaitMs))
                pressed = e->What == Kind::KeyDown && e->VirtualKey == 'K';
        }
        EXPECT_TRUE(pressed);
        ASSERT_TRUE(Pump(*Display, [&] { return typing->Ended() && !Display->KeysHeld(); }));
        while (Display->WaitEvent(Display->Clock().NowMs())) {
        }
    }
    // The colour steps' frames were answered: the last one shows.
    ShowAll(*Display);
}

TEST_F(WaylandOnSway, TheDisplayKeepsTheKeyboardUntilTheEndingKeyIsUp) {
    Open();
    std::unique_ptr<TChild> typing = Sway->Start({"wtype", "-P", "q", "-s", "200", "-p", "q"});
    std::vector<TDisplayEvent> events;
    ASSERT_TRUE(Pump(
        *Display, [&] { return !events.empty() && events.back().What == Kind::KeyDown; }, &events));
    Display->CloseWindow();
    EXPECT_FALSE(Display->KeysHeld());
    EXPECT_EQ(Display->SurfaceCount(), 0u);
}

TEST_F(WaylandOnSway, SigtermAndSigintAreCloseRequests) {
    Open();
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        raise(signal);
        const std::optional<TDisplayEvent> event =
            Display->WaitEvent(Display->Clock().NowMs() + Limit);
        ASSERT_TRUE(event);
        EXPECT_EQ(int(event->What), int(Kind::Close));
    }
}

// Types `keys` once the failure box shows in the middle of the first output (whose screen
// is green until then).
std::vector<std::string> TypeOnceTheBoxShows(const std::vector<std::string>& keys) {
    std::string typed;
    for (const std::string& k : keys) typed += " " + k;
    const std::string script =
        "for i in $(seq 1200); do "
        "  p=$(grim -g '" +
        std::to_string(MainW / 2) + "," + std::to_string(MainH / 2) +
        " 1x1' -t ppm - | tail -c 3 | od -An -tu1 | tr -s ' ');"
        "  [ \"$p\" != ' 0 255 0' ] && [ -n \"$p\" ] && exec wtype" +
        typed +
        ";"
        "  sleep 0.05; "
        "done; exit 1";
    return {"sh", "-c", script};
}

TEST_F(WaylandOnSway, TheFailureBoxIsShownAboveAndAnsweredByKeys) {
    Open();
    Display->Screen()->FillRect(Display->Screen()->Bounds(), 0x00ff00);
    ShowAll(*Display);
    struct TCase {
        const char* Name;
        std::vector<std::string> Keys;
        TMessageBoxButtons Buttons;
        TMessageBoxResult Expected;
    };
    const std::vector<TCase> cases{
        {"Y", {"y"}, TMessageBoxButtons::YesNo, TMessageBoxResult::Yes},
        {"N", {"n"}, TMessageBoxButtons::YesNo, TMessageBoxResult::No},
        {"Escape", {"-k", "Escape"}, TMessageBoxButtons::YesNo, TMessageBoxResult::No},
        {"Return on OK", {"-k", "Return"}, TMessageBoxButtons::Ok, TMessageBoxResult::Ok},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TChild> typing = Sway->Start(TypeOnceTheBoxShows(c.Keys));
        EXPECT_EQ(int(Display->MessageBox("Unhandled Exception", "A test failure", c.Buttons)),
                  int(c.Expected));
        EXPECT_EQ(typing->Wait(), 0);
        // The box is gone and the screen shows again, still with the keyboard.
        ShowAll(*Display);
        ASSERT_TRUE(Pump(*Display, [&] { return Display->HasKeyboard(); }));
    }
}

TEST_F(WaylandOnSway, ASignalWhileTheFailureBoxIsUpAnswersNo) {
    Open();
    raise(SIGTERM);
    EXPECT_EQ(int(Display->MessageBox("Unhandled Exception", "A test failure",
                                      TMessageBoxButtons::YesNo)),
              int(TMessageBoxResult::No));
}

TEST_F(WaylandOnSway, OutputsAddedAndModesChangedAreFollowed) {
    Open();
    TSurface& screen = *Display->Screen();
    screen.FillRect(screen.Bounds(), 0xff00ff);
    ShowAll(*Display);
    std::vector<TDisplayEvent> events;

    ASSERT_EQ(Sway->SwayMsg({"create_output"}), 0);
    ASSERT_TRUE(Pump(
        *Display, [&] { return Display->SurfaceCount() == 3; }, &events));
    ShowAll(*Display);
    TImage third = Sway->Grab("HEADLESS-3");
    ASSERT_GT(third.Width, 0);
    const std::vector<Pixel> mirror = MirrorOf(screen, third.Width, third.Height);
    EXPECT_EQ(
        Differs(third, third.Width, third.Height,
                [&](int x, int y) { return mirror[size_t(y) * size_t(third.Width) + size_t(x)]; }),
        "");

    // The main output at another mode shows the screen scaled, still covering all of it.
    ASSERT_EQ(Sway->SwayMsg({"output", Sway->OutputName(0), "mode", "800x600"}), 0);
    // The compositor tells of the new mode and the new size in its own time.
    std::string shown;
    auto coversTheOutput = [&] {
        shown =
            Differs(Sway->Grab(Sway->OutputName(0)), 800, 600, [](int, int) { return 0xff00ffu; });
        return shown.empty();
    };
    EXPECT_TRUE(Pump(*Display, coversTheOutput, &events)) << shown;
    EXPECT_EQ(Display->ScreenWidth(), MainW);
    ASSERT_EQ(Sway->SwayMsg({"output", Sway->OutputName(0), "mode", "640x480"}), 0);

    // sway 1.7 cannot take a headless output away (disabling one fails), so outputs going
    // are left to the compositor tests; no change above was a close request.
    for (const TDisplayEvent& e : events) EXPECT_NE(int(e.What), int(Kind::Close));
}

TEST(WaylandCompositorGone, EndsTheProcessWithOneLineAndStatus1) {
    GTEST_FLAG_SET(death_test_style, "fast");
    std::unique_ptr<TCompositor> sway = TCompositor::Sway({{320, 240}});
    ASSERT_TRUE(sway->Failure().empty()) << sway->Failure();
    const pid_t server = sway->Pid();
    EXPECT_EXIT(
        {
            std::unique_ptr<TWaylandDisplay> display = Connect(*sway);
            display->OpenWindow();
            kill(server, SIGKILL);
            for (;;) display->WaitEvent(std::nullopt);
        },
        ::testing::ExitedWithCode(1), "^sorvel: the Wayland compositor went away");
}

class WaylandOnWeston : public ::testing::Test {
protected:
    void SetUp() override {
        Weston = TCompositor::Weston({MainW, MainH});
        ASSERT_TRUE(Weston->Failure().empty()) << Weston->Failure();
        Display = Connect(*Weston);
        ASSERT_TRUE(Display);
    }
    std::unique_ptr<TCompositor> Weston;
    std::unique_ptr<TWaylandDisplay> Display;
};

TEST_F(WaylandOnWeston, AFullscreenToplevelHoldsTheOutputWithoutTheLayerShell) {
    EXPECT_FALSE(Display->OnLayerShell());
    EXPECT_EQ(Display->ScreenWidth(), MainW);
    EXPECT_EQ(Display->ScreenHeight(), MainH);
    Display->OpenWindow();
    EXPECT_EQ(Display->SurfaceCount(), 1u);
    Display->Screen()->FillRect(Display->Screen()->Bounds(), 0xff0000);
    ShowAll(*Display);
    Display->Screen()->FillRect(RECT{1, 1, 5, 5}, 0x00ff00);
    ShowAll(*Display);
    raise(SIGTERM);
    const std::optional<TDisplayEvent> event = Display->WaitEvent(Display->Clock().NowMs() + Limit);
    ASSERT_TRUE(event);
    EXPECT_EQ(int(event->What), int(Kind::Close));
}

// Where no compositor can be reached the display says why in a few words.
struct TReasonCase {
    const char* Name;
    bool RuntimeDir;
    const char* WaylandDisplay;  // null: unset
    const char* Reason;
    const char* X11Display = nullptr;  // null: unset
    bool WaylandZero = false;          // a socket wayland-0 that no compositor listens on
};

class WaylandUnreachable : public ::testing::TestWithParam<TReasonCase> {};

TEST_P(WaylandUnreachable, GivesNoDisplayAndAShortReason) {
    const TReasonCase& c = GetParam();
    char dir[] = "/tmp/sorvel-empty-runtime.XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    if (c.RuntimeDir)
        setenv("XDG_RUNTIME_DIR", dir, 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    if (c.WaylandDisplay)
        setenv("WAYLAND_DISPLAY", c.WaylandDisplay, 1);
    else
        unsetenv("WAYLAND_DISPLAY");
    unsetenv("WAYLAND_SOCKET");
    const char* x11Before = std::getenv("DISPLAY");
    const std::optional<std::string> x11Saved =
        x11Before ? std::optional<std::string>(x11Before) : std::nullopt;
    if (c.X11Display)
        setenv("DISPLAY", c.X11Display, 1);
    else
        unsetenv("DISPLAY");
    const std::string zero = std::string(dir) + "/wayland-0";
    int bound = -1;
    if (c.WaylandZero) {
        bound = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(bound, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", zero.c_str());
        ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    }
    std::string reason;
    EXPECT_FALSE(OpenWaylandDisplay(reason));
    EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
    if (bound >= 0) {
        close(bound);
        unlink(zero.c_str());
    }
    if (x11Saved)
        setenv("DISPLAY", x11Saved->c_str(), 1);
    else
        unsetenv("DISPLAY");
    rmdir(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaylandUnreachable,
    ::testing::Values(TReasonCase{"NothingSet", false, nullptr,
                                  "WAYLAND_DISPLAY and XDG_RUNTIME_DIR are not set"},
                      TReasonCase{"NoWaylandZero", true, nullptr,
                                  "WAYLAND_DISPLAY is not set and wayland-0 is not there"},
                      TReasonCase{"NoCompositorOnTheSocket", true, "no-such-socket",
                                  "no compositor answers on no-such-socket"},
                      TReasonCase{"NoRuntimeDir", false, "wayland-1", "XDG_RUNTIME_DIR is not"},
                      // wayland-0 is there, but a named X display comes first.
                      TReasonCase{"WaylandZeroLeftForX11", true, nullptr,
                                  "WAYLAND_DISPLAY is not set and DISPLAY is", ":5", true},
                      TReasonCase{"WaylandZeroTriedWithoutX11", true, nullptr,
                                  "no compositor answers on wayland-0", nullptr, true},
                      TReasonCase{"NamedSocketTriedWithX11", true, "no-such-socket",
                                  "no compositor answers on no-such-socket", ":5"}),
    [](const ::testing::TestParamInfo<TReasonCase>& info) { return std::string(info.param.Name); });

}  // namespace
