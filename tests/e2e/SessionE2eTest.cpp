// What the program leaves of a session: no file made in its home, its XDG directories or the
// temporary directory, and no file opened for writing at all (seen through strace).
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

#include "tests/e2e/DesktopClient.h"
#include "tests/e2e/SorvelOnX.h"
#include "tests/e2e/WindowManager.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

// A home, the XDG directories and a temporary directory of the test's own, all empty; removed
// with the test.
class TEmptySession {
public:
    TEmptySession() {
        std::string pattern = fs::temp_directory_path() / "sorvel-session-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        Root = pattern;
        for (const char* d : {"home", "config", "cache", "data", "state", "runtime", "tmp"}) {
            fs::create_directories(Root / "watched" / d);
            fs::permissions(Root / "watched" / d, fs::perms(0700));
        }
    }
    ~TEmptySession() {
        if (!Root.empty()) fs::remove_all(Root);
    }
    bool Made() const { return !Root.empty(); }
    void Into(TEnvironment& env) const {
        const fs::path w = Root / "watched";
        env.Set["HOME"] = w / "home";
        env.Set["XDG_CONFIG_HOME"] = w / "config";
        env.Set["XDG_CACHE_HOME"] = w / "cache";
        env.Set["XDG_DATA_HOME"] = w / "data";
        env.Set["XDG_STATE_HOME"] = w / "state";
        env.Set["XDG_RUNTIME_DIR"] = w / "runtime";
        env.Set["TMPDIR"] = w / "tmp";
    }
    // Everything found under the watched directories besides the directories themselves.
    std::vector<std::string> Contents() const {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(Root / "watched"))
            if (e.path().parent_path() != Root / "watched") found.push_back(e.path());
        return found;
    }
    // A file outside the watched directories.
    std::string Outside(const std::string& name) const { return Root / name; }

private:
    fs::path Root;
};

std::string Lines(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

class SorvelSession : public SorvelOnX {
protected:
    SorvelSession() : SorvelOnX(640, 480) {}

    // What xset says, or does, with `args`; fails the test when it does not end with 0.
    std::string Xset(const std::vector<std::string>& args) {
        TEnvironment env;
        env.Set["DISPLAY"] = Server.Name();
        TChildProcess xset("/usr/bin/xset", args, env, SIGKILL);
        const auto ended = xset.WaitExit(HangLimit);
        EXPECT_TRUE(ended && ended->Exited && ended->Code == 0) << xset.Output();
        return xset.Output();
    }
    // The server's saver and power-saving settings as `xset q` shows them.
    std::string SaverSettings() {
        const std::string all = Xset({"q"});
        const size_t saver = all.find("Screen Saver:");
        const size_t colours = all.find("Colors:");
        const size_t dpms = all.find("DPMS");
        if (saver == std::string::npos || colours == std::string::npos) return all;
        return all.substr(saver, colours - saver) +
               (dpms == std::string::npos ? "" : all.substr(dpms));
    }

    // Runs the program (through `wrapper` when given) until a phrase has crossed part of the
    // screen, then ends it with a key.
    void RunOnce(const TEnvironment& env, const std::vector<std::string>& wrapper) {
        std::vector<std::string> args(wrapper.begin(), wrapper.end());
        const std::string path = args.empty() ? SORVEL_PROGRAM : args.front();
        if (!args.empty()) {
            args.erase(args.begin());
            args.push_back(SORVEL_PROGRAM);
        }
        TChildProcess program(path, args, env, SIGKILL);
        ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(program));
        // The first phrase crosses 6 s in: the screen is then no longer one colour.
        ASSERT_TRUE(Eventually([&] {
            return !X->Screenshot().UniformColour().has_value() || !program.Running();
        })) << "no phrase was seen";
        ASSERT_TRUE(program.Running()) << program.Output();
        X->TapKey(XK_a);
        ExpectExitCode(program, 0);
    }
};

// The server's own saver, set to start after 3 s without input, keeps its settings while the
// program runs and starts over it: the program inhibits no blanking.
TEST_F(SorvelSession, LeavesTheServersSaverAloneAndItStillStarts) {
    Xset({"s", "3", "3"});
    Xset({"s", "blank"});
    const std::string before = SaverSettings();
    ASSERT_NE(before.find("timeout:  3"), std::string::npos) << before;
    TDesktopClient desk(Server.Name());
    ASSERT_TRUE(desk.Connected());
    TChildProcess program(SORVEL_PROGRAM, {}, SessionEnvironment(Server.Name()), SIGKILL);
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(program));
    EXPECT_EQ(SaverSettings(), before) << "the program changed the server's saver settings";
    EXPECT_TRUE(Eventually([&] { return desk.ServerSaverOn() || !program.Running(); }))
        << "the server's saver did not start while the program ran";
    ASSERT_TRUE(program.Running()) << program.Output();
    EXPECT_EQ(SaverSettings(), before) << "the program changed the server's saver settings";
    X->TapKey(XK_a);
    ExpectExitCode(program, 0);
}

TEST_F(SorvelSession, NothingIsMadeInItsHomeTheXdgDirectoriesOrTheTemporaryDirectory) {
    TEmptySession session;
    ASSERT_TRUE(session.Made());
    TEnvironment env = SessionEnvironment(Server.Name());
    session.Into(env);
    ASSERT_NO_FATAL_FAILURE(RunOnce(env, {}));
    EXPECT_EQ(Lines(session.Contents()), "") << "the program made these";
}

// Every open, creat and rename the program makes, traced: none asks to write, create or
// truncate a file (descriptors of devices and of the X connection are no files).
TEST_F(SorvelSession, NoFileIsOpenedForWriting) {
    ASSERT_EQ(access("/usr/bin/strace", X_OK), 0) << "strace is not installed";
    TEmptySession session;
    ASSERT_TRUE(session.Made());
    TEnvironment env = SessionEnvironment(Server.Name());
    session.Into(env);
    // A sanitizer build's leak check cannot run under ptrace; the rest of it can.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.Set["ASAN_OPTIONS"] =
        std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
    const std::string trace = session.Outside("trace");
    ASSERT_NO_FATAL_FAILURE(RunOnce(
        env, {"/usr/bin/strace", "-f", "-qq", "-o", trace, "-e",
              "trace=open,openat,openat2,creat,rename,renameat,renameat2,link,linkat,symlink,"
              "symlinkat,mkdir,mkdirat,unlink,unlinkat,truncate"}));
    std::ifstream in(trace);
    ASSERT_TRUE(in) << "strace wrote no trace";
    const std::regex opens(
        R"re(\b(open|openat|openat2)\(.*"([^"]*)".*(O_WRONLY|O_RDWR|O_CREAT|O_TRUNC))re");
    const std::regex changes(
        R"(\b(creat|rename|renameat|renameat2|link|linkat|symlink|symlinkat|mkdir|mkdirat|unlink|unlinkat|truncate)\()");
    std::vector<std::string> writes;
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        std::smatch m;
        if (std::regex_search(line, m, opens)) {
            const std::string path = m[2];
            if (path.rfind("/dev/", 0) == 0) continue;  // /dev/null and the like
            writes.push_back(line);
        } else if (std::regex_search(line, changes) && line.find("= -1") == std::string::npos) {
            writes.push_back(line);
        }
    }
    EXPECT_GT(lines, 0) << "the trace is empty";
    EXPECT_EQ(Lines(writes), "") << "the program wrote these";
}

}  // namespace
