// Windows and the message loop on the headless display: the frame and its client (focus,
// closing when the client is gone), timers that die with their window, system keys, the
// cursor rule, painting, and the failure boxes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Except.h"
#include "platform/Process.h"
#include "platform/backends/headless/HeadlessDisplay.h"
#include "platform/drawing/GdiObjects.h"
#include "platform/windows/Application.h"
#include "platform/windows/Window.h"

namespace {

// This is the text of a TXGdi made with IDS_GDIFAILURE, the failure that TClient's timer handler
// throws; a Yes/No box adds its question on a new line after it.
const std::string GdiFailureText =
    "Exception #32739 (Could not load description string; <owl/except.rc> not bound?).";

using TLog = std::vector<std::string>;

// The argument is unsigned, so a negative coordinate would be written as a huge positive number;
// the values logged here are ids, key codes, handles, times and client coordinates.
std::string N(uintptr_t v) {
    return std::to_string(v);
}

// A client that writes what reaches it. It closes itself on a key when asked to, and its
// timer handler fails when asked to.
class TClient : public TWindow {
public:
    // 40x30 is smaller than the fixture's 64x48 screen, so the paint test can look at a screen
    // pixel that lies just outside the client.
    TClient(TLog& log, TWindow* parent = nullptr) : TWindow(parent), Log(log) {
        Attr.W = 40;
        Attr.H = 30;
    }

    // The entry is written before the window closes, so in the log the key comes ahead of the
    // notification and the destructions it causes.
    void EvKeyDown(UINT key, UINT, UINT) {
        Log.push_back("client key " + N(key));
        if (CloseOnKey) CloseWindow(0);
    }
    // The tick is logged before the throw, so a failing tick still leaves its entry. The time is
    // that of the display's virtual clock, which lets the tests expect exact milliseconds.
    void EvTimer(UINT id) {
        Log.push_back("client timer " + N(id) + " at " + N(uintptr_t(Now())));
        if (FailInTimer) throw TXGdi(TXGdi::IDS_GDIFAILURE);
    }
    // The response table sends WM_DESTROY here instead of to the platform's handler, so EvDestroy
    // has to be called for the normal clean-up to happen.
    void EvDestroyHere() {
        Log.push_back("client destroyed");
        EvDestroy();
    }
    // Only messages that end in default processing are logged here. A key taken by EvKeyDown
    // leaves "client key" instead, which is how the system key test tells the two paths apart.
    LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        Log.push_back("client default " + N(msg) + " " + N(wParam));
        return TWindow::DefWindowProc(msg, wParam, lParam);
    }
    void Paint(TDC& dc, bool, RECT& rect) override {
        // Off by default, because the tests compare whole logs and the paints of a running loop
        // would add entries to them.
        if (LogPaints)
            Log.push_back("client paint " + N(rect.left) + " " + N(rect.top) + " " + N(rect.right) +
                          " " + N(rect.bottom));
        dc.SelectObject(TBrush(PaintColour));
        // The region reaches far beyond the client on each side, so whatever limits the painted
        // pixels is the clipping of the device context and not this shape.
        TRegion everything(RECT{-1000, -1000, 1000, 1000});
        dc.PaintRgn(everything);
    }

    // Needs a current application, so it can be called only between the fixture's SetUp and the
    // reset of App in TearDown.
    static int64_t Now() { return CurrentApplication()->Queue().Display().Clock().NowMs(); }

    TLog& Log;
    // With the default, one ordinary key is enough to end a run, so a test that sends a key needs
    // no separate close request.
    bool CloseOnKey = true;
    bool FailInTimer = false;
    bool LogPaints = false;
    COLORREF PaintColour = RGB(255, 0, 0);

    DECLARE_RESPONSE_TABLE(TClient);
};

// WM_KEYDOWN has an entry and WM_SYSKEYDOWN has none, so system keys fall through to
// DefWindowProc.
DEFINE_RESPONSE_TABLE(TClient, TWindow, EV_WM_KEYDOWN(TClient, EvKeyDown),
                      EV_WM_TIMER(TClient, EvTimer),
                      TEventEntry{WM_DESTROY, 0,
                                  &dispatch::VoidMessage<TClient, &TClient::EvDestroyHere>})

