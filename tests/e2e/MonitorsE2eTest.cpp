// The program on an X server with two monitors (Xorg's dummy driver, two RandR outputs set up
// with xrandr) and on the second screen of a server: every monitor shows the wheel, the
// animation runs on the primary one, and monitors that change while it runs stay covered.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <unordered_set>

#include "tests/e2e/DesktopClient.h"
#include "tests/e2e/SorvelOnX.h"
#include "tests/e2e/WindowManager.h"
#include "tests/e2e/XProbe.h"
#include "tests/e2e/XServer.h"

namespace {

using namespace e2e;

struct TArea {
    int X, Y, Width, Height;
};

uint32_t PixelAt(const TScreenImage& shot, int x, int y) {
    return shot.Pixels[size_t(y) * size_t(shot.Width) + size_t(x)];
}

// The middle half of the picture a 1280x720 animation (the size every test here starts it
// at) makes in an area, scaled with its aspect kept and centred.
TArea Middle(const TArea& a) {
    const double scale = std::min(a.Width / 1280.0, a.Height / 720.0);
    const int w = int(1280 * scale), h = int(720 * scale);
    const int x = a.X + (a.Width - w) / 2, y = a.Y + (a.Height - h) / 2;
    return TArea{x + w / 4, y + h / 4, w / 2, h / 2};
}

// Why the monitors do not all show one colour of the wheel; empty when they do. `exact` are
// monitors the animation covers pixel for pixel; of the `mirrored` ones, showing it scaled
// with black bars, only the middle is looked at.
std::string WhyNotWheel(const TScreenImage& shot, const std::vector<TArea>& exact,
                        const std::vector<TArea>& mirrored) {
    std::vector<TArea> areas = exact;
    for (const TArea& m : mirrored) areas.push_back(Middle(m));
    for (const TArea& a : areas)
        if (a.X + a.Width > shot.Width || a.Y + a.Height > shot.Height)
            return "the screen is " + std::to_string(shot.Width) + "x" +
                   std::to_string(shot.Height);
    const uint32_t first = PixelAt(shot, areas.front().X, areas.front().Y);
    if (!IsWheelColour(first)) return Hex(first) + " is no wheel colour";
    for (const TArea& a : areas)
        for (int y = a.Y; y < a.Y + a.Height; ++y)
            for (int x = a.X; x < a.X + a.Width; ++x)
                if (PixelAt(shot, x, y) != first)
                    return Hex(PixelAt(shot, x, y)) + " at " + std::to_string(x) + "," +
                           std::to_string(y) + " where all should be " + Hex(first);
    return {};
}

// Xorg with the dummy driver: outputs DUMMY0, DUMMY1, ... of which xrandr lights two.
class SorvelOnDummyXorg : public ::testing::Test {
protected:
    SorvelOnDummyXorg() : Dir(MakeDummyXorgDir()), Server(XorgProgram, DummyXorgArguments(Dir)) {}
    ~SorvelOnDummyXorg() override {
        X.reset();
        if (!Dir.empty()) std::filesystem::remove_all(Dir);
    }

    void SetUp() override {
        ASSERT_FALSE(Server.Name().empty()) << Server.Error();
        X = std::make_unique<TXClient>(Server.Name());
        ASSERT_TRUE(X->Connected());
        ASSERT_TRUE(X->HasTestAndFixes());
        ASSERT_NO_FATAL_FAILURE(Xrandr({"--addmode", "DUMMY1", "1024x768"}));
        ASSERT_NO_FATAL_FAILURE(Xrandr({"--addmode", "DUMMY1", "800x600"}));
    }

    void Xrandr(const std::vector<std::string>& args) {
        TEnvironment env;
        env.Set["DISPLAY"] = Server.Name();
        TChildProcess xrandr("/usr/bin/xrandr", args, env, SIGKILL);
        const auto ended = xrandr.WaitExit(HangLimit);
        ASSERT_TRUE(ended.has_value()) << "xrandr did not end";
        ASSERT_EQ(Describe(*ended), Describe(TExit{true, 0, 0})) << xrandr.Output();
    }

