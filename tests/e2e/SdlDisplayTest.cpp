// TSdlDisplay on SDL's own drivers, without any X server: with no display at all, and on the
// offscreen driver asked for by name. SDL reads the environment when it starts, so each test
// sets the variables it needs and puts them back afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "platform/Except.h"
#include "platform/backends/sdl/SdlDisplay.h"
#include "platform/backends/sdl/SdlInput.h"

namespace {

// Sets or removes environment variables for the life of the object.
class TScopedEnvironment {
public:
    // A null value asks for the variable to be removed. Each old value is saved before its
    // variable is touched, so the destructor can undo every change.
    explicit TScopedEnvironment(const std::map<std::string, const char*>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            // The old value is copied into a string because the pointer from getenv may no longer
            // be valid once setenv or unsetenv has run.
            Saved.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value)
                setenv(name.c_str(), value, 1);
            else
                unsetenv(name.c_str());
        }
    }
    // A variable that did not exist before is removed again and not set to an empty string, since
    // programs can tell the two apart.
    ~TScopedEnvironment() {
        for (const auto& [name, value] : Saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // A copy would put the same variables back a second time, at the end of its own life.
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

private:
    // An empty optional means the variable was not set; an empty string means it was set to
    // nothing.
    std::map<std::string, std::optional<std::string>> Saved;
};

// No X server, no Wayland compositor: what a console without a display gives.
const std::map<std::string, const char*> NoDisplayAnywhere{{"DISPLAY", nullptr},
                                                           {"WAYLAND_DISPLAY", nullptr},
                                                           {"WAYLAND_SOCKET", nullptr},
                                                           {"XDG_RUNTIME_DIR", nullptr},
                                                           {"SDL_VIDEODRIVER", nullptr}};

// Works on a copy and replaces one entry, so the display variables are still removed while the
// driver is named.
std::map<std::string, const char*> Offscreen() {
    auto env = NoDisplayAnywhere;
    env["SDL_VIDEODRIVER"] = "offscreen";
    return env;
}

// The environment object comes before the display in each of these tests: the variables are in
// place when the display is built, and they are put back only after it is destroyed.
TEST(SdlDisplayWithoutDisplay, ReportsNoScreenAndRefusesTheWindow) {
    TScopedEnvironment env(NoDisplayAnywhere);
    TSdlDisplay display;
    EXPECT_NE(display.NoDisplayReason(), "");
    EXPECT_EQ(display.ScreenWidth(), 0);
    EXPECT_EQ(display.ScreenHeight(), 0);
    // Caught by hand because the resource id inside the exception is checked too, not just its
    // type.
    try {
        display.OpenWindow();
        ADD_FAILURE() << "OpenWindow made a window without a display";
    } catch (const TXWindow& x) {
        EXPECT_EQ(x.ResId(), TXWindow::IDS_WINDOWCREATEFAIL);
    }
    EXPECT_EQ(display.Screen(), nullptr);
    display.SetCursor(nullptr);  // nothing to apply it to, and no failure
    display.Present();
}

// Without a screen the question gets No and the plain notice gets Ok, and both texts go to
// standard error. Capturing starts after the display is built, so anything written during
// construction stays out of the comparison.
TEST(SdlDisplayWithoutDisplay, MessageBoxWritesToStandardErrorAndAnswersNoOrOk) {
    TScopedEnvironment env(NoDisplayAnywhere);
    TSdlDisplay display;
    testing::internal::CaptureStderr();
    EXPECT_EQ(display.MessageBox("Unhandled Exception", "It failed.\nOK to Resume?",
                                 TMessageBoxButtons::YesNo),
              TMessageBoxResult::No);
    EXPECT_EQ(display.MessageBox("Unhandled Exception", "It failed.", TMessageBoxButtons::Ok),
              TMessageBoxResult::Ok);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Unhandled Exception\nIt failed.\nOK to Resume?\n"), std::string::npos)
        << err;
    // The "(" straight after "It failed." can match only the second box, because in the first the
    // question stands between them.
    EXPECT_NE(err.find("Unhandled Exception\nIt failed.\n("), std::string::npos) << err;
    EXPECT_NE(err.find("(no message box could be shown: " + display.NoDisplayReason() + ")"),
              std::string::npos)
        << err;
}

TEST(SdlDisplayWithoutDisplay, WaitEventReturnsNothingOnceTheDeadlinePassed) {
    TScopedEnvironment env(NoDisplayAnywhere);
    TSdlDisplay display;
    // WaitEvent takes a point in time on the display's own clock, not a duration, so the 20 ms are
    // added to the present time.
    const int64_t deadline = display.Clock().NowMs() + 20;
    EXPECT_FALSE(display.WaitEvent(deadline).has_value());
    EXPECT_GE(display.Clock().NowMs(), deadline);
}

// Opens a real window on the offscreen driver before each test. A failed ASSERT in SetUp keeps the
// test body from running, so the bodies can use Screen() without checking it for null.
class SdlDisplayOffscreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Display.NoDisplayReason(), "") << "the offscreen driver was asked for by name";
        ASSERT_GT(Display.ScreenWidth(), 0);
        ASSERT_GT(Display.ScreenHeight(), 0);
        Display.OpenWindow();
        ASSERT_NE(Display.Screen(), nullptr);
    }

    // Events SDL already holds, without waiting.
    std::optional<TDisplayEvent> Next() { return Display.WaitEvent(Display.Clock().NowMs()); }
    // Opening or changing the window can queue events of its own; a test empties the queue first
    // so that the next event it reads is the one it pushed.
    void Drain() {
        while (Next()) {
        }
    }

    // SDL_PushEvent returns 1 when the event was queued, 0 when it was filtered out and a negative
    // number on an error, so a filtered event fails here as well.
    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    // The window id is a parameter so that a test can also address a window that is not the
    // display's.
    SDL_Event WindowEvent(Uint8 what, Uint32 windowId) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        e.window.windowID = windowId;
        return e;
    }

    // Must stay declared before Display: members are built in this order and destroyed in reverse,
    // so SDL starts and stops under the changed environment.
    TScopedEnvironment Env{Offscreen()};
    TSdlDisplay Display;
};

