// The failure box on a live X server: a window of its own above the display, showing the
// box's pixels with the standard arrow over it, answered by keys (through XTEST) and by a
// click on a button; a SIGTERM while it is up answers it as No would.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "platform/backends/shared/FailureBox.h"
#include "platform/drawing/Surface.h"
#include "tests/backends/x11/OnServer.h"
#include "tests/e2e/XClient.h"
#include "tests/e2e/XErrors.h"
#include "tests/e2e/Xvfb.h"
// Last: Xlib's macros (None, KeyPress) clash with names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace x11test;
using namespace std::chrono_literals;

const char Caption[] = "Unhandled Exception";
const char YesNoText[] = "Exception #32739 (a drawing object cannot be made).\nOK to Resume?";

struct TBoxOnScreen {
    Window Id = 0;
    int X = 0;
    int Y = 0;
};

// The mapped window named like the box, waited for up to 20 s.
TBoxOnScreen FindBox(Display* d) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
            for (unsigned i = count; i-- > 0;) {
                char* name = nullptr;
                XWindowAttributes a;
                if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable)
                    continue;
                const bool box =
                    XFetchName(d, children[i], &name) && name && std::strcmp(name, Caption) == 0;
                if (name) XFree(name);
                if (box) {
                    const TBoxOnScreen found{children[i], a.x, a.y};
                    XFree(children);
                    return found;
                }
            }
            if (children) XFree(children);
        }
        std::this_thread::sleep_for(20ms);
    }
    return {};
}

void Key(Display* d, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
}

