// The X11 display on Xorg's dummy driver with two outputs set up by xrandr: the animation on
// the primary, a mirror on the other, and every later change followed: an output moved, its
// mode changed, the primary switched (a main monitor of another size gets a mirror too), an
// output switched off and on again. Ten changes later the program holds exactly the X
// resources (windows, pixmaps, graphics contexts, colormaps, segments) it held before them.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <xcb/res.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "platform/drawing/Surface.h"
#include "tests/backends/x11/OnServer.h"
#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/XServer.h"

namespace {

using namespace x11test;
using namespace std::chrono_literals;

// Position first, then size. The default equality also lets whole lists be compared, order
// included.
struct TBox {
    int X, Y, W, H;
    bool operator==(const TBox&) const = default;
};

// Written as xrandr writes geometry: {1280, 200, 800, 600} reads 800x600+1280+200.
std::string Describe(const std::vector<TBox>& boxes) {
    std::string text;
    for (const TBox& b : boxes)
        text += std::to_string(b.W) + "x" + std::to_string(b.H) + "+" + std::to_string(b.X) + "+" +
                std::to_string(b.Y) + " ";
    return text.empty() ? "none" : text;
}

class X11MonitorsOnDummyXorg : public ::testing::Test {
protected:
    // Dir must stay declared before Server: members are initialised in that order, and the
    // server's arguments are made from the directory.
    X11MonitorsOnDummyXorg()
        : Dir(MakeDummyXorgDir()), Server(XorgProgram, DummyXorgArguments(Dir)) {}
    ~X11MonitorsOnDummyXorg() override {
        // C is still null when SetUp stopped before connecting.
        if (C) xcb_disconnect(C);
        if (!Dir.empty()) std::filesystem::remove_all(Dir);
    }

    void SetUp() override {
        ASSERT_FALSE(Server.Name().empty()) << Server.Error();
        C = xcb_connect(Server.Name().c_str(), nullptr);
        // xcb_connect returns an object even on failure, so the error has to be asked for.
        ASSERT_FALSE(xcb_connection_has_error(C));
        // A mode must be attached to an output before --mode can choose it. The wrapper is needed
        // because an ASSERT inside Xrandr leaves only that helper, not its caller.
        ASSERT_NO_FATAL_FAILURE(Xrandr({"--addmode", "DUMMY1", "1024x768"}));
        ASSERT_NO_FATAL_FAILURE(Xrandr({"--addmode", "DUMMY1", "800x600"}));
        // Side by side without overlap: the primary is 1280 wide, so the second output starts at x
        // = 1280.
        ASSERT_NO_FATAL_FAILURE(
            Xrandr({"--output", "DUMMY0", "--mode", "1280x720", "--pos", "0x0", "--primary",
                    "--output", "DUMMY1", "--mode", "1024x768", "--pos", "1280x0"}));
    }

    void Xrandr(const std::vector<std::string>& args) {
        TEnvironment env;
        env.Set["DISPLAY"] = Server.Name();
        TChildProcess xrandr("/usr/bin/xrandr", args, env, SIGKILL);
        // Waits for xrandr to end, so that its request has been made before the display is
        // checked.
        const auto ended = xrandr.WaitExit(30s);
        ASSERT_TRUE(ended.has_value()) << "xrandr did not end";
        ASSERT_TRUE(ended->Exited && ended->Code == 0) << xrandr.Output();
    }

    TBox Geometry(xcb_window_t w) {
        auto* g = xcb_get_geometry_reply(C, xcb_get_geometry(C, w), nullptr);
        // A window that vanished meanwhile gives an all-zero box, which equals no expected one:
        // Follows then tries again instead of failing at once.
        if (!g) return {};
        const TBox b{g->x, g->y, g->width, g->height};
        std::free(g);
        return b;
    }
    // Keeps the order of MirrorWindows, and Follows compares in order, so expected lists must name
    // the mirrors in that order too.
    std::vector<TBox> Mirrors(TX11Display& d) {
        std::vector<TBox> boxes;
        for (xcb_window_t w : d.MirrorWindows()) boxes.push_back(Geometry(w));
        return boxes;
    }

    // The program's resources by kind, as the server counts them.
    std::map<std::string, uint32_t> Resources(TX11Display& d) {
        std::map<std::string, uint32_t> counts;
        // The extension finds a client by any id belonging to it, so the main window stands for
        // the display's whole connection.
        auto* r = xcb_res_query_client_resources_reply(
            C, xcb_res_query_client_resources(C, d.MainWindow()), nullptr);
        if (!r) return counts;
        auto it = xcb_res_query_client_resources_types_iterator(r);
        for (; it.rem; xcb_res_type_next(&it)) {
            auto* name =
                xcb_get_atom_name_reply(C, xcb_get_atom_name(C, it.data->resource_type), nullptr);
            // The atom's name has no terminating zero, hence the explicit length.
            if (name)
                counts[std::string(xcb_get_atom_name_name(name),
                                   size_t(xcb_get_atom_name_name_length(name)))] = it.data->count;
            std::free(name);
        }
        std::free(r);
        return counts;
    }