TEST_F(SdlDisplayOffscreen, ScreenIsTheWholeDisplayInX8R8G8B8) {
    TSurface& s = *Display.Screen();
    EXPECT_EQ(s.Width(), Display.ScreenWidth());
    EXPECT_EQ(s.Height(), Display.ScreenHeight());
    s.FillRect(RECT{0, 0, 4, 4}, ToPixel(RGB(255, 0, 0)));
    EXPECT_EQ(s.ColorAt(1, 1), RGB(255, 0, 0));
    // Drawing marks the surface as damaged and Present clears the mark.
    EXPECT_FALSE(s.Damage.Empty());
    Display.Present();
    EXPECT_TRUE(s.Damage.Empty());
}

TEST_F(SdlDisplayOffscreen, KeysAndCloseRequestsReachThePlatform) {
    Drain();
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    key.key.keysym.sym = SDLK_a;
    Push(key);
    auto e = Next();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(int(e->What), int(TDisplayEvent::Kind::KeyDown));
    // The key code is translated on the way: SDLK_a is the lower-case 'a' (97), the event carries
    // the capital 'A' (65).
    EXPECT_EQ(e->VirtualKey, uint32_t('A'));

    Push(WindowEvent(SDL_WINDOWEVENT_CLOSE, Display.SdlWindowId()));
    e = Next();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(int(e->What), int(TDisplayEvent::Kind::Close));

    // SDL_QUIT names no window, yet it arrives as the same Close event as the window's own close
    // request.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    e = Next();
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(int(e->What), int(TDisplayEvent::Kind::Close));
}

TEST_F(SdlDisplayOffscreen, ExposureAndOtherWindowsEventsStayInside) {
    Drain();
    Push(WindowEvent(SDL_WINDOWEVENT_EXPOSED, Display.SdlWindowId()));
    // An id 100 above the display's own stands for some other window, whose close request must not
    // come out as Close.
    Push(WindowEvent(SDL_WINDOWEVENT_CLOSE, Display.SdlWindowId() + 100));
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    SDL_PushEvent(&motion);  // ignored input is refused by SDL already
    EXPECT_FALSE(Next().has_value());
}

TEST_F(SdlDisplayOffscreen, WaitEventTakesAQueuedEventBeforeTheDeadline) {
    Drain();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    // A deadline far away: the queued event must come back at once, not after it.
    const auto e = Display.WaitEvent(Display.Clock().NowMs() + 3600 * 1000);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(int(e->What), int(TDisplayEvent::Kind::Close));
}

