// The X11 connection's one error handler on a private Xvfb: an error that only says a window
// of the program's own has gone is dropped, one naming the saver's host window marks it gone,
// every other error ends the process with status 1 and Xlib's description. Each case runs in
// a child process, so an error that ends it shows as its exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/backends/x11/Connection.h"
#include "platform/backends/x11/X11Display.h"
#include "tests/backends/x11/OnServer.h"
#include "tests/e2e/Xvfb.h"

namespace {

constexpr int Survived = 0;
constexpr int Ended = 1;  // as Xlib's own handler exits
constexpr int HostMarkedGone = 2;

// A window made and destroyed on a connection of its own, so it is surely gone.
xcb_window_t GoneWindow(const std::string& display) {
    xcb_connection_t* maker = xcb_connect(display.c_str(), nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(maker)).data;
    const xcb_window_t w = xcb_generate_id(maker);
    xcb_create_window(maker, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_destroy_window(maker, w);
    std::free(xcb_get_input_focus_reply(maker, xcb_get_input_focus(maker), nullptr));
    xcb_disconnect(maker);
    return w;
}

// Lets every answer to what was sent arrive, and takes the events (errors among them).
void Settle(TX11Connection& x) {
    x.Reply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply, xcb_get_input_focus(x.Get()));
    while (x.Queued()) {
    }
}

struct TErrorCase {
    const char* Name;
    // Runs on the connection; returns the exit code of the child.
    std::function<int(TX11Connection& x, const std::string& display)> Run;
    int ExitCode;
    const char* Said;  // on standard error, empty: nothing
};

void PrintTo(const TErrorCase& c, std::ostream* os) {
    *os << c.Name;
}

const TErrorCase Cases[] = {
    {"OwnWindowGoneBeforeARequest",
     [](TX11Connection& x, const std::string& d) {
         const xcb_window_t w = GoneWindow(d);
         x.NoteOwnWindow(w);
         xcb_map_window(x.Get(), w);
         Settle(x);
         return Survived;
     },
     Survived, ""},
    {"HostWindowGone",
     [](TX11Connection& x, const std::string& d) {
         const xcb_window_t w = GoneWindow(d);
         x.WatchHost(w);
         const uint32_t black = 0;
         xcb_change_window_attributes(x.Get(), w, XCB_CW_BACK_PIXEL, &black);
         Settle(x);
         return x.HostGone() ? HostMarkedGone : Survived;
     },
     HostMarkedGone, ""},
    {"AnotherClientsWindowGone",
     [](TX11Connection& x, const std::string& d) {
         xcb_map_window(x.Get(), GoneWindow(d));
         Settle(x);
         return Survived;
     },
     Ended, "X Error of failed request:  BadWindow"},
    {"AnErrorOfAnotherKind",
     [](TX11Connection& x, const std::string&) {
         const uint32_t one = 1;
         xcb_change_property(x.Get(), XCB_PROP_MODE_REPLACE, x.Root(), xcb_atom_t(0x7fffff),
                             XCB_ATOM_CARDINAL, 32, 1, &one);
         Settle(x);
         return Survived;
     },
     Ended, "X Error of failed request:  BadAtom"},
};

class ErrorsOnX : public ::testing::TestWithParam<TErrorCase> {
protected:
    TXvfb Server{320, 200};
};

TEST_P(ErrorsOnX, OnlyErrorsOfOwnGoneWindowsAreDropped) {
    ASSERT_FALSE(Server.Name().empty()) << Server.Error();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        x11test::UseServer(Server.Name());
        std::string reason;
        std::unique_ptr<TX11Connection> x = TX11Connection::Open(reason);
        if (!x) _exit(3);
        const int code = GetParam().Run(*x, Server.Name());
        _exit(code);
    }
    close(fds[1]);
    const std::string said = x11test::ReadToEnd(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), GetParam().ExitCode) << said;
    if (*GetParam().Said)
        EXPECT_NE(said.find(GetParam().Said), std::string::npos) << said;
    else
        EXPECT_EQ(said, "");
}

INSTANTIATE_TEST_SUITE_P(Errors, ErrorsOnX, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

// A connection to a server that has gone is named on standard error and ends with 1.
TEST(ConnectionOnX, AServerThatGoesEndsTheProcessWithTheXlibLine) {
    TXvfb server(320, 200);
    ASSERT_FALSE(server.Name().empty()) << server.Error();
    int fds[2], go[2], ready[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        close(go[1]);
        dup2(fds[1], 2);
        x11test::UseServer(server.Name());
        std::string reason;
        std::unique_ptr<TX11Connection> x = TX11Connection::Open(reason);
        if (!x) _exit(3);
        (void)!write(ready[1], "c", 1);
        // Told by the parent that the server is gone.
        char gone = 0;
        (void)!read(go[0], &gone, 1);
        Settle(*x);
        _exit(0);
    }
    close(fds[1]);
    close(go[0]);
    close(ready[1]);
    char connected = 0;
    ASSERT_EQ(read(ready[0], &connected, 1), 1) << "the child did not connect";
    close(ready[0]);
    server.Kill();
    (void)!write(go[1], "g", 1);
    close(go[1]);
    const std::string said = x11test::ReadToEnd(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(said,
              "X connection to " + server.Name() + " broken (explicit kill or server shutdown).\n");
}

// With no descriptor left, the reason says so: for the connection itself, and for the close
// signals' descriptor once the connection has taken the last one. Each in a child process,
// whose descriptor limit is lowered to what it has open.
TEST(ConnectionOnX, NoDescriptorLeftIsTheReason) {
    TXvfb server(320, 200);
    ASSERT_FALSE(server.Name().empty()) << server.Error();
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected ? "after the connection" : "for the connection");
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            x11test::UseServer(server.Name());
            auto highest = [] {
                int top = 0;
                for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
                    top = std::max(top, std::stoi(entry.path().filename().string()));
                return top;
            };
            std::string reason;
            std::unique_ptr<TX11Connection> x;
            // A display made and dropped first: the sanitizers' checks of its type, which need a
            // descriptor of their own the first time, are then done.
            if (auto first = TX11Connection::Open(reason))
                TX11Display::Make(std::move(first), reason);
            if (connected) x = TX11Connection::Open(reason);
            // The directory listing's own descriptor is closed by now: one more than the highest.
            const rlimit limit{rlim_t(highest()), rlim_t(highest())};
            setrlimit(RLIMIT_NOFILE, &limit);
            // Gaps below the limit are taken too.
            while (open("/dev/null", O_RDONLY) >= 0) {
            }
            if (!connected) {
                x = TX11Connection::Open(reason);
            } else if (x) {
                if (TX11Display::Make(std::move(x), reason)) reason = "made";
            }
            (void)!write(fds[1], reason.data(), reason.size());
            _exit(0);
        }
        close(fds[1]);
        const std::string said = x11test::ReadToEnd(fds[0]);
        waitpid(child, nullptr, 0);
        EXPECT_NE(said.find("no file descriptor is left"), std::string::npos) << said;
    }
}

}  // namespace