// A frame that writes down the notifications and destructions that reach it, then does what
// the platform's frame does with them.
class TFrame : public TFrameWindow {
public:
    TFrame(TWindow* client, TLog& log) : TFrameWindow(nullptr, nullptr, client, true), Log(log) {}

    void EvParentNotifyHere(UINT event, HWND child) {
        // The handles are compared while the client is being destroyed, so this tells the client
        // from another child only as long as the client still has its handle when the notification
        // arrives.
        const bool fromClient = GetClientWindow() && child == GetClientWindow()->GetHandle();
        Log.push_back("frame notified " + N(event) +
                      (fromClient ? " by its client" : " by another"));
        // The platform's handler must still run: it is what makes the frame close once its client
        // is gone.
        EvParentNotify(event, child);
    }
    void EvDestroyHere() {
        Log.push_back("frame destroyed");
        EvDestroy();
    }

    TLog& Log;

    DECLARE_RESPONSE_TABLE(TFrame);
};

DEFINE_RESPONSE_TABLE(TFrame, TFrameWindow,
                      TEventEntry{
                          WM_PARENTNOTIFY, 0,
                          &dispatch::ParentNotifyMessage<TFrame, &TFrame::EvParentNotifyHere>},
                      TEventEntry{WM_DESTROY, 0,
                                  &dispatch::VoidMessage<TFrame, &TFrame::EvDestroyHere>})

class Windows : public testing::Test {
protected:
    void SetUp() override {
        // Counted before the display and the application are set up, so that TearDown measures
        // only what the test itself left alive.
        Baseline = gdi::LiveObjects();
        SetCurrentDisplay(&Display);
        App = std::make_unique<TApplication>();
    }
    void TearDown() override {
        // The application goes first, while the display is still current and Log still exists.
        // Left to the member destructors, Log would be destroyed before App, because it is
        // declared after it, and the windows hold a reference to it.
        App.reset();
        SetCurrentDisplay(nullptr);
        // Failures are armed for the whole process, so one left armed here would strike in a later
        // test.
        gdi::ClearFailures();
        EXPECT_EQ(CurrentApplication(), nullptr);
        EXPECT_EQ(gdi::LiveObjects(), Baseline);
    }

    // The frame and its client, designated as the main window; not created yet.
    void Build() {
        Client = new TClient(Log);
        Frame = new TFrame(Client, Log);
        App->SetMainWindow(Frame);
    }
    // Built and created as Run would, without the loop.
    void Create() {
        Build();
        Frame->Create();
        // The handle exists only after Create, so the queue can't be told about its main window
        // any earlier.
        App->Queue().SetMainWindow(Frame->GetHandle());
    }
    // Once the loop runs (at 0 ms, the windows created): forgets what creation wrote and,
    // with dispatches, writes down every message the loop dispatches other than ticks and
    // paints, as "dispatched <msg> to frame|client|other".
    void WatchLoop(bool dispatches = false) {
        Display.ProbeAt(0, [this, dispatches] {
            Log.clear();
            // The handles are copied because GetHandle returns null once a window is destroyed.
            // The WM_CLOSE that destroys the frame is logged after its dispatch, and would
            // otherwise be put down to "other".
            const HWND frame = Frame->GetHandle(), client = Client->GetHandle();
            if (!dispatches) return;
            // The hook runs after the handlers, so a "dispatched" entry closes the group of
            // entries that its message caused.
            App->AfterDispatch = [this, frame, client](const MSG& msg) {
                if (msg.message == WM_TIMER || msg.message == WM_PAINT) return;
                const char* to = msg.hwnd == frame    ? "frame"
                                 : msg.hwnd == client ? "client"
                                                      : "other";
                Log.push_back("dispatched " + N(msg.message) + " to " + to);
            };
        });
    }
    TTimerService& Timers() { return App->Queue().Timers(); }

    // Declared before App, so it is destroyed after it.
    THeadlessDisplay Display{64, 48};
    std::unique_ptr<TApplication> App;
    TClient* Client = nullptr;
    TFrame* Frame = nullptr;
    TLog Log;
    int Baseline = 0;
};

