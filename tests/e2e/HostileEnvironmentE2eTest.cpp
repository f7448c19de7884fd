// The built program started the way launchers, ssh sessions and odd X servers start it:
// standard descriptors closed, a memory limit, signals while a failure box is up, X servers of
// other depths, no session bus, no display at all, and a driver that shows nothing. Every wait
// is an upper bound for a hang, never a speed requirement.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/ProcessTable.h"
#include "tests/e2e/SorvelOnX.h"
#include "tests/e2e/XProbe.h"
#include "tests/support/Sanitizer.h"

namespace {

using namespace e2e;

const char FailureCaption[] = "Unhandled Exception";
const char WindowFailure[] =
    "Exception #32747 (Could not load description string; <owl/except.rc> not bound?).";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The program through /bin/sh, as a launcher's command line starts it: `prefix` runs first
// (ulimit), `redirections` go with the exec (closing descriptors).
std::unique_ptr<TChildProcess> StartThroughShell(const TEnvironment& env, const std::string& prefix,
                                                 const std::string& redirections) {
    const std::string script = prefix + " exec \"$0\" " + redirections;
    return std::make_unique<TChildProcess>(
        "/bin/sh", std::vector<std::string>{"-c", script, SORVEL_PROGRAM}, env, SIGKILL);
}

// True iff the process has ended (a zombie, not reaped yet) or is gone.
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t close = line.rfind(')');
    return close == std::string::npos || line.compare(close, 3, ") Z") == 0;
}