    // Runs the display's loop until the main window and the mirrors are where they should be
    // and every mirror shows red in its middle; 20 s at most.
    std::string Follows(TX11Display& d, const TBox& main, const std::vector<TBox>& mirrors) {
        // Returns an empty string on success, otherwise the mismatch seen in the last round.
        const auto end = std::chrono::steady_clock::now() + 20s;
        std::string why;
        while (std::chrono::steady_clock::now() < end) {
            // The display learns of a change only while its loop runs, and a mirror gets its
            // picture from the Present that follows.
            d.WaitEvent(d.Clock().NowMs() + 20);
            d.Present();
            const std::vector<TBox> shown = Mirrors(d);
            // A mismatch from an earlier round is expected while the change is still under way, so
            // it is forgotten.
            why.clear();
            if (!(Geometry(d.MainWindow()) == main))
                why = "the main window is at " + Describe({Geometry(d.MainWindow())});
            else if (shown != mirrors)
                why = "the mirrors are " + Describe(shown) + ", not " + Describe(mirrors);
            // The whole root is read only once the windows are in place. The middle of a mirror at
            // {1280, 200, 800, 600} is the pixel (1680, 500).
            if (why.empty()) {
                const TRootImage screen = ReadRoot(Server.Name());
                for (const TBox& m : mirrors)
                    if (screen.At(m.X + m.W / 2, m.Y + m.H / 2) != 0xFF0000)
                        why = "the mirror at " + Describe({m}) + " does not show the animation";
            }
            if (why.empty()) return why;
        }
        return why;
    }

    std::string Dir;
    TXServer Server;
    xcb_connection_t* C = nullptr;
};

TEST_F(X11MonitorsOnDummyXorg, EveryChangeIsFollowedAndNoResourceGrows) {
    auto display = OpenOn(Server.Name());
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->ScreenWidth(), 1280);
    EXPECT_EQ(display->ScreenHeight(), 720);
    display->OpenWindow();
    TSurface& s = *display->Screen();
    s.FillRect(s.Bounds(), ToPixel(RGB(255, 0, 0)));
    display->Present();
    const TBox left{0, 0, 1280, 720};
    // The first mirror must be in place before counting, or its resources would look like growth
    // later.
    ASSERT_EQ(Follows(*display, left, {TBox{1280, 0, 1024, 768}}), "");
    const auto before = Resources(*display);
    // Two failed queries would give two empty maps and compare equal at the end.
    ASSERT_FALSE(before.empty());

    struct TChange {
        const char* Name;
        std::vector<std::string> Xrandr;
        TBox Main;
        std::vector<TBox> Mirrors;
    };
    // Each change starts from the layout the previous one left, so entries cannot be reordered or
    // dropped alone. The last restores the starting layout, without which the final counts could
    // not be compared. With the primary switched, the main window spans x = 1280 to 2560, wider
    // than the 1024 x 768 output it is on.
    const std::vector<TChange> changes = {
        {"moved", {"--output", "DUMMY1", "--pos", "1280x200"}, left, {{1280, 200, 1024, 768}}},
        {"mode changed",
         {"--output", "DUMMY1", "--mode", "800x600"},
         left,
         {{1280, 200, 800, 600}}},
        {"moved and mode changed back",
         {"--output", "DUMMY1", "--mode", "1024x768", "--pos", "1280x0"},
         left,
         {{1280, 0, 1024, 768}}},
        // The main window keeps the animation's size: the new primary gets a mirror too.
        {"primary switched",
         {"--output", "DUMMY1", "--primary"},
         {1280, 0, 1280, 720},
         {{1280, 0, 1024, 768}, {0, 0, 1280, 720}}},
        {"primary back", {"--output", "DUMMY0", "--primary"}, left, {{1280, 0, 1024, 768}}},
        {"switched off", {"--output", "DUMMY1", "--off"}, left, {}},
        {"switched on",
         {"--output", "DUMMY1", "--mode", "1024x768", "--pos", "1280x0"},
         left,
         {{1280, 0, 1024, 768}}},
        {"placed left of the primary",
         {"--output", "DUMMY1", "--pos", "0x0", "--output", "DUMMY0", "--pos", "1024x0"},
         {1024, 0, 1280, 720},
         {{0, 0, 1024, 768}}},
        {"placed right again",
         {"--output", "DUMMY0", "--pos", "0x0", "--output", "DUMMY1", "--pos", "1280x0"},
         left,
         {{1280, 0, 1024, 768}}},
        {"mode changed once more",
         {"--output", "DUMMY1", "--mode", "800x600"},
         left,
         {{1280, 0, 800, 600}}},
        {"and back", {"--output", "DUMMY1", "--mode", "1024x768"}, left, {{1280, 0, 1024, 768}}},
    };
    for (const TChange& c : changes) {
        SCOPED_TRACE(c.Name);
        // A failed xrandr ends the test, since every later layout builds on this one; a display
        // that does not follow is only recorded, and the remaining changes still run.
        ASSERT_NO_FATAL_FAILURE(Xrandr(c.Xrandr));
        EXPECT_EQ(Follows(*display, c.Main, c.Mirrors), "");
    }
    // The whole maps are compared, so a kind that shrinks, appears or disappears fails as well as
    // one that grows.
    EXPECT_EQ(Resources(*display), before);
}

}  // namespace
