// Holding the screen on a private Xvfb without a window manager: a window mapped or raised
// over the display later (an override-redirect popup, a normal window) is covered again,
// a window of another copy of the program is left above; the ending chord is held back: after
// the press that ends it the display keeps its window and the keyboard until every key is up,
// and lets go without them after at most two seconds.
#include <gtest/gtest.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "platform/backends/shared/KeyMap.h"
#include "platform/drawing/Surface.h"
#include "platform/windows/Keys.h"
#include "tests/backends/x11/OnServer.h"
#include "tests/e2e/Xvfb.h"

namespace {

using namespace x11test;
using namespace std::chrono_literals;

// A connection of the test's own: windows of other clients, the stacking order as the server
// has it, keys through XTEST.
class TOtherClient {
public:
    explicit TOtherClient(const std::string& display) : C(xcb_connect(display.c_str(), nullptr)) {
        Screen = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
    }
    ~TOtherClient() { xcb_disconnect(C); }

    xcb_window_t Window(bool overrideRedirect, bool marked = false) {
        const xcb_window_t w = xcb_generate_id(C);
        const uint32_t values[] = {0x00FF00, overrideRedirect ? 1u : 0u};
        xcb_create_window(C, XCB_COPY_FROM_PARENT, w, Screen->root, 10, 10, 100, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        if (marked) {
            const char name[] = "_SORVEL_SCREEN";
            auto* atom =
                xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, sizeof name - 1, name), nullptr);
            const uint32_t one = 1;
            xcb_change_property(C, XCB_PROP_MODE_REPLACE, w, atom->atom, XCB_ATOM_CARDINAL, 32, 1,
                                &one);
            std::free(atom);
        }
        xcb_map_window(C, w);
        Sync();
        return w;
    }
    void Raise(xcb_window_t w) {
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(C, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        Sync();
    }
    // The top-level windows, bottom first, that are mapped.
    std::vector<xcb_window_t> Stacking() {
        std::vector<xcb_window_t> mapped;
        auto* tree = xcb_query_tree_reply(C, xcb_query_tree(C, Screen->root), nullptr);
        if (!tree) return mapped;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            auto* a = xcb_get_window_attributes_reply(C, xcb_get_window_attributes(C, children[i]),
                                                      nullptr);
            if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) mapped.push_back(children[i]);
            std::free(a);
        }
        std::free(tree);
        return mapped;
    }
    bool Above(xcb_window_t a, xcb_window_t b) {
        const auto order = Stacking();
        const auto ia = std::find(order.begin(), order.end(), a);
        const auto ib = std::find(order.begin(), order.end(), b);
        return ia != order.end() && ib != order.end() && ia > ib;
    }
    bool Viewable(xcb_window_t w) {
        const auto order = Stacking();
        return std::find(order.begin(), order.end(), w) != order.end();
    }
    // True iff the keyboard could be grabbed (and is let go again): nobody else holds it.
    bool KeyboardFree() {
        auto* r =
            xcb_grab_keyboard_reply(C,
                                    xcb_grab_keyboard(C, 0, Screen->root, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        const bool free = r && r->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(r);
        if (free) xcb_ungrab_keyboard(C, XCB_CURRENT_TIME);
        Sync();
        return free;
    }
    void Key(uint8_t keycode, bool press) {
        xcb_test_fake_input(C, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME,
                            XCB_NONE, 0, 0, 0);
        Sync();
    }
    void Sync() { std::free(xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr)); }

    xcb_connection_t* C;
    xcb_screen_t* Screen;
};

// Runs the display's loop until probe holds, for 20 s at most.
bool RunUntil(TX11Display& display, const std::function<bool()>& probe) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        if (probe()) return true;
        display.WaitEvent(display.Clock().NowMs() + 20);
    }
    return probe();
}

class X11HoldOnX : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Server.Name().empty()) << Server.Error();
        Display = OpenOn(Server.Name());
        ASSERT_NE(Display, nullptr);
        Display->OpenWindow();
        TSurface& s = *Display->Screen();
        s.FillRect(s.Bounds(), ToPixel(RGB(255, 0, 0)));
        Display->Present();
        Drain(*Display);
    }

    TXvfb Server{320, 200};
    std::unique_ptr<TX11Display> Display;
};

struct TCoverCase {
    const char* Name;
    std::function<xcb_window_t(TOtherClient&)> Cover;
    bool CoveredAgain;  // false: the window is left above
};

void PrintTo(const TCoverCase& c, std::ostream* os) {
    *os << c.Name;
}

class X11StackingOnX : public X11HoldOnX, public testing::WithParamInterface<TCoverCase> {};

