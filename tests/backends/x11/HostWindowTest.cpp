// The X11 display inside a window handed to it as XScreenSaver hands one (XSCREENSAVER_WINDOW)
// on a private Xvfb: the window's first size is the screen size; when the window grows, what
// lies beyond the animation is black, not the host's background; no box is opened there; and
// the window id is read as decimal or 0x hexadecimal and nothing else.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/backends/x11/HostWindow.h"
#include "platform/drawing/Surface.h"
#include "tests/backends/x11/OnServer.h"
#include "tests/e2e/Xvfb.h"

namespace {

using namespace x11test;

// The host's grey is neither the animation's red nor black, so a strip left uncovered after a
// resize shows as a wrong pixel.
constexpr uint32_t Grey = 0x808080;
constexpr uint32_t Red = 0xFF0000;
// Away from the root's corner, so drawing placed relative to the root instead of the host is
// noticed too. The widest and tallest sizes used below still fit the 640 x 480 server: 40 + 500 =
// 540 and 30 + 290 = 320.
constexpr int HostX = 40, HostY = 30;

// A mapped grey window of the test's own, on a connection of its own.
class TGreyHost {
public:
    TGreyHost(const std::string& display, int w, int h) : C(xcb_connect(display.c_str(), nullptr)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
        Id = xcb_generate_id(C);
        const uint32_t back = Grey;
        xcb_create_window(C, XCB_COPY_FROM_PARENT, Id, screen->root, HostX, HostY, uint16_t(w),
                          uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL, &back);
        xcb_map_window(C, Id);
        // The window must exist on the server before its id is handed to the display, which uses
        // another connection.
        Sync();
    }
    // The server destroys the window along with its client's connection, so the host lives exactly
    // as long as this object.
    ~TGreyHost() { xcb_disconnect(C); }
    void Resize(int w, int h) {
        // X takes the values in the order of the mask's bits: width before height.
        const uint32_t size[] = {uint32_t(w), uint32_t(h)};
        xcb_configure_window(C, Id, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        Sync();
    }
    // Waiting for any reply flushes the buffered requests, and the server answers in order, so
    // everything sent before has been carried out.
    void Sync() { std::free(xcb_get_input_focus_reply(C, xcb_get_input_focus(C), nullptr)); }

    xcb_connection_t* C;
    xcb_window_t Id = 0;
};

// The host's area as it should read: the animation (aw x ah, red) at its top left, black
// beyond it.
std::vector<uint32_t> RedThenBlack(int w, int h, int aw, int ah) {
    // Row by row from the top, the order in which ServerDifference reads it. An animation larger
    // than the host is cut: 200 x 100 with 320 x 200 gives red throughout.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pixels.push_back(x < aw && y < ah ? Red : 0);
    return pixels;
}

class X11DisplayInHostWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Server.Name().empty()) << Server.Error();
        Host = std::make_unique<TGreyHost>(Server.Name(), 320, 200);
    }
    // The environment belongs to the whole process: a later test must not inherit the id of a
    // window that is gone.
    void TearDown() override { unsetenv("XSCREENSAVER_WINDOW"); }

    std::unique_ptr<TX11Display> Open() {
        // Must come before setenv, because UseServer removes XSCREENSAVER_WINDOW.
        UseServer(Server.Name());
        setenv("XSCREENSAVER_WINDOW", std::to_string(Host->Id).c_str(), 1);
        std::string reason;
        auto x = TX11Connection::Open(reason);
        EXPECT_NE(x, nullptr) << reason;
        if (!x) return nullptr;
        auto display = TX11Display::Make(std::move(x), reason);
        EXPECT_NE(display, nullptr) << reason;
        return display;
    }

    // Declared before Host, so that the host's connection is closed before the server is stopped.
    TXvfb Server{640, 480};
    std::unique_ptr<TGreyHost> Host;
};

