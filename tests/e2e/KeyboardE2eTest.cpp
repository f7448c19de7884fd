// The keyboard as the display holds it, with keys sent through XTEST: every key with a keysym
// ends it whatever its keycode, Alt-held keys and F10 do not, the chord that ends it reaches
// no other client, and the grab is taken again after another client held it, with the focus
// taken back meanwhile.
#include <X11/XF86keysym.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/e2e/DesktopClient.h"
#include "tests/e2e/GrabRequests.h"
#include "tests/e2e/SorvelOnX.h"
#include "tests/e2e/WindowManager.h"
#include "tests/e2e/XProbe.h"

namespace {

using namespace e2e;

std::string Joined(const std::vector<std::string>& items) {
    std::string all;
    for (const auto& i : items) all += (all.empty() ? "" : ", ") + i;
    return all.empty() ? "nothing" : all;
}

class SorvelKeyboard : public SorvelOnX {
protected:
    SorvelKeyboard() : SorvelOnX(640, 480) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SorvelOnX::SetUp());
        Desk = std::make_unique<TDesktopClient>(Server.Name());
        Probe = std::make_unique<TXProbe>(Server.Name());
        ASSERT_TRUE(Desk->Connected() && Probe->Connected());
    }
    void TearDown() override {
        Probe.reset();
        Desk.reset();
        Manager.reset();
    }
    std::unique_ptr<TChildProcess> Start() {
        return std::make_unique<TChildProcess>(SORVEL_PROGRAM, std::vector<std::string>{},
                                               SessionEnvironment(Server.Name()), SIGKILL);
    }
    // True iff no other client can grab the keyboard: the program holds it. Each look grabs
    // for one round trip when the keyboard is free.
    bool KeyboardHeld() {
        if (!Desk->GrabKeyboard()) return true;
        Desk->UngrabKeyboard();
        return false;
    }
    // Waits until the whole screen is one colour of the wheel (other windows may show first).
    void ExpectCovered(TChildProcess& program) {
        EXPECT_TRUE(Eventually([&] {
            const auto colour = X->Screenshot().UniformColour();
            return (colour && IsWheelColour(*colour)) || !program.Running();
        })) << "the screen is not covered by the display";
        ASSERT_TRUE(program.Running()) << program.Output();
    }
    void ExpectProgramHoldsKeyboard(TChildProcess& program) {
        EXPECT_TRUE(Eventually([&] { return KeyboardHeld() || !program.Running(); }))
            << "the program does not hold the keyboard";
        ASSERT_TRUE(program.Running()) << program.Output();
    }
    // A window of another program that has the focus and records the keys it gets.
    unsigned long MapRecorder() {
        const unsigned long w =
            Probe->MapWindow(TXProbe::TKind::Normal, 20, 20, 200, 100, 0x203040);
        if (!w) return 0;
        Probe->RecordKeys(w);
        Probe->Focus(w);
        return w;
    }
    // The program's top-level window.
    unsigned long DisplayWindow(TChildProcess& program) {
        unsigned long w = 0;
        Eventually([&] {
            const auto all = Probe->TopLevelsOfProcess(program.Pid());
            w = all.empty() ? 0 : all.front();
            return w != 0 || !program.Running();
        });
        return w;
    }

    std::unique_ptr<TDesktopClient> Desk;
    std::unique_ptr<TXProbe> Probe;
    std::unique_ptr<TWindowManager> Manager;
};

// Keycodes past the usual ones, bound to keysyms of special keys (radio switches, mail, the
// display's own keys): each ends it like any key.
struct TKeycodeCase {
    int Code;
    unsigned long Keysym;
    const char* Name;
};

void PrintTo(const TKeycodeCase& c, std::ostream* os) {
    *os << c.Code << " " << c.Name;
}

constexpr unsigned long DisplayOff = 0x100810F5;  // XF86DisplayOff, a keysym of evdev's range