// Every process the test has adopted or started, other than `except`, that does not end: the
// program's leftovers, since the test is their subreaper. One killed with the program may take
// a moment to go. Each is ended and reaped.
std::vector<std::string> Leftovers(pid_t except) {
    std::vector<std::string> found;
    for (pid_t pid : ProcessTable::ChildrenOf(getpid())) {
        if (pid == except) continue;
        const std::string command = ProcessTable::CommandLine(pid);
        if (!Eventually([&] { return Ended(pid); }))
            found.push_back(std::to_string(pid) + ": " + command);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return found;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

std::string SignalName(int signal) {
    const char* name = sigabbrev_np(signal);
    return name ? name : std::to_string(signal);
}

// A server of its own per test, the test the subreaper of the program's orphans.
class HostileOnX : public SorvelOnX {
protected:
    HostileOnX(int width, int height, int depth) : SorvelOnX(width, height, depth) {}

    void SetUp() override {
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        SorvelOnX::SetUp();
    }
    void TearDown() override { prctl(PR_SET_CHILD_SUBREAPER, 0); }

    TEnvironment Environment() const {
        TEnvironment env = ProgramEnvironment({"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
        env.Set["DISPLAY"] = Server.Name();
        return env;
    }

    // Waits until the program shows a failure box: its text goes to standard error too, and
    // the program waits for an answer.
    void WaitForBox(TChildProcess& program) {
        ASSERT_TRUE(Eventually([&] {
            return Contains(program.Output(), FailureCaption) || !program.Running();
        })) << "no failure box came up";
        ASSERT_TRUE(program.Running()) << "the program ended: " << program.Output();
    }

    // Waits until the failure box's window is up on the server while the program runs: what
    // shows even when standard error goes nowhere.
    void WaitForBoxWindow(TChildProcess& program) {
        TXProbe probe(Server.Name());
        ASSERT_TRUE(probe.Connected());
        ASSERT_TRUE(Eventually([&] {
            return !probe.ViewableTopLevelsNamed(FailureCaption).empty() || !program.Running();
        })) << "no failure box came up: "
            << program.Output();
        ASSERT_TRUE(program.Running()) << "the program ended: " << program.Output();
    }

    bool BoxWindowUp() {
        TXProbe probe(Server.Name());
        return probe.Connected() && !probe.ViewableTopLevelsNamed(FailureCaption).empty();
    }

    void ExpectNothingLeftBehind() {
        const auto left = Leftovers(Server.Pid());
        EXPECT_TRUE(left.empty()) << "left behind:\n" << Joined(left);
    }
};

class OnDepth24 : public HostileOnX {
protected:
    OnDepth24() : HostileOnX(800, 600, 24) {}
};

// Started with 0, 1 and 2 closed, the program must not hand those numbers to its X or D-Bus
// connections: each is /dev/null, and the run is as usual.
TEST_F(OnDepth24, ClosedStandardDescriptorsAreOpenedOnDevNull) {
    auto program = StartThroughShell(Environment(), "", "<&- >&- 2>&-");
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    for (int fd = 0; fd <= 2; ++fd) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(
            "/proc/" + std::to_string(program->Pid()) + "/fd/" + std::to_string(fd), error);
        EXPECT_EQ(target.string(), "/dev/null") << "descriptor " << fd;
    }
    ASSERT_NE(WindowOf(*program), 0u);
    X->TapKey(XK_a);
    ASSERT_NO_FATAL_FAILURE(ExpectExitCode(*program, 0));
    ExpectNothingLeftBehind();
}

// With no session bus (an xinit session, ssh -X) nothing may start one: no dbus-launch or
// dbus-daemon outlives the program, and it runs as with a bus.
TEST_F(OnDepth24, WithoutASessionBusNoBusIsStartedAndNothingIsLeftBehind) {
    TEnvironment env = Environment();
    env.Unset.push_back("DBUS_SESSION_BUS_ADDRESS");
    env.Unset.push_back("XDG_RUNTIME_DIR");
    auto program =
        std::make_unique<TChildProcess>(SORVEL_PROGRAM, std::vector<std::string>{}, env, SIGKILL);
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    ASSERT_NO_FATAL_FAILURE(WaitForScreenChanges(*program, 2));
    ASSERT_NE(WindowOf(*program), 0u);
    X->TapKey(XK_a);
    ASSERT_NO_FATAL_FAILURE(ExpectExitCode(*program, 0));
    ExpectNothingLeftBehind();
}

// Broken fontconfig settings: the phrases still show (black text crosses the screen).
struct FontSettingsCase {
    const char* Name;
    const char* Content;  // null: FONTCONFIG_FILE names a file that is not there
};

void PrintTo(const FontSettingsCase& c, std::ostream* out) {
    *out << c.Name;
}

class BrokenFontSettings : public OnDepth24,
                           public testing::WithParamInterface<FontSettingsCase> {};

TEST_P(BrokenFontSettings, ThePhrasesStillShow) {
    const FontSettingsCase& c = GetParam();
    const std::string file = std::filesystem::temp_directory_path() /
                             ("sorvel-e2e-fonts-" + std::to_string(getpid()) + "-" + c.Name);
    if (c.Content) std::ofstream(file) << c.Content;
    TEnvironment env = Environment();
    env.Set["FONTCONFIG_FILE"] = file;
    auto program =
        std::make_unique<TChildProcess>(SORVEL_PROGRAM, std::vector<std::string>{}, env, SIGKILL);
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    const bool shown = Eventually(
        [&] {
            const TScreenImage shot = X->Screenshot();
            for (uint32_t p : shot.Pixels)
                if (p == Black) return true;
            return !program->Running();
        },
        120s);
    std::remove(file.c_str());
    ASSERT_TRUE(program->Running()) << program->Output();
    EXPECT_TRUE(shown) << "no phrase appeared; standard error:\n" << program->Output();
    X->TapKey(XK_a);
    ASSERT_NO_FATAL_FAILURE(ExpectExitCode(*program, 0));
}

INSTANTIATE_TEST_SUITE_P(Settings, BrokenFontSettings,
                         testing::Values(FontSettingsCase{"Missing", nullptr},
                                         FontSettingsCase{"Garbage", "\x01 <not fontconfig"},
                                         FontSettingsCase{"NoFontDirectory",
                                                          "<?xml version=\"1.0\"?><fontconfig/>"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Depth 30: ten bits a channel, where the screen's eight-bit pixels are converted as they are put.
class OnDepth30 : public HostileOnX {
protected:
    OnDepth30() : HostileOnX(800, 600, 30) {}
};

TEST_F(OnDepth30, TheScreenChangesAndAKeyEndsTheProgram) {
    auto program = StartThroughShell(Environment(), "", "");
    ASSERT_NE(WindowOf(*program), 0u) << program->Output();
    ASSERT_NO_FATAL_FAILURE(WaitForScreenChanges(*program, 2));
    X->TapKey(XK_a);
    ASSERT_NO_FATAL_FAILURE(ExpectExitCode(*program, 0));
    EXPECT_FALSE(Contains(program->Output(), FailureCaption)) << program->Output();
    ExpectNothingLeftBehind();
}

// Depth 8: a screen with a colour map of its own cannot be shown, so the start fails with a box;
// the box is what the signals of the cases below meet.
struct BoxSignalCase {
    int Signal;
    bool ClosedDescriptors;
};

std::string BoxSignalText(const BoxSignalCase& c) {
    return SignalName(c.Signal) + (c.ClosedDescriptors ? "WithStandardDescriptorsClosed" : "");
}

void PrintTo(const BoxSignalCase& c, std::ostream* out) {
    *out << BoxSignalText(c);
}

std::string BoxSignalName(const testing::TestParamInfo<BoxSignalCase>& info) {
    return BoxSignalText(info.param);
}

class OnDepth8 : public HostileOnX, public testing::WithParamInterface<BoxSignalCase> {
protected:
    OnDepth8() : HostileOnX(800, 600, 8) {}
};

// SIGTERM or SIGINT while the box is up ends the program as No would (-1, so 255) and takes
// the box away; SIGKILL of the program takes the box with it.
TEST_P(OnDepth8, ASignalWhileTheFailureBoxIsUpEndsTheProgramAndTheBox) {
    const BoxSignalCase& c = GetParam();
    auto program = StartThroughShell(Environment(), "", c.ClosedDescriptors ? ">&- 2>&-" : "");
    ASSERT_NO_FATAL_FAILURE(WaitForBoxWindow(*program));
    ASSERT_EQ(kill(program->Pid(), c.Signal), 0);
    const auto ended = program->WaitExit(HangLimit);
    ASSERT_TRUE(ended.has_value()) << "the program did not end: " << program->Output();
    const TExit expected = c.Signal == SIGKILL ? TExit{false, 0, SIGKILL} : TExit{true, 255, 0};
    EXPECT_EQ(Describe(*ended), Describe(expected)) << program->Output();
    EXPECT_TRUE(Eventually([&] { return !BoxWindowUp(); })) << "the box stayed up";
    ExpectNothingLeftBehind();
    if (c.Signal != SIGKILL && !c.ClosedDescriptors) {
        // The failure text comes with the reason: the depth and its colour map.
        const std::string said = program->Output();
        EXPECT_TRUE(Contains(said, FailureCaption)) << said;
        EXPECT_TRUE(Contains(said, WindowFailure)) << said;
        EXPECT_TRUE(Contains(said, "depth 8 with a colour map of its own")) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, OnDepth8,
                         testing::Values(BoxSignalCase{SIGTERM, false},
                                         BoxSignalCase{SIGINT, false},
                                         BoxSignalCase{SIGKILL, false},
                                         BoxSignalCase{SIGTERM, true}),
                         BoxSignalName);

// Under a memory limit on a 3840x2160 screen (33 MB of pixels) the program either starts, and
// then a key ends it with 0, or says "Out of memory" in its failure box; it never aborts. Far
// enough below what it needs it must fail, and far enough above it must start: a jump in what
// it takes to start fails one side or the other.
enum class TMemoryOutcome { Fails, Either, Starts };

struct TMemoryCase {
    int Megabytes;
    TMemoryOutcome Outcome;
};

void PrintTo(const TMemoryCase& c, std::ostream* out) {
    *out << c.Megabytes << " MB";
}

class UnderMemoryLimit : public HostileOnX, public testing::WithParamInterface<TMemoryCase> {
protected:
    UnderMemoryLimit() : HostileOnX(3840, 2160, 24) {}
};

TEST_P(UnderMemoryLimit, StartsAndEndsOnAKeyOrReportsOutOfMemory) {
    if (AddressSanitizerBuild) GTEST_SKIP() << "AddressSanitizer cannot run under a memory limit";
    const int megabytes = GetParam().Megabytes;
    const TMemoryOutcome outcome = GetParam().Outcome;
    auto program = StartThroughShell(
        Environment(), "ulimit -v " + std::to_string(megabytes * 1024) + " || exit 99;", "");
    bool painted = false;
    ASSERT_TRUE(Eventually([&] {
        if (!program->Running() || Contains(program->Output(), FailureCaption)) return true;
        painted = X->Screenshot().UniformColour() != Black;
        return painted;
    })) << "neither a first frame nor a failure";
    RecordProperty("limit_mb", megabytes);
    RecordProperty("started", painted ? 1 : 0);
    if (outcome == TMemoryOutcome::Fails) {
        EXPECT_FALSE(painted) << "started under " << megabytes << " MB, far below what it needs";
    }
    if (outcome == TMemoryOutcome::Starts) {
        EXPECT_TRUE(painted) << "did not start under " << megabytes << " MB: " << program->Output();
    }
    if (painted) {
        ASSERT_NE(WindowOf(*program), 0u);
        X->TapKey(XK_a);
        ASSERT_NO_FATAL_FAILURE(ExpectExitCode(*program, 0));
        EXPECT_FALSE(Contains(program->Output(), FailureCaption)) << program->Output();
    } else {
        ASSERT_TRUE(program->Running()) << "ended without a box: " << program->Output();
        EXPECT_TRUE(Contains(program->Output(), std::string(FailureCaption) + "\nOut of memory"))
            << program->Output();
        ASSERT_NO_FATAL_FAILURE(WaitForBox(*program));
        ASSERT_EQ(kill(program->Pid(), SIGTERM), 0);
        ASSERT_NO_FATAL_FAILURE(ExpectExitCode(*program, 255));
    }
    ExpectNothingLeftBehind();
}

// Measured on the XCB display: it fails up to 42 MB and starts from 43 MB on (SDL's display
// needed about 58 MB). The margins on either side catch a jump in what the start takes.
INSTANTIATE_TEST_SUITE_P(
    Megabytes, UnderMemoryLimit,
    testing::Values(
        TMemoryCase{25, TMemoryOutcome::Fails}, TMemoryCase{30, TMemoryOutcome::Fails},
        TMemoryCase{35, TMemoryOutcome::Either}, TMemoryCase{40, TMemoryOutcome::Either},
        TMemoryCase{45, TMemoryOutcome::Either}, TMemoryCase{50, TMemoryOutcome::Either},
        TMemoryCase{55, TMemoryOutcome::Either}, TMemoryCase{60, TMemoryOutcome::Starts},
        TMemoryCase{70, TMemoryOutcome::Starts}, TMemoryCase{100, TMemoryOutcome::Starts},
        TMemoryCase{150, TMemoryOutcome::Starts}),
    [](const auto& info) { return std::to_string(info.param.Megabytes) + "MB"; });

// Too few descriptors for all the start needs (the X connection, fontconfig's files, the
// fonts): the program ends with 255 naming the reason on standard error, or it runs and
// whatever it says it could not do names the descriptors as the reason; running, it ends on
// SIGTERM and on a key with 0 as usual.
class FewDescriptors : public OnDepth24, public testing::WithParamInterface<int> {};

TEST_P(FewDescriptors, TheReasonIsNamed) {
    const std::string limit = "ulimit -n " + std::to_string(GetParam()) + " || exit 99;";
    auto lower = [](std::string text) {
        for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    auto namesDescriptors = [&](const std::string& said) {
        return Contains(lower(said), "descriptor") || Contains(lower(said), "too many open files");
    };
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "ended by a key" : "ended by SIGTERM");
        auto program = StartThroughShell(Environment(), limit, "");
        bool painted = false;
        ASSERT_TRUE(Eventually([&] {
            if (!program->Running()) return true;
            const auto colour = X->Screenshot().UniformColour();
            painted = colour && IsWheelColour(*colour);
            return painted;
        })) << "neither a frame nor an end";
        if (!painted) {
            const auto ended = program->WaitExit(HangLimit);
            ASSERT_TRUE(ended.has_value());
            EXPECT_EQ(Describe(*ended), Describe(TExit{true, 255, 0})) << program->Output();
            EXPECT_TRUE(namesDescriptors(program->Output()))
                << "no word of descriptors: " << program->Output();
            return;
        }
        RecordProperty("started", 1);
        // The first phrase, 6 s in, is the first to need a font file.
        Eventually([&] {
            return !X->Screenshot().UniformColour().has_value() || !program->Output().empty() ||
                   !program->Running();
        });
        ASSERT_TRUE(program->Running()) << program->Output();
        if (byKey) {
            ASSERT_NE(WindowOf(*program), 0u);
            X->TapKey(XK_a);
        } else {
            ASSERT_EQ(kill(program->Pid(), SIGTERM), 0);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectExitCode(*program, 0));
        const std::string said = program->Output();
        EXPECT_TRUE(said.empty() || namesDescriptors(said))
            << "what it could not do is not put down to the descriptors: " << said;
    }
}

// With 0, 1 and 2 open, the dynamic loader needs one more to load the libraries: from there on.
INSTANTIATE_TEST_SUITE_P(Limits, FewDescriptors, testing::Values(4, 5), [](const auto& info) {
    return std::to_string(info.param) + "Descriptors";
});

// A stack of 32 KiB: room for the dynamic loader and the first frames, not for the first
// phrase's font. The environment's strings sit at the top of that same stack, and a long one
// leaves the loader itself no room, before any code of the program runs and could say a word:
// so the program gets a short one. It runs, or says why it cannot: it ends with 255 and a
// reason, or it dies of the overflow's SIGSEGV after one line that names the stack and its
// limit. It is never killed by a signal without a word.
TEST_F(OnDepth24, ATinyStackGivesAMessageNotACrash) {
    // The sanitizer's own frames need more than such a stack, and its report of the overflow
    // needs more again: under it the program may die of the signal wherever it stands.
    if (AddressSanitizerBuild) GTEST_SKIP() << "AddressSanitizer cannot run on a 32 KiB stack";
    TEnvironment env;
    env.Inherit = false;
    env.Set["DISPLAY"] = Server.Name();
    env.Set["PATH"] = "/usr/bin:/bin";
    auto program = StartThroughShell(env, "ulimit -s 32 || exit 99;", "");
    // The first phrase, 6 s in, is what needs the deepest stack.
    bool phrase = false;
    ASSERT_TRUE(Eventually([&] {
        if (!program->Running()) return true;
        const auto colour = X->Screenshot().UniformColour();
        phrase = !colour.has_value();
        return phrase;
    })) << "neither a phrase nor an end";
    RecordProperty("ranOut", phrase ? 0 : 1);
    if (phrase) {
        X->TapKey(XK_a);
        ASSERT_NO_FATAL_FAILURE(ExpectExitCode(*program, 0));
        return;
    }
    const auto ended = program->WaitExit(HangLimit);
    ASSERT_TRUE(ended.has_value());
    const std::string said = program->Output();
    if (!ended->Exited) {
        EXPECT_EQ(Describe(*ended), Describe(TExit{false, 0, SIGSEGV})) << said;
        EXPECT_TRUE(Contains(said, "sorvel: the stack ran out") && Contains(said, "32 KiB"))
            << "no word of the stack and its limit: " << said;
        return;
    }
    EXPECT_EQ(Describe(*ended), Describe(TExit{true, 255, 0})) << said;
    EXPECT_TRUE(Contains(said, "sorvel: ")) << "no message: " << said;
}

// Without any X server: what the program says, and how it ends.
TEnvironment WithoutDisplay(const std::map<std::string, std::string>& set) {
    TEnvironment env = ProgramEnvironment(
        {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER"});
    for (const auto& [name, value] : set) env.Set[name] = value;
    return env;
}

TEST(WithoutDisplay, TheFirstLineSaysWhatIsWrongThenTheFailureText) {
    TChildProcess program(SORVEL_PROGRAM, {}, WithoutDisplay({}), SIGKILL);
    const auto ended = program.WaitExit(HangLimit);
    ASSERT_TRUE(ended.has_value()) << "the program did not end";
    EXPECT_EQ(Describe(*ended), Describe(TExit{true, 255, 0}));
    const std::string said = program.Output();
    const std::string first = said.substr(0, said.find('\n'));
    // One reason per windowing system tried, then what to do about it.
    EXPECT_EQ(first.rfind("sorvel: no display: Wayland: ", 0), 0u) << said;
    const size_t x11 = first.find("; X11: DISPLAY is not set; start it inside ");
    EXPECT_NE(x11, std::string::npos) << said;
    EXPECT_GT(x11, std::string("sorvel: no display: Wayland: ").size())
        << "no Wayland reason: " << said;
    // Nothing else is said before the failure text (no library's own complaint).
    EXPECT_EQ(said.substr(first.size())
                  .rfind(std::string("\n") + FailureCaption + "\n" + WindowFailure, 0),
              0u)
        << said;
}

// SDL_VIDEODRIVER named a driver of a library the program no longer uses: set to a driver
// that showed nothing, it changes nothing now. The program runs on the X server it is given,
// says nothing of it, and a key ends it with 0.
class InvisibleDriver : public OnDepth24, public testing::WithParamInterface<const char*> {};

TEST_P(InvisibleDriver, ChangesNothingTheProgramRunsOnTheServerAndAKeyEndsIt) {
    TEnvironment env = Environment();
    env.Set["SDL_VIDEODRIVER"] = GetParam();
    auto program =
        std::make_unique<TChildProcess>(SORVEL_PROGRAM, std::vector<std::string>{}, env, SIGKILL);
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    ASSERT_NO_FATAL_FAILURE(WaitForScreenChanges(*program, 2));
    ASSERT_NE(WindowOf(*program), 0u);
    X->TapKey(XK_a);
    ASSERT_NO_FATAL_FAILURE(ExpectExitCode(*program, 0));
    EXPECT_FALSE(Contains(program->Output(), "SDL_VIDEODRIVER")) << program->Output();
    EXPECT_FALSE(Contains(program->Output(), FailureCaption)) << program->Output();
    ExpectNothingLeftBehind();
}

INSTANTIATE_TEST_SUITE_P(Drivers, InvisibleDriver, testing::Values("dummy", "offscreen"),
                         [](const auto& info) { return std::string(info.param); });

// An X server that asks for a cookie the program's authority file does not hold: the refusal is
// named on standard error, and it ends with 255.
TEST(RefusedAuthorization, TheRefusalIsNamedAndItEndsWith255) {
    char scratch[] = "/tmp/sorvel-auth.XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    const std::string dir = scratch;
    const std::string serverAuth = dir + "/server", clientAuth = dir + "/client";
    auto xauth = [&](const std::string& file, const std::string& display, const char* cookie) {
        TChildProcess p("/usr/bin/xauth", {"-q", "-f", file, "add", display, ".", cookie},
                        TEnvironment{}, SIGKILL);
        const auto ended = p.WaitExit(HangLimit);
        return ended && ended->Exited && ended->Code == 0;
    };
    ASSERT_TRUE(xauth(serverAuth, ":0", "0123456789abcdef0123456789abcdef"));
    {
        TXvfb server(640, 480, 24, {"-auth", serverAuth});
        ASSERT_FALSE(server.Name().empty()) << server.Error();
        ASSERT_TRUE(xauth(clientAuth, server.Name(), "fedcba9876543210fedcba9876543210"));
        TEnvironment env = ProgramEnvironment({"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
        env.Set["DISPLAY"] = server.Name();
        env.Set["XAUTHORITY"] = clientAuth;
        TChildProcess program(SORVEL_PROGRAM, {}, env, SIGKILL);
        const auto ended = program.WaitExit(HangLimit);
        ASSERT_TRUE(ended.has_value()) << "the program did not end";
        EXPECT_EQ(Describe(*ended), Describe(TExit{true, 255, 0})) << program.Output();
        std::string said = program.Output();
        for (char& c : said) c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(Contains(said, "authori") || Contains(said, "cookie"))
            << "no word of the refused authorisation: " << program.Output();
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
