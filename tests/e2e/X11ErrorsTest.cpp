// The display's X error handling on a private Xvfb: errors that only say a window has gone are
// dropped, every other error still ends the process as Xlib's own handler ends it. Each case
// runs in a child process, so an error that ends it shows as its exit code.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/backends/sdl/X11Errors.h"
#include "tests/e2e/Xvfb.h"

namespace {

constexpr int Survived = 0;
constexpr int EndedByXlib = 1;  // Xlib's own handler exits with 1
constexpr int RequestSucceeded = 2;

// A window made and destroyed on its own connection, so it is surely gone.
Window GoneWindow(Display* maker, bool own) {
    const Window w = XCreateSimpleWindow(maker, DefaultRootWindow(maker), 0, 0, 10, 10, 0, 0, 0);
    if (own) X11Errors::NoteOwnWindow(w);
    XDestroyWindow(maker, w);
    XSync(maker, False);
    return w;
}

void SendTo(Display* d, Window w) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.format = 8;
    XSendEvent(d, w, False, NoEventMask, &event);
    XSync(d, False);
}

int PropertyOf(Display* d, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(d, w, XA_WM_NAME, 0, 1, False, AnyPropertyType, &type,
                                          &format, &items, &after, &data);
    if (data) XFree(data);
    return status == Success ? RequestSucceeded : Survived;
}

struct TErrorCase {
    const char* Name;
    // Runs on two connections of the child process; returns its exit code.
    std::function<int(Display* first, Display* second)> Run;
    int ExitCode;
};

void PrintTo(const TErrorCase& c, std::ostream* os) {
    *os << c.Name;
}

const TErrorCase Cases[] = {
    // As SDL's wake-up message to its newest window meets a window the program destroyed.
    {"OwnWindowGoneBeforeAMessageOnAnotherConnection",
     [](Display* a, Display* b) {
         SendTo(b, GoneWindow(a, true));
         return Survived;
     },
     Survived},
    {"AnotherClientsWindowGoneDuringATrappedScan",
     [](Display* a, Display* b) {
         const Window w = GoneWindow(b, false);
         const TX11ErrorTrap trap(a);
         return PropertyOf(a, w);
     },
     Survived},
    {"AnotherClientsWindowGoneOutsideATrap",
     [](Display* a, Display* b) {
         SendTo(a, GoneWindow(b, false));
         return Survived;
     },
     EndedByXlib},
    {"AnErrorOfAnotherKindDuringATrap",
     [](Display* a, Display*) {
         const TX11ErrorTrap trap(a);
         XFree(XGetAtomName(a, Atom(0x7fffffff)));
         return Survived;
     },
     EndedByXlib},
};

class X11ErrorsOnX : public ::testing::TestWithParam<TErrorCase> {
protected:
    TXvfb Server{320, 200};
};

TEST_P(X11ErrorsOnX, OnlyErrorsOfGoneWindowsAreDropped) {
    ASSERT_FALSE(Server.Name().empty()) << Server.Error();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        X11Errors::Install();
        Display* first = XOpenDisplay(Server.Name().c_str());
        Display* second = XOpenDisplay(Server.Name().c_str());
        if (!first || !second) _exit(3);
        const int code = GetParam().Run(first, second);
        XCloseDisplay(second);
        XCloseDisplay(first);
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), GetParam().ExitCode);
}

INSTANTIATE_TEST_SUITE_P(Errors, X11ErrorsOnX, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
