// The program on X desktops as people use them: started by an idle launcher while another
// window has the focus, under a window manager or none, with windows mapping after it, with
// another client holding the keyboard, and with the X server's own saver blanking the screen.
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/e2e/DesktopClient.h"
#include "tests/e2e/ProcessTable.h"
#include "tests/e2e/SorvelOnX.h"
#include "tests/e2e/WindowManager.h"

namespace {

using namespace e2e;

// Where the probe terminals write what they are typed; removed with the test.
class TProbeDir {
public:
    TProbeDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sorvel-desk-XXXXXX");
        if (mkdtemp(pattern.data())) Path = pattern;
    }
    ~TProbeDir() {
        if (!Path.empty()) std::filesystem::remove_all(Path);
    }
    std::string File(const std::string& name) const { return Path + "/" + name; }

private:
    std::string Path;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// True once the keyboard is held by a client other than `desk` (it cannot grab it), while
// `program` runs.
bool KeyboardHeldElsewhere(TDesktopClient& desk, TChildProcess& program) {
    return Eventually([&] {
               if (!desk.GrabKeyboard()) return true;
               desk.UngrabKeyboard();
               return !program.Running();
           }) &&
           program.Running();
}

// A terminal whose shell writes every byte typed into it, at once, to `file`.
std::unique_ptr<TChildProcess> StartProbeTerminal(const std::string& display,
                                                  const std::string& file) {
    return std::make_unique<TChildProcess>(
        "/usr/bin/xterm",
        std::vector<std::string>{"-fa", "Monospace", "-e", "sh", "-c",
                                 "stty -icanon min 1 -echo; exec cat > " + file},
        SessionEnvironment(display), SIGKILL);
}

struct TDesktopCase {
    const char* Name;
    std::vector<std::string> WindowManager;  // empty: none
};

void PrintTo(const TDesktopCase& c, std::ostream* os) {
    *os << c.Name;
}

const TDesktopCase Desktops[] = {
    {"NoWindowManager", {}},
    {"Openbox", {"/usr/bin/openbox", "--sm-disable"}},
    // xfwm4 keeps its settings behind a session bus and ends without one.
    {"Xfwm4", {"/usr/bin/dbus-run-session", "--", "/usr/bin/xfwm4", "--sm-client-disable"}},
};

class SorvelOnDesktop : public SorvelOnX, public ::testing::WithParamInterface<TDesktopCase> {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SorvelOnX::SetUp());
        Desk = std::make_unique<TDesktopClient>(Server.Name());
        ASSERT_TRUE(Desk->Connected());
        const auto& wm = GetParam().WindowManager;
        if (wm.empty()) return;
        Wm = std::make_unique<TChildProcess>(wm[0],
                                             std::vector<std::string>(wm.begin() + 1, wm.end()),
                                             SessionEnvironment(Server.Name()), SIGKILL);
        ASSERT_TRUE(Eventually([&] { return Desk->WindowManagerRunning() || !Wm->Running(); }))
            << "the window manager did not start";
        ASSERT_TRUE(Wm->Running()) << Wm->Output();
    }
    void TearDown() override {
        Terminals.clear();
        if (Wm) {
            // A launcher such as dbus-run-session ends its helpers once its child has ended.
            for (pid_t child : ProcessTable::ChildrenOf(Wm->Pid())) kill(child, SIGTERM);
            Wm->Stop(SIGTERM, 10s);
        }
        Desk.reset();
    }

    // Starts a probe terminal and waits for its window.
    unsigned long MapTerminal(const std::string& file) {
        Terminals.push_back(StartProbeTerminal(Server.Name(), file));
        TChildProcess& t = *Terminals.back();
        unsigned long window = 0;
        Eventually([&] { return (window = Desk->ClientWindowOf(t.Pid())) != 0 || !t.Running(); });
        return window;
    }

    // Every pixel of the screen is one colour of the wheel.
    void ExpectCovered(TChildProcess& program) {
        std::optional<uint32_t> colour;
        EXPECT_TRUE(Eventually([&] {
            colour = X->Screenshot().UniformColour();
            return (colour && IsWheelColour(*colour)) || !program.Running();
        })) << "the screen is not covered by the display";
        ASSERT_TRUE(program.Running()) << program.Output();
    }

    // Types `keysym` into a terminal and waits until its file holds `expected`.
    void ExpectTerminalWorks(unsigned long window, const std::string& file, unsigned long keysym,
                             const std::string& expected) {
        Desk->Focus(window);
        Eventually([&] { return Desk->FocusedWindow() == window; });
        X->TapKey(keysym);
        EXPECT_TRUE(Eventually([&] { return ReadAll(file) == expected; }))
            << "the terminal holds \"" << ReadAll(file) << "\", not \"" << expected << "\"";
    }

    std::unique_ptr<TDesktopClient> Desk;
    std::unique_ptr<TChildProcess> Wm;
    std::vector<std::unique_ptr<TChildProcess>> Terminals;
};