TEST_F(Windows, TheFramePassesTheFocusToItsClient) {
    Create();
    EXPECT_EQ(GetFocus(), Client->GetHandle()) << "the frame hands the focus on when created";
    Log.clear();
    SetFocus(Frame->GetHandle());
    EXPECT_EQ(GetFocus(), Client->GetHandle());
    // The wParam of WM_SETFOCUS is the window that loses the focus. Finding the frame there shows
    // that the focus went to the frame first and was then passed on.
    EXPECT_EQ(Log, (TLog{"client default " + N(WM_SETFOCUS) + " " +
                         N(reinterpret_cast<uintptr_t>(Frame->GetHandle()))}))
        << "the client learns it got the focus, from the frame";

    Client->Destroy();
    SetFocus(Frame->GetHandle());
    EXPECT_EQ(GetFocus(), Frame->GetHandle()) << "with its client gone the frame keeps it";
}

TEST_F(Windows, AClientThatClosesMakesTheFrameCloseItselfAndTheLoopEndWithZero) {
    Build();
    WatchLoop(true);
    Display.KeyAt(100, 'A');
    EXPECT_EQ(App->Run(), 0);
    EXPECT_EQ(App->Queue().QuitStatus(), 0);
    // The key closes the client inside its own dispatch, but the frame is destroyed only in a
    // later one, by a WM_CLOSE that comes through the queue. The entry for WM_KEYDOWN therefore
    // stands between the two destructions.
    EXPECT_EQ(Log, (TLog{"client key 65", "frame notified " + N(WM_DESTROY) + " by its client",
                         "client destroyed", "dispatched " + N(WM_KEYDOWN) + " to client",
                         "frame destroyed", "dispatched " + N(WM_CLOSE) + " to frame"}));
    EXPECT_EQ(Frame->GetHandle(), nullptr);
    EXPECT_EQ(Client->GetHandle(), nullptr) << "the object lives on without a window";
    EXPECT_FALSE(Display.IsWindowOpen());
    EXPECT_FALSE(Display.Stalled()) << "the quit message ended the loop, not a stall";
    // The clock stays at the key's 100 ms: the WM_CLOSE and the quit that follow need no further
    // waiting.
    EXPECT_EQ(Display.Clock().NowMs(), 100);
    EXPECT_TRUE(Display.Boxes().empty());
}

TEST_F(Windows, ACloseRequestFromTheWindowingSystemDestroysBothAndEndsWithZero) {
    Build();
    WatchLoop();
    // The timer is set from a probe because the client has no handle until Run has created the
    // windows.
    Display.ProbeAt(0, [&] { SetTimer(Client->GetHandle(), 1, 200, nullptr); });
    // With a period of 200 ms, 450 lies after the ticks at 200 and 400 and before the one at 600,
    // so exactly two are expected.
    Display.CloseAt(450);
    EXPECT_EQ(App->Run(), 0);
    // The frame is notified about its client even when the frame itself is being closed, and its
    // own WM_DESTROY comes after the client's.
    EXPECT_EQ(Log, (TLog{"client timer 1 at 200", "client timer 1 at 400",
                         "frame notified " + N(WM_DESTROY) + " by its client", "client destroyed",
                         "frame destroyed"}))
        << "no key was needed; the client went with the frame";
    EXPECT_FALSE(Display.Stalled());
}

TEST_F(Windows, AWindowsTimersDieWithIt) {
    Create();
    // Kept because Client->GetHandle() is null after Destroy, while the checks below ask about the
    // old handle.
    const HWND client = Client->GetHandle();
    EXPECT_EQ(SetTimer(client, 1, 200, nullptr), 1u);
    EXPECT_EQ(SetTimer(client, 3, 1, nullptr), 3u);
    // Same id as the client's first timer: a timer is known by window and id together, so the two
    // must not affect each other.
    EXPECT_EQ(SetTimer(Frame->GetHandle(), 1, 200, nullptr), 1u);
    Client->Destroy();
    EXPECT_FALSE(Timers().Running(client, 1));
    EXPECT_FALSE(Timers().Running(client, 3));
    EXPECT_TRUE(Timers().Running(Frame->GetHandle(), 1)) << "another window's timer goes on";
    EXPECT_FALSE(KillTimer(client, 1)) << "nothing left to kill";
    EXPECT_EQ(SetTimer(client, 1, 200, nullptr), 0u) << "no timer for a window that is gone";
    // A tick that was already queued for it goes nowhere.
    Log.clear();
    EXPECT_EQ(App->Queue().Dispatch(MSG{client, WM_TIMER, 1, 0}), 0);
    EXPECT_TRUE(Log.empty());
}