void Click(Display* d, int x, int y) {
    XTestFakeMotionEvent(d, DefaultScreen(d), x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
}

// The middle of button `index` of the box, on the screen.
std::pair<int, int> ButtonMiddle(const TFailureBox& model, const TBoxOnScreen& box, int index) {
    const RECT r = model.ButtonRect(index);
    return {box.X + (r.left + r.right) / 2, box.Y + (r.top + r.bottom) / 2};
}

struct TAnswerCase {
    const char* Name;
    TMessageBoxButtons Buttons;
    // What the user does, once the box is up.
    std::function<void(Display*, const TBoxOnScreen&, const TFailureBox&)> Act;
    TMessageBoxResult Expected;
};

void PrintTo(const TAnswerCase& c, std::ostream* os) {
    *os << c.Name;
}

const TAnswerCase AnswerCases[] = {
    {"KeyY", TMessageBoxButtons::YesNo, [](Display* d, auto&, auto&) { Key(d, XK_y); },
     TMessageBoxResult::Yes},
    {"KeyN", TMessageBoxButtons::YesNo, [](Display* d, auto&, auto&) { Key(d, XK_n); },
     TMessageBoxResult::No},
    {"ReturnOnTheFirstButton", TMessageBoxButtons::YesNo,
     [](Display* d, auto&, auto&) { Key(d, XK_Return); }, TMessageBoxResult::Yes},
    {"TabThenReturn", TMessageBoxButtons::YesNo,
     [](Display* d, auto&, auto&) {
         Key(d, XK_Tab);
         Key(d, XK_Return);
     },
     TMessageBoxResult::No},
    {"Escape", TMessageBoxButtons::YesNo, [](Display* d, auto&, auto&) { Key(d, XK_Escape); },
     TMessageBoxResult::No},
    {"ClickOnYes", TMessageBoxButtons::YesNo,
     [](Display* d, const TBoxOnScreen& box, const TFailureBox& model) {
         const auto [x, y] = ButtonMiddle(model, box, 0);
         Click(d, x, y);
     },
     TMessageBoxResult::Yes},
    {"ClickOnNo", TMessageBoxButtons::YesNo,
     [](Display* d, const TBoxOnScreen& box, const TFailureBox& model) {
         const auto [x, y] = ButtonMiddle(model, box, 1);
         Click(d, x, y);
     },
     TMessageBoxResult::No},
    {"ReturnOnOk", TMessageBoxButtons::Ok, [](Display* d, auto&, auto&) { Key(d, XK_Return); },
     TMessageBoxResult::Ok},
    {"SigtermWhileUp", TMessageBoxButtons::YesNo,
     [](Display*, auto&, auto&) { kill(getpid(), SIGTERM); }, TMessageBoxResult::No},
};

class FailureBoxOnX : public testing::TestWithParam<TAnswerCase> {
protected:
    void SetUp() override { ASSERT_NE(Server.Name(), "") << Server.Error(); }
    TXvfb Server{800, 600};
};

INSTANTIATE_TEST_SUITE_P(Answers, FailureBoxOnX, testing::ValuesIn(AnswerCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_P(FailureBoxOnX, IsShownAboveTheDisplayAndAnswered) {
    const TAnswerCase& c = GetParam();
    const std::string text = c.Buttons == TMessageBoxButtons::YesNo ? YesNoText : "It failed.";
    auto display = OpenOn(Server.Name());
    ASSERT_NE(display, nullptr);
    display->OpenWindow();
    TSurface& s = *display->Screen();
    s.FillRect(s.Bounds(), ToPixel(RGB(255, 0, 0)));
    display->Present();
    // The display's pointer is blank; the box's must not be.
    TCursorShape blank;
    blank.Width = blank.Height = 32;
    blank.Pixels.assign(32 * 32, TCursorShape::Transparent);
    display->SetCursor(&blank);

    // The user's side, on a connection of its own while the display waits in the box.
    auto user = std::async(std::launch::async, [&]() -> std::string {
        TolerateVanishedWindows();
        Display* d = XOpenDisplay(Server.Name().c_str());
        if (!d) return "no connection";
        const TBoxOnScreen box = FindBox(d);
        std::string said;
        if (!box.Id) {
            said = "no box came up";
        } else {
            TFailureBox model(Caption, text, c.Buttons);
            TSurface drawn(model.Width(), model.Height());
            model.Draw(drawn);
            const std::string shown =
                ServerDifference(Server.Name(), box.X, box.Y, model.Width(), model.Height(),
                                 AsShown(drawn, *display->PixelFormat()));
            if (!shown.empty()) said = "the box's pixels: " + shown + "; ";
            TXClient pointer(Server.Name());
            pointer.MovePointer(box.X + 5, box.Y + 5);
            if (pointer.Cursor().FullyTransparent()) said += "no pointer over the box; ";
            c.Act(d, box, model);
        }
        XCloseDisplay(d);
        return said;
    });
    testing::internal::CaptureStderr();
    const TMessageBoxResult answer = display->MessageBox(Caption, text, c.Buttons);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(user.get(), "");
    EXPECT_EQ(answer, c.Expected);
    EXPECT_NE(err.find(std::string(Caption) + "\n" + text + "\n"), std::string::npos) << err;
    // The box is gone and the screen is whole again once the exposed part is presented.
    TXClient x(Server.Name());
    EXPECT_TRUE(x.CoversScreen(display->MainWindow()));
    Drain(*display);
    display->Present();
    std::vector<uint32_t> red(800 * 600, 0xFF0000);
    EXPECT_EQ(ServerDifference(Server.Name(), 0, 0, 800, 600, red), "");
}

}  // namespace

namespace {

// A close signal answers the box that is up and every box after it: the program is ending (two
// boxes come at a failed start; one SIGTERM must end both).
TEST(FailureBoxAfterASignal, LaterBoxesAreAnsweredAtOnce) {
    TXvfb server(640, 480);
    ASSERT_NE(server.Name(), "") << server.Error();
    auto display = x11test::OpenOn(server.Name());
    ASSERT_NE(display, nullptr);
    testing::internal::CaptureStderr();
    kill(getpid(), SIGTERM);
    EXPECT_EQ(display->MessageBox(Caption, "It failed.", TMessageBoxButtons::Ok),
              TMessageBoxResult::Ok);
    EXPECT_EQ(display->MessageBox(Caption, "It failed.", TMessageBoxButtons::Ok),
              TMessageBoxResult::Ok);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("It failed.\nUnhandled Exception\nIt failed.\n"), std::string::npos)
        << "each box's text still goes to standard error:\n"
        << err;
}

}  // namespace

namespace {

// On a screen of depth 8 the display shows nothing, but its boxes still come up, in a
// TrueColor visual the server offers beside the root's PseudoColor one, and are answered.
TEST(FailureBoxOnDepth8, IsShownInATrueColorVisualAndAnswered) {
    TXvfb server(800, 600, 8);
    ASSERT_NE(server.Name(), "") << server.Error();
    auto display = x11test::OpenOn(server.Name());
    ASSERT_NE(display, nullptr);
    EXPECT_THROW(display->OpenWindow(), std::exception);
    auto user = std::async(std::launch::async, [&]() -> std::string {
        TolerateVanishedWindows();
        Display* d = XOpenDisplay(server.Name().c_str());
        if (!d) return "no connection";
        const TBoxOnScreen box = FindBox(d);
        std::string said;
        if (!box.Id) {
            said = "no box came up";
        } else {
            XWindowAttributes a;
            XGetWindowAttributes(d, box.Id, &a);
            if (!a.visual || a.visual->c_class != TrueColor) said = "the box is not TrueColor";
            Key(d, XK_Return);
        }
        XCloseDisplay(d);
        return said;
    });
    testing::internal::CaptureStderr();
    const TMessageBoxResult answer =
        display->MessageBox(Caption, "It failed.", TMessageBoxButtons::Ok);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(user.get(), "") << err;
    EXPECT_EQ(answer, TMessageBoxResult::Ok);
    // Nothing the box sent was refused: a round trip finds the connection alive.
    Drain(*display);
}

}  // namespace