TEST_F(SdlDisplayOffscreen, ResizeKeepsTheScreenObjectAndItsPixelsAndExposesTheNewArea) {
    Drain();
    TSurface* screen = Display.Screen();
    const int w = screen->Width();
    const int h = screen->Height();
    screen->FillRect(screen->Bounds(), ToPixel(RGB(0, 0, 255)));
    Display.Present();
    SDL_Window* window = SDL_GetWindowFromID(Display.SdlWindowId());
    ASSERT_NE(window, nullptr);
    // The window leaves fullscreen first, because SDL does not apply a new size to a fullscreen
    // window right away. The events of that change are drained, so they don't mix with those of
    // the resize.
    ASSERT_EQ(SDL_SetWindowFullscreen(window, 0), 0) << SDL_GetError();
    Drain();
    // One side grows and the other shrinks, so a single step tests both newly exposed and cut-off
    // area.
    SDL_SetWindowSize(window, w + 30, h / 2);

    std::vector<TDisplayEvent> exposed;
    while (auto e = Next())
        if (e->What == TDisplayEvent::Kind::Expose) exposed.push_back(*e);
    // Callers may hold on to the surface pointer, so a resize has to change the object in place.
    ASSERT_EQ(Display.Screen(), screen);
    ASSERT_EQ(screen->Width(), w + 30);
    ASSERT_EQ(screen->Height(), h / 2);
    // The bottom right pixel of the area that the old and new sizes share: if it is still blue,
    // the old content was carried over to the new width.
    EXPECT_EQ(screen->ColorAt(w - 1, h / 2 - 1), RGB(0, 0, 255));
    ASSERT_EQ(exposed.size(), 1u);
    // Only the strip to the right is new. From 1000 x 600 to 1030 x 300 it spans columns 1000 to
    // 1030 and rows 0 to 300; the lost lower half exposes nothing.
    EXPECT_EQ(exposed[0].Area.left, w);
    EXPECT_EQ(exposed[0].Area.top, 0);
    EXPECT_EQ(exposed[0].Area.right, w + 30);
    EXPECT_EQ(exposed[0].Area.bottom, h / 2);
    EXPECT_FALSE(screen->Damage.Empty()) << "the whole new surface is yet to be shown";
}

TEST_F(SdlDisplayOffscreen, AWindowSizeEventOfTheSameSizeTouchesNothing) {
    Drain();
    TSurface* screen = Display.Screen();
    const Pixel* pixels = screen->Data();
    screen->FillRect(RECT{0, 0, 8, 8}, ToPixel(RGB(0, 0, 255)));
    Display.Present();
    // For a size event data1 and data2 carry the width and height; here they repeat the present
    // ones.
    SDL_Event same = WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, Display.SdlWindowId());
    same.window.data1 = screen->Width();
    same.window.data2 = screen->Height();
    Push(same);
    EXPECT_FALSE(Next().has_value()) << "no area to expose";
    EXPECT_EQ(Display.Screen(), screen);
    // The same address shows that the pixel buffer was not allocated anew.
    EXPECT_EQ(screen->Data(), pixels);
    EXPECT_TRUE(screen->Damage.Empty()) << "nothing to show again";
    EXPECT_EQ(screen->ColorAt(4, 4), RGB(0, 0, 255));
}

TEST_F(SdlDisplayOffscreen, ClosingTheWindowKeepsTheScreenAndItsPixels) {
    TSurface* screen = Display.Screen();
    const Pixel* pixels = screen->Data();
    screen->FillRect(RECT{10, 10, 20, 20}, ToPixel(RGB(0, 255, 0)));
    Display.CloseWindow();
    // SDL gives no window the id 0, so it can stand for "no window".
    EXPECT_EQ(Display.SdlWindowId(), 0u);
    ASSERT_EQ(Display.Screen(), screen);
    EXPECT_EQ(screen->Data(), pixels) << "closing copies no pixels";
    EXPECT_EQ(screen->ColorAt(15, 15), RGB(0, 255, 0));
    // Leaves fresh damage behind, so the check below shows that Present clears it even with no
    // window open.
    screen->FillRect(RECT{0, 0, 1, 1}, 0);
    Display.Present();  // nothing to show it on, and no failure
    EXPECT_TRUE(screen->Damage.Empty());
}

TEST_F(SdlDisplayOffscreen, CursorsCanBeSetAndPutBack) {
    TCursorShape blank;
    blank.Width = 32;
    blank.Height = 32;
    // One entry for each of the 32 x 32 pixels, 1024 in all.
    blank.Pixels.assign(32 * 32, TCursorShape::Transparent);
    Display.SetCursor(&blank);
    Display.SetCursor(&blank);  // replacing an own cursor frees the previous one
    Display.SetCursor(nullptr);
}

}  // namespace