TEST_P(X11StackingOnX, AWindowThatComesAboveIsCoveredAgain) {
    TOtherClient other(Server.Name());
    const xcb_window_t w = GetParam().Cover(other);
    const xcb_window_t main = Display->MainWindow();
    if (GetParam().CoveredAgain) {
        EXPECT_TRUE(RunUntil(*Display, [&] { return other.Above(main, w); }))
            << "the display stays below the window";
    } else {
        // A second or so of the loop, and the copy's window is still above.
        for (int i = 0; i < 50; ++i) Display->WaitEvent(Display->Clock().NowMs() + 20);
        EXPECT_TRUE(other.Above(w, main));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, X11StackingOnX,
    testing::Values(
        TCoverCase{"OverrideRedirectPopup", [](TOtherClient& o) { return o.Window(true); }, true},
        TCoverCase{"NormalWindow", [](TOtherClient& o) { return o.Window(false); }, true},
        TCoverCase{"WindowRaisedLater",
                   [](TOtherClient& o) {
                       const xcb_window_t w = o.Window(false);
                       // Let the display cover it first: then it is raised again.
                       o.Raise(w);
                       return w;
                   },
                   true},
        TCoverCase{"AnotherCopysWindow", [](TOtherClient& o) { return o.Window(true, true); },
                   false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Another client takes the display's window off the screen (and may grab the keyboard
// meanwhile): the window is mapped again over everything and the keyboard taken back once free.
TEST_F(X11HoldOnX, AWindowUnmappedByAnotherClientComesBackWithTheKeyboard) {
    TOtherClient other(Server.Name());
    const xcb_window_t main = Display->MainWindow();
    ASSERT_TRUE(RunUntil(*Display, [&] { return !other.KeyboardFree(); }));
    xcb_unmap_window(other.C, main);
    other.Sync();
    const xcb_window_t later = other.Window(false);
    EXPECT_TRUE(RunUntil(*Display, [&] {
        return other.Viewable(main) && other.Above(main, later);
    })) << "the window stayed off the screen or below";
    EXPECT_TRUE(RunUntil(*Display, [&] { return !other.KeyboardFree(); }))
        << "the keyboard was not taken back";
}

constexpr uint8_t ControlL = 37;  // the usual keycodes of the server's keymap
constexpr uint8_t AltL = 64;
constexpr uint8_t KeyT = 28;

TEST_F(X11HoldOnX, TheEndingChordKeepsTheWindowAndTheKeyboardUntilEveryKeyIsUp) {
    TOtherClient user(Server.Name());
    ASSERT_TRUE(RunUntil(*Display, [&] { return !user.KeyboardFree(); }))
        << "the display never held the keyboard";
    user.Key(ControlL, true);
    const auto down = NextEvent(*Display);
    ASSERT_TRUE(down.has_value());
    EXPECT_EQ(down->What, TDisplayEvent::Kind::KeyDown);
    EXPECT_EQ(down->VirtualKey, VK_CONTROL);
    const xcb_window_t main = Display->MainWindow();
    // The program ends on the press; its window goes once the rest of the chord is up.
    auto closed = std::async(std::launch::async, [&] { Display->CloseWindow(); });
    TOtherClient watcher(Server.Name());
    EXPECT_EQ(closed.wait_for(300ms), std::future_status::timeout) << "let go with Ctrl down";
    user.Key(AltL, true);
    user.Key(KeyT, true);
    EXPECT_TRUE(watcher.Viewable(main));
    EXPECT_FALSE(watcher.KeyboardFree()) << "the chord's keys could reach another client";
    user.Key(KeyT, false);
    user.Key(AltL, false);
    EXPECT_EQ(closed.wait_for(300ms), std::future_status::timeout) << "let go with Ctrl down";
    user.Key(ControlL, false);
    closed.get();
    EXPECT_FALSE(watcher.Viewable(main));
    EXPECT_TRUE(watcher.KeyboardFree());
}

// Only on Xwayland (told by its monitors' names) does the display map a managed window, for
// the compositor to give Xwayland the keyboard; on any other server a window manager is given
// nothing to place, list in a task bar or decorate.
TEST_F(X11HoldOnX, OnAServerThatIsNotXwaylandEveryWindowIsOverrideRedirect) {
    TOtherClient other(Server.Name());
    ASSERT_TRUE(RunUntil(*Display, [&] { return !other.KeyboardFree(); }));
    const auto windows = other.Stacking();
    ASSERT_FALSE(windows.empty());
    for (xcb_window_t w : windows) {
        auto* a = xcb_get_window_attributes_reply(other.C, xcb_get_window_attributes(other.C, w),
                                                  nullptr);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->override_redirect) << "window " << w << " is for a window manager";
        std::free(a);
    }
}

TEST_F(X11HoldOnX, AKeyThatStaysDownIsLetGoAfterTwoSecondsAtMost) {
    TOtherClient user(Server.Name());
    ASSERT_TRUE(RunUntil(*Display, [&] { return !user.KeyboardFree(); }));
    user.Key(KeyT, true);
    const auto down = NextEvent(*Display);
    ASSERT_TRUE(down.has_value());
    EXPECT_EQ(down->What, TDisplayEvent::Kind::KeyDown);
    const xcb_window_t main = Display->MainWindow();
    Display->CloseWindow();  // returns although T is still down
    TOtherClient watcher(Server.Name());
    EXPECT_FALSE(watcher.Viewable(main));
    EXPECT_TRUE(watcher.KeyboardFree());
    user.Key(KeyT, false);
}

}  // namespace