const TKeycodeCase KeycodeCases[] = {
    {230, XF86XK_Finance, "XF86Finance"},
    {239, XF86XK_Send, "XF86Send"},
    {240, XF86XK_Reply, "XF86Reply"},
    {241, XF86XK_MailForward, "XF86MailForward"},
    {242, XF86XK_Save, "XF86Save"},
    {243, XF86XK_Documents, "XF86Documents"},
    {244, XF86XK_Battery, "XF86Battery"},
    {245, XF86XK_Bluetooth, "XF86Bluetooth"},
    {246, XF86XK_WLAN, "XF86WLAN"},
    {247, XF86XK_UWB, "XF86UWB"},
    {248, XF86XK_Messenger, "XF86Messenger"},
    {249, XF86XK_Game, "XF86Game"},
    {250, XF86XK_Go, "XF86Go"},
    {251, XF86XK_Phone, "XF86Phone"},
    {252, XF86XK_Search, "XF86Search"},
    {253, DisplayOff, "XF86DisplayOff"},
    {254, XF86XK_WWAN, "XF86WWAN"},
    {255, XF86XK_RFKill, "XF86RFKill"},
};

class SorvelKeycode : public SorvelKeyboard, public ::testing::WithParamInterface<TKeycodeCase> {};

TEST_P(SorvelKeycode, KeyWithAKeysymEndsItWhateverItsKeycode) {
    const TKeycodeCase& c = GetParam();
    Probe->MapKeycode(c.Code, c.Keysym);
    ASSERT_EQ(Probe->KeysymOf(c.Code), c.Keysym) << "the keycode could not be bound";
    auto program = Start();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    ASSERT_NO_FATAL_FAILURE(ExpectProgramHoldsKeyboard(*program));
    Probe->FakeKey(c.Code, true);
    Probe->FakeKey(c.Code, false);
    ExpectExitCode(*program, 0);
}

INSTANTIATE_TEST_SUITE_P(Keycodes, SorvelKeycode, ::testing::ValuesIn(KeycodeCases),
                         [](const auto& info) {
                             return "Keycode" + std::to_string(info.param.Code) + "_" +
                                    info.param.Name;
                         });

// Keys and chords, each with whether it ends the program. Every press counts: a modifier's own
// press ends it unless Alt is held, so a chord with Ctrl either holds Ctrl from before the
// start (a user holding it as the display comes up) or presses Alt first. Alt-held keys, Alt
// alone and F10 do not end it, whatever else is held; a key with Ctrl and Alt held is taken as
// AltGr and ends it.
struct TChordCase {
    const char* Name;
    std::vector<unsigned long> HeldFromBefore;  // down before the program starts
    std::vector<unsigned long> Pressed;         // pressed in this order, released in reverse
    bool Ends;
};

void PrintTo(const TChordCase& c, std::ostream* os) {
    *os << c.Name;
}

const TChordCase ChordCases[] = {
    {"F10", {}, {XK_F10}, false},
    {"CtrlF10", {XK_Control_L}, {XK_F10}, false},
    {"CtrlAltF10", {XK_Control_L, XK_Alt_L}, {XK_F10}, false},
    {"AltThenCtrlThenF10", {}, {XK_Alt_L, XK_Control_L, XK_F10}, false},
    {"ShiftF10", {XK_Shift_L}, {XK_F10}, false},
    {"AltA", {}, {XK_Alt_L, XK_a}, false},
    {"AltF4", {}, {XK_Alt_L, XK_F4}, false},
    {"AltTab", {}, {XK_Alt_L, XK_Tab}, false},
    {"AltShiftA", {}, {XK_Alt_L, XK_Shift_L, XK_a}, false},
    {"AltAlone", {}, {XK_Alt_L}, false},
    {"RightAltAlone", {}, {XK_Alt_R}, false},
    {"AltThenCtrlThenA", {}, {XK_Alt_L, XK_Control_L, XK_a}, true},
    {"CtrlAltAHeldFromBefore", {XK_Control_L, XK_Alt_L}, {XK_a}, true},
    {"CtrlAlone", {}, {XK_Control_L}, true},
    {"CtrlThenA", {}, {XK_Control_L, XK_a}, true},
    {"CtrlHeldFromBeforeThenA", {XK_Control_L}, {XK_a}, true},
    {"SuperAlone", {}, {XK_Super_L}, true},
    {"KeypadEnter", {}, {XK_KP_Enter}, true},
    {"F9", {}, {XK_F9}, true},
    {"F11", {}, {XK_F11}, true},
};

