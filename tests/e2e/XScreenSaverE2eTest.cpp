// The program as an XScreenSaver display program: drawing into the window a saver hands it
// in XSCREENSAVER_WINDOW, and under a real XScreenSaver 6 activated and deactivated with
// xscreensaver-command. XScreenSaver starts no display programs as root, so under root the
// saver runs as nobody, with a home of its own and a copy of the program it can reach.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/HostWindowOnX.h"
#include "tests/e2e/ProcessTable.h"
#include "tests/e2e/SorvelOnX.h"
#include "tests/e2e/XProbe.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

class SorvelInHostWindow : public SorvelOnX {
protected:
    SorvelInHostWindow() : SorvelOnX(640, 480) {}

    std::unique_ptr<TChildProcess> StartIn(const std::string& windowText) {
        TEnvironment env = ProgramEnvironment({"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
        env.Set["DISPLAY"] = Server.Name();
        env.Set["XSCREENSAVER_WINDOW"] = windowText;
        // No session bus, so that nothing the program loads can launch one that outlives the test.
        env.Set["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";
        // XScreenSaver passes --root; the program ignores its command line.
        return std::make_unique<TChildProcess>(SORVEL_PROGRAM, std::vector<std::string>{"--root"},
                                               env, SIGKILL);
    }

    // True when the host window's area is one wheel colour and the rest of the screen is
    // still the server's black: the program drew exactly into that window.
    bool DrawsOnlyInto(int x, int y, int width, int height) {
        const TScreenImage shot = X->Screenshot();
        const uint32_t inside = shot.Pixels[size_t(y) * size_t(shot.Width) + size_t(x)];
        if (!IsWheelColour(inside)) return false;
        for (int py = 0; py < shot.Height; ++py)
            for (int px = 0; px < shot.Width; ++px) {
                const bool in = px >= x && px < x + width && py >= y && py < y + height;
                if (shot.Pixels[size_t(py) * size_t(shot.Width) + size_t(px)] !=
                    (in ? inside : Black))
                    return false;
            }
        return true;
    }
};

std::string HexId(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// The window is found whichever way its id is written, the program draws into all of it
// and nowhere else, and SIGTERM (how XScreenSaver stops it) ends it with 0.
TEST_F(SorvelInHostWindow, DrawsIntoTheGivenWindowAndEndsWithZeroOnSigterm) {
    for (const bool hex : {true, false}) {
        // A fresh window each time: the last run's pixels would pass for this one's.
        THostWindowOnX host(Server.Name(), 100, 60, 320, 200);
        ASSERT_NE(host.Id(), 0u);
        const std::string text = hex ? HexId(host.Id()) : std::to_string(host.Id());
        SCOPED_TRACE("XSCREENSAVER_WINDOW=" + text);
        auto program = StartIn(text);
        EXPECT_TRUE(
            Eventually([&] { return DrawsOnlyInto(100, 60, 320, 200) || !program->Running(); }));
        ASSERT_TRUE(program->Running()) << program->Output();
        kill(program->Pid(), SIGTERM);
        ExpectExitCode(*program, 0);
    }
}

// A value that names no window ends the program at once with a reason on standard error.
TEST_F(SorvelInHostWindow, ValueThatNamesNoWindowEndsWithAReason) {
    const struct {
        const char* Name;
        std::string Text;
    } cases[] = {
        {"absent id", "0x1fffff0"},  {"not a number", "screen"},        {"negative", "-5"},
        {"trailing text", "123abc"}, {"beyond any id", "0x1234567890"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto program = StartIn(c.Text);
        const auto ended = program->WaitExit(HangLimit);
        ASSERT_TRUE(ended.has_value()) << "the program did not end";
        EXPECT_TRUE(ended->Exited && ended->Code != 0) << Describe(*ended);
        EXPECT_NE(program->Output().find("XSCREENSAVER_WINDOW names no window"), std::string::npos)
            << program->Output();
    }
}

// The saver destroys the window while the program draws: it ends with 1 and one line
// saying so, not with a crash or in Xlib's error report.
TEST_F(SorvelInHostWindow, WindowDestroyedUnderItEndsWithOneAndAReason) {
    THostWindowOnX host(Server.Name(), 0, 0, 640, 480);
    ASSERT_NE(host.Id(), 0u);
    auto program = StartIn(HexId(host.Id()));
    ASSERT_TRUE(Eventually([&] { return DrawsOnlyInto(0, 0, 640, 480) || !program->Running(); }));
    ASSERT_TRUE(program->Running()) << program->Output();
    host.Destroy();
    ExpectExitCode(*program, 1);
    EXPECT_NE(program->Output().find("was destroyed"), std::string::npos) << program->Output();
    EXPECT_EQ(program->Output().find("X Error"), std::string::npos) << program->Output();
}

// Why the host window at x, y (pixels, `width` by `height`) does not show the animation of
// `animationWidth` by `animationHeight` with the rest black; empty when it does. No pixel may
// keep the host's `background`.
std::string WhyNotAnimationInHost(const TScreenImage& shot, int x, int y, int width, int height,
                                  int animationWidth, int animationHeight, uint32_t background) {
    int left = width, top = height, right = -1, bottom = -1;
    for (int py = y; py < y + height; ++py)
        for (int px = x; px < x + width; ++px) {
            const uint32_t p = shot.Pixels[size_t(py) * size_t(shot.Width) + size_t(px)];
            if (p == background)
                return "the host's background shows at " + std::to_string(px) + "," +
                       std::to_string(py);
            if (p == Black) continue;
            left = std::min(left, px - x);
            top = std::min(top, py - y);
            right = std::max(right, px - x);
            bottom = std::max(bottom, py - y);
        }
    if (right < 0) return "the host window is all black";
    const int w = right - left + 1, h = bottom - top + 1;
    if (w != std::min(width, animationWidth) || h != std::min(height, animationHeight))
        return "the picture is " + std::to_string(w) + "x" + std::to_string(h) + " at " +
               std::to_string(left) + "," + std::to_string(top) + " of the host window";
    const uint32_t middle =
        shot.Pixels[size_t(y + top + h / 2) * size_t(shot.Width) + size_t(x + left + w / 2)];
    if (!IsWheelColour(middle)) return "its middle is " + Hex(middle) + ", no wheel colour";
    return {};
}

// The saver's window grows and shrinks while the program draws in it: the animation keeps the
// size the window had when it started, the rest of the window is black, and nothing of the
// window's own background is left anywhere.
TEST_F(SorvelInHostWindow, HostWindowThatGrowsOrShrinksStaysCovered) {
    constexpr uint32_t Background = 0x204060;
    ASSERT_FALSE(IsWheelColour(Background));
    TXProbe saver(Server.Name());
    ASSERT_TRUE(saver.Connected());
    const unsigned long host =
        saver.MapWindow(TXProbe::TKind::Normal, 100, 60, 320, 200, Background);
    ASSERT_NE(host, 0u);
    auto program = StartIn(HexId(host));
    const struct {
        const char* Name;
        int Width, Height;
    } sizes[] = {{"first size", 320, 200},
                 {"grown", 480, 360},
                 {"shrunk below the first size", 200, 120},
                 {"grown again", 400, 300}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.Name);
        saver.Resize(host, size.Width, size.Height);
        std::string why;
        EXPECT_TRUE(Eventually([&] {
            why = WhyNotAnimationInHost(X->Screenshot(), 100, 60, size.Width, size.Height, 320, 200,
                                        Background);
            return why.empty() || !program->Running();
        })) << why;
        ASSERT_TRUE(program->Running()) << program->Output();
    }
    kill(program->Pid(), SIGTERM);
    ExpectExitCode(*program, 0);
}

// A real XScreenSaver with a settings file whose programs: line runs the program.
class SorvelUnderXScreenSaver : public SorvelOnX {
protected:
    SorvelUnderXScreenSaver() : SorvelOnX(640, 480) {}

    void SetUp() override {
        for (const char* tool : {"/usr/bin/xscreensaver", "/usr/bin/xscreensaver-command"})
            if (access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
        SorvelOnX::SetUp();
        char scratch[] = "/tmp/sorvel-xscreensaver.XXXXXX";
        ASSERT_NE(mkdtemp(scratch), nullptr);
        Scratch = scratch;
        fs::permissions(Scratch, fs::perms(0755));
        Program = Scratch / "sorvel";
        fs::copy_file(SORVEL_PROGRAM, Program);
        fs::permissions(Program, fs::perms(0755));
        Home = Scratch / "home";
        fs::create_directory(Home);
        fs::permissions(Home, fs::perms(0700));
        std::ofstream(Home / ".xscreensaver")
            << "mode: one\nselected: 0\nlock: False\nsplash: False\nfade: False\n"
               "unfade: False\ntimeout: 1:00:00\nprograms: \"Sorvel\" "
            << Program.string() << " --root \\n\n";
        if (getuid() == 0) {
            ASSERT_EQ(chown(Home.c_str(), Nobody, NoGroup), 0);
            ASSERT_EQ(chown((Home / ".xscreensaver").c_str(), Nobody, NoGroup), 0);
        }
    }

    void TearDown() override {
        if (Saver) Saver->Stop(SIGTERM, HangLimit);
        Saver.reset();
        if (!Scratch.empty()) fs::remove_all(Scratch);
    }

    void StartSaver() {
        std::vector<std::string> args;
        std::string path = "/usr/bin/env";
        if (getuid() == 0) {
            path = "/usr/bin/setpriv";
            args = {"--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/env"};
        }
        for (std::string a :
             {std::string("-i"), "HOME=" + Home.string(), "DISPLAY=" + Server.Name(),
              std::string("PATH=/usr/bin:/bin"), std::string("DBUS_SESSION_BUS_ADDRESS=disabled:"),
              std::string("/usr/bin/xscreensaver"), std::string("-no-splash"),
              std::string("-verbose")})
            args.push_back(a);
        Saver = std::make_unique<TChildProcess>(path, args, TEnvironment{}, SIGKILL);
    }

    bool Command(const std::string& what) {
        const std::string line = "DISPLAY=" + Server.Name() + " /usr/bin/xscreensaver-command " +
                                 what + " >/dev/null 2>&1";
        return std::system(line.c_str()) == 0;
    }

    // The processes running our copy of the program.
    std::vector<pid_t> ProgramProcesses() {
        std::vector<pid_t> found;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            if (ProcessTable::CommandLine(pid_t(std::stoi(name))).rfind(Program.string(), 0) == 0)
                found.push_back(pid_t(std::stoi(name)));
        }
        return found;
    }

    fs::path Scratch;
    fs::path Home;
    fs::path Program;
    std::unique_ptr<TChildProcess> Saver;
};

TEST_F(SorvelUnderXScreenSaver, ShowsTheWheelWhenActivatedAndEndsWhenDeactivated) {
    StartSaver();
    ASSERT_TRUE(Eventually([&] { return Command("-time") || !Saver->Running(); }))
        << "XScreenSaver did not answer";
    ASSERT_TRUE(Saver->Running()) << Saver->Output();

    ASSERT_TRUE(Command("-activate"));
    std::optional<uint32_t> colour;
    EXPECT_TRUE(Eventually([&] {
        colour = X->Screenshot().UniformColour();
        return colour && IsWheelColour(*colour);
    })) << "the screen did not show the wheel; XScreenSaver said:\n"
        << Saver->Output();
    const std::vector<pid_t> running = ProgramProcesses();
    EXPECT_EQ(running.size(), 1u);

    ASSERT_TRUE(Command("-deactivate"));
    EXPECT_TRUE(Eventually([&] { return ProgramProcesses().empty(); }))
        << "the program was left running";
    EXPECT_TRUE(Eventually([&] { return X->Screenshot().UniformColour() == Black; }))
        << "the screen was not given back";
    // XScreenSaver reports a display program that did not end as asked on a line of its own.
    // It calls every end that is not death by its signal abnormal, the exit with 0 that its
    // SIGTERM asks for too, and says so only when it reaps the program before it exits itself,
    // which is a race of its own: that line is right once it has said it is killing the
    // program. Any other end, or one before the kill (the program ending by itself), is a fault.
    std::istringstream said(Saver->Output());
    bool killed = false;
    for (std::string line; std::getline(said, line);) {
        if (line.find(Program.string()) == std::string::npos) continue;
        if (line.find("killing pid") != std::string::npos) {
            killed = true;
            continue;
        }
        if (killed && line.find("exited abnormally with status 0") != std::string::npos) continue;
        for (const char* fault : {"crashed", "exited", "abnormally", "stopped"})
            EXPECT_EQ(line.find(fault), std::string::npos)
                << line << (killed ? "" : " (before XScreenSaver stopped it)");
    }
    EXPECT_TRUE(killed) << "XScreenSaver did not stop the program itself:\n" << Saver->Output();
    for (const char* fault : {"Unhandled Exception", "X Error"})
        EXPECT_EQ(Saver->Output().find(fault), std::string::npos) << Saver->Output();
}

}  // namespace