TEST_P(SorvelOnDesktop, HoldsTheScreenAndEveryKeyWhileAnotherWindowMaps) {
    TProbeDir dir;
    const unsigned long first = MapTerminal(dir.File("first"));
    ASSERT_NE(first, 0u) << "the first terminal did not map";
    Desk->Focus(first);
    ASSERT_TRUE(Eventually([&] { return Desk->FocusedWindow() == first; }));

    TChildProcess program(SORVEL_PROGRAM, {}, SessionEnvironment(Server.Name()), SIGKILL);
    ASSERT_NO_FATAL_FAILURE(ExpectCovered(program));
    // What a chat window or an application opening does while the display runs.
    std::this_thread::sleep_for(3s);
    const unsigned long second = MapTerminal(dir.File("second"));
    ASSERT_NE(second, 0u) << "the second terminal did not map";
    ASSERT_NO_FATAL_FAILURE(ExpectCovered(program));
    EXPECT_TRUE(KeyboardHeldElsewhere(*Desk, program)) << "the program does not hold the keyboard";

    X->TapKey(XK_q);
    ASSERT_NO_FATAL_FAILURE(ExpectExitCode(program, 0));
    EXPECT_TRUE(Desk->GrabKeyboard()) << "the keyboard is still held after the program ended";
    Desk->UngrabKeyboard();
    // The terminals take keys again; had one got the q, it would stand before these.
    ExpectTerminalWorks(first, dir.File("first"), XK_z, "z");
    ExpectTerminalWorks(second, dir.File("second"), XK_y, "y");
}

INSTANTIATE_TEST_SUITE_P(Desktops, SorvelOnDesktop, ::testing::ValuesIn(Desktops),
                         [](const auto& info) { return std::string(info.param.Name); });

class SorvelKeyboardOnX : public SorvelOnX {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SorvelOnX::SetUp());
        Desk = std::make_unique<TDesktopClient>(Server.Name());
        ASSERT_TRUE(Desk->Connected());
    }
    std::unique_ptr<TChildProcess> Start() {
        return std::make_unique<TChildProcess>(SORVEL_PROGRAM, std::vector<std::string>{},
                                               SessionEnvironment(Server.Name()), SIGKILL);
    }
    // The program holds the keyboard once no other client can grab it.
    bool ProgramHoldsKeyboard(TChildProcess& program) {
        return Eventually([&] {
                   if (!Desk->GrabKeyboard()) return true;
                   Desk->UngrabKeyboard();
                   return !program.Running();
               }) &&
               program.Running();
    }
    std::unique_ptr<TDesktopClient> Desk;
};

// However the program ends, the keyboard is free afterwards.
enum class TEnding { Key, Terminate, Kill };

void PrintTo(TEnding e, std::ostream* os) {
    *os << (e == TEnding::Key ? "a key" : e == TEnding::Terminate ? "SIGTERM" : "SIGKILL");
}

class SorvelEndingOnX : public SorvelKeyboardOnX, public ::testing::WithParamInterface<TEnding> {};

TEST_P(SorvelEndingOnX, KeyboardIsFreeAfterTheProgramEnds) {
    auto program = Start();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    ASSERT_TRUE(ProgramHoldsKeyboard(*program)) << program->Output();
    switch (GetParam()) {
        case TEnding::Key:
            X->TapKey(XK_a);
            break;
        case TEnding::Terminate:
            kill(program->Pid(), SIGTERM);
            break;
        case TEnding::Kill:
            kill(program->Pid(), SIGKILL);
            break;
    }
    ASSERT_TRUE(program->WaitExit(HangLimit).has_value()) << "the program did not end";
    EXPECT_TRUE(Eventually([&] {
        if (!Desk->GrabKeyboard()) return false;
        Desk->UngrabKeyboard();
        return true;
    })) << "the keyboard stays held";
}

INSTANTIATE_TEST_SUITE_P(Endings, SorvelEndingOnX,
                         ::testing::Values(TEnding::Key, TEnding::Terminate, TEnding::Kill),
                         [](const auto& info) {
                             switch (info.param) {
                                 case TEnding::Key:
                                     return "Key";
                                 case TEnding::Terminate:
                                     return "Sigterm";
                                 default:
                                     return "Sigkill";
                             }
                         });

// Another client holds the keyboard for good: the program says so once, goes on drawing, and
// takes the keyboard as soon as it is free.
TEST_F(SorvelKeyboardOnX, KeyboardHeldByAnotherClientIsTakenOnceFree) {
    ASSERT_TRUE(Desk->GrabKeyboard());
    auto program = Start();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    ASSERT_TRUE(Eventually([&] {
        return program->Output().find("another program holds the keyboard") != std::string::npos ||
               !program->Running();
    })) << "no word about the keyboard";
    ASSERT_TRUE(program->Running()) << program->Output();
    ASSERT_NO_FATAL_FAILURE(WaitForScreenChanges(*program, 2));
    Desk->UngrabKeyboard();
    ASSERT_TRUE(ProgramHoldsKeyboard(*program)) << program->Output();
    EXPECT_TRUE(Eventually([&] {
        return program->Output().find("the keyboard is now held by the display") !=
               std::string::npos;
    })) << program->Output();
    X->TapKey(XK_a);
    ExpectExitCode(*program, 0);
}

// Started while the server's own saver blanks the screen (as xss-lock starts it), the display
// is seen at once, not at the next input.
TEST_F(SorvelKeyboardOnX, ServerSaverIsResetWhenTheDisplayMaps) {
    Desk->ActivateServerSaver();
    ASSERT_TRUE(Eventually([&] { return Desk->ServerSaverOn(); })) << "the saver did not start";
    auto program = Start();
    EXPECT_TRUE(Eventually([&] { return !Desk->ServerSaverOn() || !program->Running(); }))
        << "the server's saver stays on";
    ASSERT_TRUE(program->Running()) << program->Output();
    EXPECT_TRUE(Eventually([&] {
        const auto colour = X->Screenshot().UniformColour();
        return colour && IsWheelColour(*colour);
    }));
    X->TapKey(XK_a);
    ExpectExitCode(*program, 0);
}

}  // namespace