TEST_F(Windows, TicksStopWhenTheirWindowIsDestroyedWhileTheLoopGoesOn) {
    Build();
    // Added after Build and before Run, so that it is created along with the frame and the client.
    auto* sibling = new TClient(Log, Frame);  // a second child; the frame owns it
    sibling->CloseOnKey = false;
    WatchLoop();
    Display.ProbeAt(0, [&] { SetTimer(sibling->GetHandle(), 7, 50, nullptr); });
    // The ticks come at 50 and 100 and the next would be due at 150. The loop runs on to 400, so a
    // timer that outlived its window would show up as further entries.
    Display.ProbeAt(120, [&] { sibling->Destroy(); });
    Display.CloseAt(400);
    EXPECT_EQ(App->Run(), 0);
    // The frame stays open when the sibling goes, since only the loss of its client makes it
    // close; the client's entries come from the close request at 400.
    EXPECT_EQ(Log, (TLog{"client timer 7 at 50", "client timer 7 at 100",
                         "frame notified " + N(WM_DESTROY) + " by another", "client destroyed",
                         "frame notified " + N(WM_DESTROY) + " by its client", "client destroyed",
                         "frame destroyed"}));
}

TEST_F(Windows, SystemKeysGoToDefaultProcessingAndDoNotReachTheKeyHandler) {
    Build();
    WatchLoop();
    // The third argument makes this a system key, while F10 below becomes one without it. Had
    // either reached EvKeyDown, the client would have closed and the clock would have stopped at
    // 100 or 200 instead of 300.
    Display.KeyAt(100, 'X', true);
    Display.KeyAt(200, VK_F10);
    Display.KeyAt(300, 'Y');
    EXPECT_EQ(App->Run(), 0);
    // An assertion, because the lines below index the log. Only the first three entries matter;
    // those of the closing windows follow them.
    ASSERT_GE(Log.size(), 3u);
    EXPECT_EQ(Log[0], "client default " + N(WM_SYSKEYDOWN) + " " + N('X'));
    EXPECT_EQ(Log[1], "client default " + N(WM_SYSKEYDOWN) + " " + N(VK_F10));
    EXPECT_EQ(Log[2], "client key " + N('Y'));
    EXPECT_EQ(Display.Clock().NowMs(), 300);
}

TEST_F(Windows, TheKeptCursorShowsOverTheClientAreaOnlyFromWhenItIsSet) {
    Create();
    const HWND client = Client->GetHandle();
    // WM_SETCURSOR carries the hit-test code in the low word of lParam, and the two values differ
    // only there. Its wParam is the window under the cursor.
    const LPARAM overClient = MAKELPARAM(HTCLIENT, 0x0200);
    const LPARAM overCaption = MAKELPARAM(2, 0x0200);
    Client->HandleMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(client), overClient);
    EXPECT_EQ(Display.CurrentCursor(), nullptr) << "the standard arrow until it is set";

    // A failed SetCursor returns false and leaves the cursor as it was.
    EXPECT_FALSE(Client->SetCursor(nullptr, 124)) << "no such cursor";
    EXPECT_EQ(Display.CurrentCursor(), nullptr);
    EXPECT_TRUE(Client->SetCursor(Client->GetModule(), 123));
    ASSERT_NE(Display.CurrentCursor(), nullptr) << "applied at once";
    EXPECT_EQ(Display.CurrentCursor()->Width, 32);
    EXPECT_EQ(Display.CurrentCursor()->Pixels[0], TCursorShape::Transparent);

    Client->HandleMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(client), overCaption);
    EXPECT_EQ(Display.CurrentCursor(), nullptr) << "outside the client area: default processing";
    Client->HandleMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(client), overClient);
    EXPECT_NE(Display.CurrentCursor(), nullptr);
    // The cursor is kept by the client alone, so the same message handled by the frame brings back
    // the standard arrow.
    Frame->HandleMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(Frame->GetHandle()), overClient);
    EXPECT_EQ(Display.CurrentCursor(), nullptr) << "over another window: default processing";
}