    // Both monitors on: DUMMY0, the primary, at 1280x720 (Left), DUMMY1 at 1024x768 right of it
    // (Right).
    void SideBySide() {
        Xrandr({"--output", "DUMMY0", "--mode", "1280x720", "--pos", "0x0", "--primary", "--output",
                "DUMMY1", "--mode", "1024x768", "--pos", "1280x0"});
    }
    // SideBySide under a window manager that sets modes of its own choosing as it starts
    // (mutter): set again until it holds for a moment.
    void KeepSideBySide() {
        ASSERT_TRUE(Eventually([&] {
            SideBySide();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const TScreenImage shot = X->Screenshot();
            return shot.Width == 2304 && shot.Height == 768;
        })) << "the monitors did not stay side by side";
    }

    // A key ends the program, with 0.
    void ExpectEndsOnAKey(TChildProcess& program) {
        X->TapKey(XK_a);
        const auto ended = program.WaitExit(HangLimit);
        ASSERT_TRUE(ended.has_value()) << "the program did not end";
        EXPECT_EQ(Describe(*ended), Describe(TExit{true, 0, 0})) << program.Output();
    }

    std::unique_ptr<TChildProcess> StartProgram() {
        TEnvironment env = ProgramEnvironment({"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
        env.Set["DISPLAY"] = Server.Name();
        env.Set["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";
        return std::make_unique<TChildProcess>(SORVEL_PROGRAM, std::vector<std::string>{}, env,
                                               SIGKILL);
    }

    // Waits until the monitors all show one colour of the wheel (WhyNotWheel).
    void ExpectEveryMonitorShowsTheWheel(TChildProcess& program, const std::vector<TArea>& exact,
                                         const std::vector<TArea>& mirrored) {
        std::string why;
        EXPECT_TRUE(Eventually([&] {
            why = WhyNotWheel(X->Screenshot(), exact, mirrored);
            return why.empty() || !program.Running();
        })) << why;
        ASSERT_TRUE(program.Running()) << program.Output();
    }

    std::string Dir;
    TXServer Server;
    std::unique_ptr<TXClient> X;
};

const TArea Left{0, 0, 1280, 720};      // DUMMY0
const TArea Right{1280, 0, 1024, 768};  // DUMMY1, right of DUMMY0

// mutter's own files (Mesa's shader cache, its settings) go to the server's scratch folder.
TWindowManagerCase Mutter(const std::string& dir) {
    return {"mutter",
            {"/usr/bin/env", "HOME=" + dir, "XDG_CACHE_HOME=" + dir + "/cache",
             "XDG_CONFIG_HOME=" + dir + "/config", "/usr/bin/mutter", "--x11"}};
}

// Under mutter as the window manager and compositor (GNOME on Xorg) the main monitor shows the
// wheel's colour to its very edge. mutter shadows every opaque override-redirect window: a
// mirror of the root's visual laid a shading 16 pixels wide on the main window beside it.
TEST_F(SorvelOnDummyXorg, UnderMutterNoShadowLiesWhereTheMirrorMeetsTheMainMonitor) {
    TWindowManager mutter(Server.Name(), Mutter(Dir));
    ASSERT_TRUE(mutter.Error().empty()) << mutter.Error();
    TDesktopClient desk(Server.Name());
    ASSERT_TRUE(Eventually([&] { return desk.Compositing(); })) << "mutter does not composite";
    ASSERT_NO_FATAL_FAILURE(KeepSideBySide());
    auto program = StartProgram();
    ExpectEveryMonitorShowsTheWheel(*program, {Left}, {Right});
    ExpectEndsOnAKey(*program);
}

// The mirror takes a visual with alpha under mutter only: elsewhere a window with alpha costs
// the compositor a blend for nothing, and without one the server blends it itself. The main
// window keeps the root's visual everywhere.
struct TMirrorVisualCase {
    const char* Name;
    int MirrorDepth;
};

void PrintTo(const TMirrorVisualCase& c, std::ostream* os) {
    *os << c.Name;
}

class SorvelMirrorVisual : public SorvelOnDummyXorg,
                           public ::testing::WithParamInterface<TMirrorVisualCase> {};

TEST_P(SorvelMirrorVisual, IsOfDepth32UnderMutterOnly) {
    const std::string name = GetParam().Name;
    TWindowManagerCase manager{"none", {}};
    for (const TWindowManagerCase& c : WindowManagerCases())
        if (name == c.Name) manager = c;
    if (name == "Mutter") manager = Mutter(Dir);
    TWindowManager running(Server.Name(), manager);
    ASSERT_TRUE(running.Error().empty()) << running.Error();
    ASSERT_NO_FATAL_FAILURE(KeepSideBySide());
    auto program = StartProgram();
    TXProbe probe(Server.Name());
    ASSERT_TRUE(probe.Connected());
    std::vector<int> depths;
    ASSERT_TRUE(Eventually([&] {
        depths.clear();
        for (unsigned long w : probe.ViewableTopLevelsNamed("Sorvel"))
            depths.push_back(probe.DepthOf(w));
        std::sort(depths.begin(), depths.end());
        return depths.size() == 2 || !program->Running();
    })) << depths.size() << " windows of the program";
    ASSERT_TRUE(program->Running()) << program->Output();
    EXPECT_EQ(depths, (std::vector<int>{24, GetParam().MirrorDepth}));
    ExpectEndsOnAKey(*program);
}

INSTANTIATE_TEST_SUITE_P(Managers, SorvelMirrorVisual,
                         ::testing::Values(TMirrorVisualCase{"NoWindowManager", 24},
                                           TMirrorVisualCase{"Xfwm4Compositing", 24},
                                           TMirrorVisualCase{"Mutter", 32}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TPrimaryCase {
    const char* Name;
    const char* PrimaryOutput;
    TArea Main;
    TArea Other;
};

void PrintTo(const TPrimaryCase& c, std::ostream* os) {
    *os << c.Name;
}

class SorvelOnTwoMonitors : public SorvelOnDummyXorg,
                            public ::testing::WithParamInterface<TPrimaryCase> {};

TEST_P(SorvelOnTwoMonitors, AnimationOnThePrimaryAndTheOtherMirrorsIt) {
    ASSERT_NO_FATAL_FAILURE(
        Xrandr({"--output", "DUMMY0", "--mode", "1280x720", "--pos", "0x0", "--output", "DUMMY1",
                "--mode", "1024x768", "--pos", "1280x0"}));
    ASSERT_NO_FATAL_FAILURE(Xrandr({"--output", GetParam().PrimaryOutput, "--primary"}));
    const TArea main = GetParam().Main;
    const TArea other = GetParam().Other;
    auto program = StartProgram();
    ASSERT_NO_FATAL_FAILURE(ExpectEveryMonitorShowsTheWheel(*program, {main}, {other}));
    // The two monitors differ in aspect: the mirror is letterboxed, the main one is not.
    const TScreenImage shot = X->Screenshot();
    EXPECT_EQ(Hex(PixelAt(shot, other.X + 1, other.Y + 1)), Hex(Black))
        << "the other monitor does not show the main one's picture with its aspect kept";
    for (const TArea& monitor : {main, other}) {
        X->MovePointer(monitor.X + monitor.Width / 2, monitor.Y + monitor.Height / 2);
        EXPECT_TRUE(Eventually([&] { return X->Cursor().FullyTransparent(); }))
            << "the pointer is visible over the monitor at " << monitor.X << "," << monitor.Y;
    }
    ExpectEndsOnAKey(*program);
}

INSTANTIATE_TEST_SUITE_P(Primaries, SorvelOnTwoMonitors,
                         ::testing::Values(TPrimaryCase{"PrimaryLeft", "DUMMY0", Left, Right},
                                           TPrimaryCase{"PrimaryRight", "DUMMY1", Right, Left}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SorvelOnDummyXorg, MonitorsThatChangeWhileItRunsStayCovered) {
    ASSERT_NO_FATAL_FAILURE(SideBySide());
    auto program = StartProgram();
    ASSERT_NO_FATAL_FAILURE(ExpectEveryMonitorShowsTheWheel(*program, {Left}, {Right}));
    {
        SCOPED_TRACE("the other monitor goes away");
        ASSERT_NO_FATAL_FAILURE(Xrandr({"--output", "DUMMY1", "--off"}));
        ASSERT_NO_FATAL_FAILURE(ExpectEveryMonitorShowsTheWheel(*program, {Left}, {}));
    }
    {
        SCOPED_TRACE("it comes back smaller on the left; the primary moves right");
        ASSERT_NO_FATAL_FAILURE(Xrandr({"--output", "DUMMY1", "--mode", "800x600", "--pos", "0x0",
                                        "--output", "DUMMY0", "--pos", "800x0"}));
        ASSERT_NO_FATAL_FAILURE(ExpectEveryMonitorShowsTheWheel(
            *program, {TArea{800, 0, 1280, 720}}, {TArea{0, 0, 800, 600}}));
    }
    {
        // The animation keeps the size it started with; the primary monitor is mirrored too.
        SCOPED_TRACE("the primary monitor changes its size");
        ASSERT_NO_FATAL_FAILURE(Xrandr({"--output", "DUMMY0", "--mode", "1024x768"}));
        ASSERT_NO_FATAL_FAILURE(ExpectEveryMonitorShowsTheWheel(
            *program, {}, {TArea{800, 0, 1024, 768}, TArea{0, 0, 800, 600}}));
        // 1280x720 on 1024x768 leaves a bar above the picture.
        EXPECT_TRUE(Eventually([&] { return PixelAt(X->Screenshot(), 801, 1) == Black; }))
            << "the primary monitor does not show the animation scaled";
    }
    {
        SCOPED_TRACE("the primary monitor goes away; the other one takes the animation");
        ASSERT_NO_FATAL_FAILURE(Xrandr({"--output", "DUMMY0", "--off"}));
        ASSERT_NO_FATAL_FAILURE(
            ExpectEveryMonitorShowsTheWheel(*program, {}, {TArea{0, 0, 800, 600}}));
    }

    ExpectEndsOnAKey(*program);
}

// The monitor the animation runs on vanishes while a phrase crosses it: the phrase goes on
// on the monitor that is left, shown scaled there.
TEST_F(SorvelOnDummyXorg, MainMonitorVanishingMidPhraseLeavesTheOtherCovered) {
    ASSERT_NO_FATAL_FAILURE(SideBySide());
    auto program = StartProgram();
    ASSERT_NO_FATAL_FAILURE(ExpectEveryMonitorShowsTheWheel(*program, {Left}, {Right}));
    // The first phrase starts six seconds in; the main monitor is then no longer one colour.
    ASSERT_TRUE(Eventually([&] {
        return !WhyNotWheel(X->Screenshot(), {Left}, {}).empty() || !program->Running();
    })) << "no phrase was seen";
    ASSERT_TRUE(program->Running()) << program->Output();
    ASSERT_NO_FATAL_FAILURE(Xrandr({"--output", "DUMMY0", "--off"}));
    const TArea alone{0, 0, 1024, 768};  // DUMMY1, once the screen has shrunk to it
    ASSERT_NO_FATAL_FAILURE(ExpectEveryMonitorShowsTheWheel(*program, {}, {alone}));
    ExpectEndsOnAKey(*program);
}

// The root's colour while the tests below run: where it shows on a monitor, the display does
// not cover that monitor (its own bars are black).
constexpr uint32_t RootColour = 0x123456;

// Why some pixel of the monitors shows the root rather than the display; empty when none does.
std::string WhyUncovered(const TScreenImage& shot, const std::vector<TArea>& monitors) {
    for (const TArea& a : monitors) {
        if (a.X + a.Width > shot.Width || a.Y + a.Height > shot.Height)
            return "the screen is " + std::to_string(shot.Width) + "x" +
                   std::to_string(shot.Height);
        for (int y = a.Y; y < a.Y + a.Height; ++y)
            for (int x = a.X; x < a.X + a.Width; ++x)
                if (PixelAt(shot, x, y) == RootColour)
                    return "the root shows at " + std::to_string(x) + "," + std::to_string(y) +
                           " on the monitor at " + std::to_string(a.X) + "," + std::to_string(a.Y) +
                           " " + std::to_string(a.Width) + "x" + std::to_string(a.Height);
    }
    return {};
}

class SorvelOnChangingMonitors : public SorvelOnDummyXorg {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SorvelOnDummyXorg::SetUp());
        ASSERT_NO_FATAL_FAILURE(
            Xrandr({"--newmode", "768x1024", "65.13", "768", "816", "896", "1024", "1024", "1025",
                    "1028", "1060", "-hsync", "+vsync"}));
        ASSERT_NO_FATAL_FAILURE(Xrandr({"--addmode", "DUMMY1", "768x1024"}));
        ASSERT_NO_FATAL_FAILURE(Xrandr({"--addmode", "DUMMY1", "1920x1080"}));
        ASSERT_NO_FATAL_FAILURE(SideBySide());
        TEnvironment env;
        env.Set["DISPLAY"] = Server.Name();
        TChildProcess root("/usr/bin/xsetroot", {"-solid", "#123456"}, env, SIGKILL);
        const auto ended = root.WaitExit(HangLimit);
        ASSERT_TRUE(ended && ended->Exited && ended->Code == 0) << root.Output();
        ASSERT_TRUE(Eventually([&] { return PixelAt(X->Screenshot(), 10, 10) == RootColour; }))
            << "the root did not take its colour";
    }

    // Waits until no pixel of `all` shows the root and the monitors show the wheel as
    // ExpectEveryMonitorShowsTheWheel has it.
    void ExpectCovered(TChildProcess& program, const std::vector<TArea>& exact,
                       const std::vector<TArea>& mirrored) {
        std::vector<TArea> all = exact;
        all.insert(all.end(), mirrored.begin(), mirrored.end());
        std::string why;
        EXPECT_TRUE(Eventually([&] {
            const TScreenImage shot = X->Screenshot();
            why = WhyUncovered(shot, all);
            if (why.empty()) why = WhyNotWheel(shot, exact, mirrored);
            return why.empty() || !program.Running();
        })) << why;
        ASSERT_TRUE(program.Running()) << program.Output();
    }
};

// One change of the monitors while the program runs, and the monitors after it.
struct TMonitorChange {
    const char* Name;
    std::vector<std::string> Xrandr;
    std::vector<TArea> Exact;
    std::vector<TArea> Mirrored;
};

void PrintTo(const TMonitorChange& c, std::ostream* os) {
    *os << c.Name;
}

const TMonitorChange MonitorChanges[] = {
    {"OtherMonitorMoves",
     {"--output", "DUMMY1", "--pos", "1280x400"},
     {Left},
     {TArea{1280, 400, 1024, 768}}},
    {"OtherMonitorShrinks",
     {"--output", "DUMMY1", "--mode", "800x600"},
     {Left},
     {TArea{1280, 0, 800, 600}}},
    {"OtherMonitorGrows",
     {"--output", "DUMMY1", "--mode", "1920x1080"},
     {Left},
     {TArea{1280, 0, 1920, 1080}}},
    {"OtherMonitorTurnsToPortrait",
     {"--output", "DUMMY1", "--mode", "768x1024"},
     {Left},
     {TArea{1280, 0, 768, 1024}}},
    {"MonitorsSwapPlaces",
     {"--output", "DUMMY1", "--pos", "0x0", "--output", "DUMMY0", "--pos", "1024x0"},
     {TArea{1024, 0, 1280, 720}},
     {TArea{0, 0, 1024, 768}}},
    // The animation keeps its size; which monitor shows it unscaled the pixels of one colour
    // cannot tell, so both are looked at as mirrors.
    {"PrimaryMovesToTheOther", {"--output", "DUMMY1", "--primary"}, {}, {Left, Right}},
    {"PrimaryChangesModeAndMoves",
     {"--output", "DUMMY0", "--mode", "1024x768", "--pos", "0x300"},
     {},
     {TArea{0, 300, 1024, 768}, Right}},
};

class SorvelFollowsMonitors : public SorvelOnChangingMonitors,
                              public ::testing::WithParamInterface<TMonitorChange> {};

TEST_P(SorvelFollowsMonitors, MonitorsStayCoveredAfterTheChange) {
    const TMonitorChange& c = GetParam();
    auto program = StartProgram();
    ASSERT_NO_FATAL_FAILURE(ExpectCovered(*program, {Left}, {Right}));
    ASSERT_NO_FATAL_FAILURE(Xrandr(c.Xrandr));
    ASSERT_NO_FATAL_FAILURE(ExpectCovered(*program, c.Exact, c.Mirrored));
    ExpectEndsOnAKey(*program);
}

INSTANTIATE_TEST_SUITE_P(Changes, SorvelFollowsMonitors, ::testing::ValuesIn(MonitorChanges),
                         [](const auto& info) { return std::string(info.param.Name); });

std::string Described(const std::map<std::string, int>& counts) {
    std::string all;
    for (const auto& [type, n] : counts) all += type + " " + std::to_string(n) + "\n";
    return all;
}

// Ten changes of the monitors that end where they began: the program holds no more X
// resources of any kind afterwards than before.
TEST_F(SorvelOnChangingMonitors, NoXResourceGrowsWithMonitorChanges) {
    TXProbe probe(Server.Name());
    ASSERT_TRUE(probe.Connected());
    auto program = StartProgram();
    ASSERT_NO_FATAL_FAILURE(ExpectCovered(*program, {Left}, {Right}));
    unsigned long window = 0;
    ASSERT_TRUE(Eventually([&] {
        const auto all = probe.TopLevelsOfProcess(program->Pid());
        window = all.empty() ? 0 : all.front();
        return window != 0;
    })) << "no window carries the program's process id";
    const auto before = probe.ResourcesOfOwner(window);
    ASSERT_FALSE(before.empty()) << "the X server counts no resources of the program";
    struct TStep {
        std::vector<std::string> Xrandr;
        std::vector<TArea> Monitors;  // all of them after the step, looked at as mirrors
    };
    const TArea moved{1280, 400, 1024, 768}, smaller{1280, 0, 800, 600};
    const std::vector<TStep> steps = {
        {{"--output", "DUMMY1", "--off"}, {Left}},
        {{"--output", "DUMMY1", "--mode", "1024x768", "--pos", "1280x0"}, {Left, Right}},
        {{"--output", "DUMMY1", "--pos", "1280x400"}, {Left, moved}},
        {{"--output", "DUMMY1", "--pos", "1280x0"}, {Left, Right}},
        {{"--output", "DUMMY1", "--mode", "800x600"}, {Left, smaller}},
        {{"--output", "DUMMY1", "--mode", "1024x768"}, {Left, Right}},
        {{"--output", "DUMMY1", "--primary"}, {Left, Right}},
        {{"--output", "DUMMY0", "--primary"}, {Left, Right}},
        {{"--output", "DUMMY1", "--off"}, {Left}},
        {{"--output", "DUMMY1", "--mode", "1024x768", "--pos", "1280x0"}, {Left, Right}},
    };
    for (const TStep& step : steps) {
        ASSERT_NO_FATAL_FAILURE(Xrandr(step.Xrandr));
        ASSERT_NO_FATAL_FAILURE(ExpectCovered(*program, {}, step.Monitors));
    }
    std::map<std::string, int> after;
    const bool same = Eventually([&] {
        after = probe.ResourcesOfOwner(window);
        for (const auto& [type, n] : after) {
            const auto was = before.find(type);
            if (n > (was == before.end() ? 0 : was->second)) return false;
        }
        return true;
    });
    EXPECT_TRUE(same) << "before:\n" << Described(before) << "after:\n" << Described(after);
    ExpectEndsOnAKey(*program);
}

// DISPLAY=:N.1 names the second screen of a server: the program covers that one.
TEST(SorvelOnSecondScreen, RunsOnTheScreenDisplayNames) {
    TXServer server("/usr/bin/Xvfb", {"-screen", "0", "640x480x24", "-screen", "1", "800x600x24",
                                      "-nolisten", "tcp", "-br", "-noreset"});
    ASSERT_FALSE(server.Name().empty()) << server.Error();
    const std::string screen1 = server.Name() + ".1";
    TXClient x1(screen1);
    TXClient x0(server.Name() + ".0");
    ASSERT_TRUE(x1.Connected() && x0.Connected());
    TEnvironment env = ProgramEnvironment({"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    env.Set["DISPLAY"] = screen1;
    env.Set["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";
    TChildProcess program(SORVEL_PROGRAM, {}, env, SIGKILL);
    TScreenImage shot;
    EXPECT_TRUE(Eventually([&] {
        shot = x1.Screenshot();
        const auto colour = shot.UniformColour();
        return (colour && IsWheelColour(*colour)) || !program.Running();
    })) << "screen 1 is not covered";
    ASSERT_TRUE(program.Running()) << program.Output();
    EXPECT_EQ(shot.Width, 800);
    EXPECT_EQ(x0.Screenshot().UniformColour(), Black) << "screen 0 was drawn on";
    x1.TapKey(XK_a);
    const auto ended = program.WaitExit(HangLimit);
    ASSERT_TRUE(ended.has_value()) << "the program did not end";
    EXPECT_EQ(Describe(*ended), Describe(TExit{true, 0, 0})) << program.Output();
}

}  // namespace