TEST_F(X11DisplayInHostWindow, AHostThatGrowsOrShrinksStaysCoveredTheRestBlack) {
    auto display = Open();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->ScreenWidth(), 320);
    EXPECT_EQ(display->ScreenHeight(), 200);
    display->OpenWindow();
    TSurface& s = *display->Screen();
    ASSERT_EQ(s.Width(), 320);
    ASSERT_EQ(s.Height(), 200);
    s.FillRect(s.Bounds(), ToPixel(RGB(255, 0, 0)));
    display->Present();
    // Fatal, since the resizes below tell nothing unless the first picture is right.
    ASSERT_EQ(
        ServerDifference(Server.Name(), HostX, HostY, 320, 200, RedThenBlack(320, 200, 320, 200)),
        "");
    struct TSize {
        const char* Name;
        int W, H;
    };
    // Each size follows from the one before on the same window. The last one also shows that what
    // the shrinking cut off is painted again: at 380 x 260 the red is back to 320 x 200, with
    // black to its right and below.
    for (const TSize& size : {TSize{"grown", 420, 290}, TSize{"grown in width only", 500, 200},
                              TSize{"shrunk", 200, 100}, TSize{"grown again", 380, 260}}) {
        SCOPED_TRACE(size.Name);
        Host->Resize(size.W, size.H);
        // Lets the display handle the resize before it presents; the surface itself is not filled
        // again.
        Drain(*display);
        display->Present();
        EXPECT_EQ(ServerDifference(Server.Name(), HostX, HostY, size.W, size.H,
                                   RedThenBlack(size.W, size.H, 320, 200)),
                  "");
        EXPECT_EQ(s.Width(), 320) << "the animation keeps its first size";
    }
}

TEST_F(X11DisplayInHostWindow, NoBoxIsOpenedInsideTheSaversWindow) {
    auto display = Open();
    ASSERT_NE(display, nullptr);
    display->OpenWindow();
    // Started after OpenWindow, so that only what the box writes is captured.
    testing::internal::CaptureStderr();
    EXPECT_EQ(display->MessageBox("Unhandled Exception", "It failed.\nOK to Resume?",
                                  TMessageBoxButtons::YesNo),
              TMessageBoxResult::No);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unhandled Exception\nIt failed.\nOK to Resume?\n(no message box is shown "
                       "inside a screen saver's window)"),
              std::string::npos)
        << err;
}

TEST_F(X11DisplayInHostWindow, AnIdThatNamesNoWindowIsTheReasonThereIsNoDisplay) {
    UseServer(Server.Name());
    // A well-formed id within the range ParseId accepts, so opening the connection succeeds and
    // the refusal comes from Make.
    setenv("XSCREENSAVER_WINDOW", "0x1fffffe", 1);
    std::string reason;
    auto x = TX11Connection::Open(reason);
    ASSERT_NE(x, nullptr) << reason;
    EXPECT_EQ(TX11Display::Make(std::move(x), reason), nullptr);
    EXPECT_EQ(reason, "XSCREENSAVER_WINDOW names no window on this display (0x1fffffe)");
}

struct TIdCase {
    const char* Name;
    const char* Text;
    uint32_t Id;  // 0: names no window
};

class HostWindowId : public testing::TestWithParam<TIdCase> {};

TEST_P(HostWindowId, Parses) {
    EXPECT_EQ(THostWindow::ParseId(GetParam().Text), GetParam().Id);
}

// 4194312 and 0x400008 are the same number in both notations. X ids leave the top three bits
// clear, so 0x1fffffff is the largest and 0x20000000, one more, is refused. The long decimal is
// ten times 2^64 and does not fit in 64 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostWindowId,
    testing::Values(
        TIdCase{"Decimal", "4194312", 4194312}, TIdCase{"HexLower", "0x400008", 0x400008},
        TIdCase{"HexUpper", "0X40000A", 0x40000A}, TIdCase{"LargestId", "0x1fffffff", 0x1FFFFFFF},
        TIdCase{"BeyondAnyId", "0x20000000", 0},
        TIdCase{"OverflowingDigits", "184467440737095516160", 0}, TIdCase{"Zero", "0", 0},
        TIdCase{"Empty", "", 0}, TIdCase{"HexPrefixOnly", "0x", 0}, TIdCase{"Negative", "-5", 0},
        TIdCase{"Plus", "+5", 0}, TIdCase{"LeadingSpace", " 5", 0},
        TIdCase{"TrailingText", "123abc", 0}, TIdCase{"HexInDecimal", "12ab", 0},
        TIdCase{"Word", "screen", 0}),
    [](const testing::TestParamInfo<TIdCase>& info) { return std::string(info.param.Name); });

}  // namespace