TEST_F(Windows, APaintDrawsOnlyInThePartBeingRepaintedAndValidatesIt) {
    Create();
    Client->LogPaints = true;
    Client->HandleMessage(WM_PAINT);
    // Right and bottom are exclusive: in a 40x30 client, (39, 29) is the last pixel inside and
    // (40, 29) the first one outside.
    EXPECT_EQ(Log.back(), "client paint 0 0 40 30");
    const TSurface& s = *Display.Screen();
    EXPECT_EQ(s.ColorAt(39, 29), RGB(255, 0, 0));
    EXPECT_EQ(s.ColorAt(40, 29), 0u) << "the paint DC stays inside the client area";
    // The paint has to empty the update region, otherwise the next one would cover the whole
    // client again and not just the rectangle invalidated below.
    EXPECT_TRUE(Client->UpdateRegion().Empty());

    Client->PaintColour = RGB(0, 0, 255);
    Client->InvalidateRect(RECT{5, 6, 9, 8});
    Client->HandleMessage(WM_PAINT);
    EXPECT_EQ(Log.back(), "client paint 5 6 9 8");
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // The rectangle {5, 6, 9, 8} holds columns 5 to 8 and rows 6 and 7, so eight pixels
            // turn blue and the others must keep the red of the first paint.
            const bool repainted = x >= 5 && x < 9 && y >= 6 && y < 8;
            ASSERT_EQ(s.ColorAt(x, y), repainted ? RGB(0, 0, 255) : RGB(255, 0, 0))
                << "(" << x << ", " << y << ")";
        }
}

TEST_F(Windows, AFailureInAHandlerAsksWhetherToGoOnAndNoEndsTheLoopWithMinusOne) {
    Build();
    Client->FailInTimer = true;
    WatchLoop();
    Display.ProbeAt(0, [&] { SetTimer(Client->GetHandle(), 1, 100, nullptr); });
    // Only one answer is queued. The second box finds none left and is answered No, as the check
    // on Boxes()[1] confirms.
    Display.AnswerBoxes({TMessageBoxResult::Yes});
    // The tick at 100 fails and is answered Yes, so the timer keeps running; the one at 200 fails
    // and is answered No, which makes Run return -1.
    EXPECT_EQ(App->Run(), -1);
    EXPECT_EQ(Log, (TLog{"client timer 1 at 100", "client timer 1 at 200"}))
        << "Yes went on to the next tick; No (the next answer) ended the loop";
    ASSERT_EQ(Display.Boxes().size(), 2u);
    for (const auto& box : Display.Boxes()) {
        EXPECT_EQ(box.Caption, "Unhandled Exception");
        EXPECT_EQ(box.Text, GdiFailureText + "\x0A" + "OK to Resume?");
        EXPECT_EQ(box.Buttons, TMessageBoxButtons::YesNo);
    }
    EXPECT_EQ(Display.Boxes()[0].Answer, TMessageBoxResult::Yes);
    EXPECT_EQ(Display.Boxes()[1].Answer, TMessageBoxResult::No);
    EXPECT_NE(Frame->GetHandle(), nullptr) << "the windows are still there until the app goes";
}

// The failure is held by a shared pointer so that the case can be copied as a test parameter while
// the exception keeps its real type.
struct TBoxCase {
    const char* Name;
    std::shared_ptr<std::exception> Failure;
    std::string Message;
};

// Takes the display and the application from Windows but builds no window: ShowFailure is called
// directly, without a loop.
class FailureBoxText : public Windows, public testing::WithParamInterface<TBoxCase> {};