class SorvelChord : public SorvelKeyboard, public ::testing::WithParamInterface<TChordCase> {};

TEST_P(SorvelChord, EndsItOrNotAsTheKeyMapSays) {
    const TChordCase& c = GetParam();
    for (unsigned long k : c.HeldFromBefore) Probe->FakeKey(Probe->CodeOf(k), true);
    auto program = Start();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    ASSERT_NO_FATAL_FAILURE(ExpectProgramHoldsKeyboard(*program));
    for (unsigned long k : c.Pressed) Probe->FakeKey(Probe->CodeOf(k), true);
    for (auto k = c.Pressed.rbegin(); k != c.Pressed.rend(); ++k)
        Probe->FakeKey(Probe->CodeOf(*k), false);
    for (auto k = c.HeldFromBefore.rbegin(); k != c.HeldFromBefore.rend(); ++k)
        Probe->FakeKey(Probe->CodeOf(*k), false);
    if (c.Ends) {
        ExpectExitCode(*program, 0);
        return;
    }
    // Two changes of the screen after the keys: the program has taken them and goes on.
    ASSERT_NO_FATAL_FAILURE(WaitForScreenChanges(*program, 2));
    X->TapKey(XK_b);
    ExpectExitCode(*program, 0);
}

INSTANTIATE_TEST_SUITE_P(Chords, SorvelChord, ::testing::ValuesIn(ChordCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The chord that ends it (Ctrl, then Alt, then T, as a desktop's "open a terminal" would take
// it) reaches no other client: not the presses after the first, and no release of a key whose
// press it did not see. The pauses between the keys give the program time to act on the first
// press; a slow machine only makes them shorter in effect.
class SorvelEndingChord : public SorvelKeyboard,
                          public ::testing::WithParamInterface<const TWindowManagerCase*> {};

TEST_P(SorvelEndingChord, ReachesNoOtherClient) {
    Manager = std::make_unique<TWindowManager>(Server.Name(), *GetParam());
    ASSERT_TRUE(Manager->Error().empty()) << Manager->Error();
    const unsigned long recorder = MapRecorder();
    ASSERT_NE(recorder, 0u);
    ASSERT_TRUE(Eventually([&] { return Probe->FocusedWindow() == recorder; }));
    auto program = Start();
    ASSERT_NO_FATAL_FAILURE(ExpectCovered(*program));
    ASSERT_NO_FATAL_FAILURE(ExpectProgramHoldsKeyboard(*program));
    const int ctrl = Probe->CodeOf(XK_Control_L);
    const int alt = Probe->CodeOf(XK_Alt_L);
    const int t = Probe->CodeOf(XK_t);
    for (int code : {ctrl, alt, t}) {
        Probe->FakeKey(code, true);
        std::this_thread::sleep_for(300ms);
    }
    for (int code : {t, alt, ctrl}) {
        Probe->FakeKey(code, false);
        std::this_thread::sleep_for(100ms);
    }
    ExpectExitCode(*program, 0);
    // Keys typed now reach the recorder: it was listening all along.
    Probe->Focus(recorder);
    const int z = Probe->CodeOf(XK_z);
    Probe->FakeKey(z, true);
    Probe->FakeKey(z, false);
    std::vector<std::string> keys;
    ASSERT_TRUE(Eventually([&] {
        keys = Probe->RecordedKeys();
        return !keys.empty() && keys.back() == "release " + std::to_string(z);
    })) << "the other client gets no keys after the program ended: "
        << Joined(keys);
    const std::vector<std::string> expected = {"press " + std::to_string(z),
                                               "release " + std::to_string(z)};
    EXPECT_EQ(Joined(keys), Joined(expected)) << "keys of the chord reached the other client (Ctrl "
                                              << ctrl << ", Alt " << alt << ", T " << t << ")";
}

INSTANTIATE_TEST_SUITE_P(Managers, SorvelEndingChord,
                         ::testing::Values(&WindowManagerCases()[0], &WindowManagerCases()[1],
                                           &WindowManagerCases()[2]),
                         [](const auto& info) { return std::string(info.param->Name); });

// A key that stays down does not keep the display: it ends and lets the keyboard go while the
// key is still held.
TEST_F(SorvelKeyboard, KeyThatStaysDownDoesNotKeepIt) {
    auto program = Start();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    ASSERT_NO_FATAL_FAILURE(ExpectProgramHoldsKeyboard(*program));
    const int ctrl = Probe->CodeOf(XK_Control_L);
    Probe->FakeKey(ctrl, true);
    const auto ended = program->WaitExit(HangLimit);
    const bool free = Eventually([&] { return !KeyboardHeld(); });
    Probe->FakeKey(ctrl, false);
    ASSERT_TRUE(ended.has_value()) << "the program did not end while a key stayed down";
    EXPECT_EQ(Describe(*ended), Describe(TExit{true, 0, 0})) << program->Output();
    EXPECT_TRUE(free) << "the keyboard stays held";
}

// Another client holds the keyboard when the program starts and lets go half a second later:
// the program, trying again every 100 ms, holds it well before its 5 s of quick tries are
// over.
TEST_F(SorvelKeyboard, GrabHeldElsewhereAtTheStartIsTakenSoonAfterItIsFreed) {
    ASSERT_TRUE(Desk->GrabKeyboard());
    auto program = Start();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    std::this_thread::sleep_for(500ms);
    Desk->UngrabKeyboard();
    const auto freed = std::chrono::steady_clock::now();
    ASSERT_TRUE(Eventually([&] { return KeyboardHeld() || !program->Running(); }))
        << "the program never took the keyboard";
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - freed);
    ASSERT_TRUE(program->Running()) << program->Output();
    RecordProperty("seconds_to_grab", std::to_string(took.count()));
    // 100 ms tries take it within about 0.1 s; tries seconds apart do not within 3 s.
    EXPECT_LT(took.count(), 3.0) << "the keyboard was taken " << took.count()
                                 << " s after it was freed";
    X->TapKey(XK_a);
    ExpectExitCode(*program, 0);
}

// Another client holds the keyboard from before the start and keeps it: in its first 5 s the
// display asks for it again about every 100 ms (the GrabKeyboard requests the server records),
// whatever tells it, or does not tell it, that the keyboard has come free.
TEST_F(SorvelKeyboard, GrabHeldElsewhereIsAskedForAgainEveryTenthOfASecondAtTheStart) {
    ASSERT_TRUE(Desk->GrabKeyboard());
    TGrabRequests grabs(Server.Name());
    ASSERT_TRUE(grabs.Usable()) << "the X server records no requests (RECORD)";
    const auto started = std::chrono::steady_clock::now();
    auto program = Start();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    const int before = grabs.Count();
    const auto from = std::chrono::steady_clock::now();
    // Looked at until 4.5 s after the start, 2 s at most: the quick tries are still going on.
    const auto until = std::min(from + 2s, started + 4500ms);
    std::this_thread::sleep_until(until);
    const int asked = grabs.Count() - before;
    const double seconds = std::chrono::duration<double>(until - from).count();
    ASSERT_TRUE(program->Running()) << program->Output();
    RecordProperty("grab_requests", std::to_string(asked));
    // Tenth-of-a-second tries ask about ten times a second; tries seconds apart at most once.
    if (seconds >= 1.0) {
        EXPECT_GE(asked, 3) << "the display asked for the keyboard " << asked << " times in "
                            << seconds << " s while another client held it";
    }
    Desk->UngrabKeyboard();
    ASSERT_NO_FATAL_FAILURE(ExpectProgramHoldsKeyboard(*program));
    X->TapKey(XK_a);
    ExpectExitCode(*program, 0);
}

// While another client holds the keyboard, a third one moves the focus to its own window: the
// display takes the focus back (keys reach it through the focus while it has no grab).
TEST_F(SorvelKeyboard, FocusTakenElsewhereIsTakenBack) {
    ASSERT_TRUE(Desk->GrabKeyboard());
    auto program = Start();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    const unsigned long display = DisplayWindow(*program);
    ASSERT_NE(display, 0u);
    const unsigned long recorder = MapRecorder();
    ASSERT_NE(recorder, 0u);
    Probe->Focus(recorder);
    EXPECT_TRUE(Eventually([&] {
        return Probe->Inside(Probe->FocusedWindow(), display) || !program->Running();
    })) << "the focus stays on window 0x"
        << std::hex << Probe->FocusedWindow();
    ASSERT_TRUE(program->Running()) << program->Output();
    Desk->UngrabKeyboard();
    ASSERT_NO_FATAL_FAILURE(ExpectProgramHoldsKeyboard(*program));
    X->TapKey(XK_a);
    ExpectExitCode(*program, 0);
    EXPECT_EQ(Joined(Probe->RecordedKeys()), "nothing") << "keys reached the other window";
}

// The focus moves to another client's window while the program holds the keyboard, and that
// client grabs the keyboard at once if it can (a display that lets go when the focus goes
// loses it here), holds it for half a second and lets go: the program holds the keyboard
// afterwards, and a key reaches only the program. Whether the other got the grab is recorded
// as a property; the case where the grab is surely lost is the unmapped window's, below.
TEST_F(SorvelKeyboard, KeyboardIsHeldAfterAnotherClientTookTheFocusAndTriedToGrab) {
    auto program = Start();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    ASSERT_NO_FATAL_FAILURE(ExpectProgramHoldsKeyboard(*program));
    const unsigned long recorder = MapRecorder();
    ASSERT_NE(recorder, 0u);
    const bool grabbed = Desk->GrabKeyboard();
    RecordProperty("other_client_got_the_grab", grabbed ? 1 : 0);
    std::this_thread::sleep_for(500ms);
    if (grabbed) Desk->UngrabKeyboard();
    ASSERT_NO_FATAL_FAILURE(ExpectProgramHoldsKeyboard(*program));
    Probe->Focus(recorder);
    std::this_thread::sleep_for(200ms);
    ASSERT_NO_FATAL_FAILURE(ExpectProgramHoldsKeyboard(*program));
    X->TapKey(XK_a);
    ExpectExitCode(*program, 0);
    EXPECT_EQ(Joined(Probe->RecordedKeys()), "nothing") << "keys reached the other window";
}

// Another client unmaps the display's window, which ends its grab, and tries to grab the
// keyboard itself; if it gets it, it holds it for half a second and lets go. The program lives
// on, its window is mapped again over everything, and it holds the keyboard again. (A display
// that maps its window again at once leaves the other no moment to grab: that is recorded.)
TEST_F(SorvelKeyboard, KeyboardIsHeldAgainAfterTheWindowWasUnmapped) {
    auto program = Start();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));
    ASSERT_NO_FATAL_FAILURE(ExpectProgramHoldsKeyboard(*program));
    const unsigned long display = DisplayWindow(*program);
    ASSERT_NE(display, 0u);
    Probe->Unmap(display);
    const bool grabbed = Desk->GrabKeyboard();
    RecordProperty("other_client_got_the_grab", grabbed ? 1 : 0);
    if (grabbed) {
        std::this_thread::sleep_for(500ms);
        Desk->UngrabKeyboard();
    }
    ASSERT_TRUE(program->Running()) << program->Output();
    EXPECT_TRUE(Eventually([&] {
        const auto colour = X->Screenshot().UniformColour();
        return (Probe->Viewable(display) && colour && IsWheelColour(*colour)) ||
               !program->Running();
    })) << "the display was not mapped again";
    ASSERT_NO_FATAL_FAILURE(ExpectProgramHoldsKeyboard(*program));
    X->TapKey(XK_a);
    ExpectExitCode(*program, 0);
}

}  // namespace
