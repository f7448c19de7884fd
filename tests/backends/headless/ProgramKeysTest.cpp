// The whole program fed keys as a windowing system reports them: which end it and which do
// not, through the one key rule every display follows.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <ostream>
#include <string>

#include "tests/support/Harness.h"

namespace {

struct TProgramKeyCase {
    const char* Name;
    TKeyInput Key;
    bool Ends;
};

TKeyInput Key(uint32_t keysym, uint32_t code, bool ctrl = false, bool alt = false,
              bool shift = false) {
    TKeyInput key;
    key.Keysym = keysym;
    key.EvdevCode = code;
    key.Ctrl = ctrl;
    key.Alt = alt;
    key.Shift = shift;
    return key;
}

const TProgramKeyCase ProgramKeyCases[] = {
    {"PlainLetter", Key(XKB_KEY_x, KEY_X), true},
    {"Escape", Key(XKB_KEY_Escape, KEY_ESC), true},
    {"ShiftAlone", Key(XKB_KEY_Shift_L, KEY_LEFTSHIFT), true},
    {"CtrlAlone", Key(XKB_KEY_Control_L, KEY_LEFTCTRL), true},
    {"SuperAlone", Key(XKB_KEY_Super_L, KEY_LEFTMETA), true},
    {"CtrlAltT", Key(XKB_KEY_t, KEY_T, true, true), true},
    {"AltGrAlone", Key(XKB_KEY_ISO_Level3_Shift, KEY_RIGHTALT), true},
    {"XF86WLAN", Key(XKB_KEY_XF86WLAN, KEY_WLAN), true},
    {"XF86Bluetooth", Key(XKB_KEY_XF86Bluetooth, KEY_BLUETOOTH), true},
    {"XF86Display", Key(XKB_KEY_XF86Display, KEY_SWITCHVIDEOMODE), true},
    {"NoSymbolNoPosition", Key(XKB_KEY_NoSymbol, 0), true},
    {"CyrillicLetter", Key(XKB_KEY_Cyrillic_ef, KEY_A), true},
    {"AltLetter", Key(XKB_KEY_x, KEY_X, false, true), false},
    {"AltShiftLetter", Key(XKB_KEY_X, KEY_X, false, true, true), false},
    {"AltAlone", Key(XKB_KEY_Alt_L, KEY_LEFTALT), false},
    {"AltRightAlone", Key(XKB_KEY_Alt_R, KEY_RIGHTALT), false},
    {"F10", Key(XKB_KEY_F10, KEY_F10), false},
    {"CtrlF10", Key(XKB_KEY_F10, KEY_F10, true), false},
    {"CtrlAltF10", Key(XKB_KEY_F10, KEY_F10, true, true), false},
    {"CtrlAltF10AsConsoleSwitch", Key(XKB_KEY_XF86Switch_VT_10, KEY_F10, true, true), false},
};

// Failures name the case, not its bytes.
void PrintTo(const TProgramKeyCase& c, std::ostream* os) {
    *os << c.Name;
}

class ProgramKeys : public testing::TestWithParam<TProgramKeyCase> {};

// The key comes at 300 ms; a plain key ends the run there, any other leaves the colours
// going until the Escape at 1300 ms. Its release and a repeat change nothing.
TEST_P(ProgramKeys, EndTheRunOrLeaveTheColoursGoing) {
    const TProgramKeyCase& c = GetParam();
    TProgramRun run(64, 48);
    TKeyInput repeat = c.Key;
    repeat.Repeat = true;
    TKeyInput release = c.Key;
    release.Pressed = false;
    run.Display.KeyAt(300, c.Key);
    run.Display.KeyAt(350, repeat);
    run.Display.KeyAt(400, release);
    int wheelAt900 = -1;
    run.Display.ProbeAt(900, [&] {
        if (SorvelWindow* w = TProgramRun::Animation()) wheelAt900 = w->WheelIndex;
    });
    run.Display.KeyAt(1300, Key(XKB_KEY_Escape, KEY_ESC));
    EXPECT_EQ(run.Run(), 0);
    EXPECT_FALSE(run.Display.Stalled());
    if (c.Ends) {
        EXPECT_EQ(run.Display.Clock().NowMs(), 300);
    } else {
        EXPECT_EQ(wheelAt900, 4) << "the colours went on after the key";
        EXPECT_EQ(run.Display.Clock().NowMs(), 1300);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, ProgramKeys, testing::ValuesIn(ProgramKeyCases),
                         [](const testing::TestParamInfo<TProgramKeyCase>& info) {
                             return std::string(info.param.Name);
                         });

}  // namespace