TEST_P(FailureBoxText, IsTheMessageAloneWithOkOrWithTheQuestionAndYesNo) {
    const TBoxCase& c = GetParam();
    // Called before any answer is queued, so the plain OK box can't use up the Yes meant for the
    // first question. Without the question the result is false; with it, true only for Yes.
    EXPECT_FALSE(App->ShowFailure(*c.Failure, false));
    Display.AnswerBoxes({TMessageBoxResult::Yes, TMessageBoxResult::No});
    EXPECT_TRUE(App->ShowFailure(*c.Failure, true));
    EXPECT_FALSE(App->ShowFailure(*c.Failure, true));
    ASSERT_EQ(Display.Boxes().size(), 3u);
    EXPECT_EQ(Display.Boxes()[0].Text, c.Message);
    EXPECT_EQ(Display.Boxes()[0].Buttons, TMessageBoxButtons::Ok);
    for (int i : {1, 2}) {
        EXPECT_EQ(Display.Boxes()[i].Text, c.Message + "\nOK to Resume?");
        EXPECT_EQ(Display.Boxes()[i].Buttons, TMessageBoxButtons::YesNo);
        EXPECT_EQ(Display.Boxes()[i].Caption, "Unhandled Exception");
    }
}

// The id in the message has to follow the exception, both out-of-memory types must read alike, and
// an exception with an empty message gets a substitute text.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailureBoxText,
    testing::Values(
        TBoxCase{"Gdi", std::make_shared<TXGdi>(TXGdi::IDS_GDIFAILURE), GdiFailureText},
        TBoxCase{"GdiDestroy", std::make_shared<TXGdi>(TXGdi::IDS_GDIDESTROYFAIL),
                 "Exception #32734 (Could not load description string; <owl/except.rc> not "
                 "bound?)."},
        TBoxCase{"Window", std::make_shared<TXWindow>(TXWindow::IDS_WINDOWCREATEFAIL),
                 "Exception #32747 (Could not load description string; <owl/except.rc> not "
                 "bound?)."},
        TBoxCase{"Xalloc", std::make_shared<xalloc>(), "Out of memory"},
        TBoxCase{"BadAlloc", std::make_shared<std::bad_alloc>(), "Out of memory"},
        TBoxCase{"EmptyMessage", std::make_shared<xmsg>(""), "Unknown Exception"}),
    [](const testing::TestParamInfo<TBoxCase>& i) { return std::string(i.param.Name); });

// ResId serves twice: it selects how the start is made to fail, and it is the id expected in the
// exception and in the box.
struct TStartCase {
    const char* Name;
    unsigned ResId;
};

class StartUpFailure : public Windows, public testing::WithParamInterface<TStartCase> {};

TEST_P(StartUpFailure, ShowsOneOkBoxInRunAndPassesTheFailureOn) {
    const TStartCase& c = GetParam();
    // An id that matches neither branch leaves the application without a main window, so a new
    // kind of failure needs its own branch here.
    if (c.ResId == TXWindow::IDS_CHILDCREATEFAIL) {
        Build();
        // A client of zero width can't be created, which makes the start fail at the child and not
        // at the frame.
        Client->Attr.W = 0;
    } else if (c.ResId == TXWindow::IDS_WINDOWCREATEFAIL) {
        Build();
        Display.FailOpenWindow();
    }  // else: no main window at all
    try {
        App->Run();
        ADD_FAILURE() << "Run did not fail";
    } catch (const TXOwl& x) {
        // Only a TXOwl is caught; an exception of another type leaves the test body and is
        // reported by the framework.
        EXPECT_EQ(x.ResId(), c.ResId);
    }
    ASSERT_EQ(Display.Boxes().size(), 1u);
    EXPECT_EQ(Display.Boxes()[0].Text, TXOwl::FallbackMessage(c.ResId));
    // A failure at start-up is not resumable, so the box has only OK and Run passes the exception
    // on, whereas a failure inside the loop asks Yes or No.
    EXPECT_EQ(Display.Boxes()[0].Buttons, TMessageBoxButtons::Ok);
    EXPECT_EQ(Display.Boxes()[0].Caption, "Unhandled Exception");
}

// The ids are literal numbers while the branches above compare with the constants. If a constant
// changed, its case would run without a main window and fail on the id.
INSTANTIATE_TEST_SUITE_P(Kinds, StartUpFailure,
                         testing::Values(TStartCase{"ChildCannotBeCreated", 32745},
                                         TStartCase{"WindowCannotOpen", 32747},
                                         TStartCase{"NoMainWindow", 32752}),
                         [](const testing::TestParamInfo<TStartCase>& i) {
                             return std::string(i.param.Name);
                         });

}  // namespace
