// The one key rule of every display: keysyms and positions to virtual keys, and which
// presses end the program (KeyDown) and which do not (SysKeyDown).
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <ostream>
#include <string>

#include "platform/backends/shared/KeyMap.h"
#include "platform/windows/Keys.h"

namespace {

using Kind = TDisplayEvent::Kind;

// Checks how a key input becomes a display event, and how held keys are tracked. Each table row
// pairs a TKeyInput with the kind, virtual key and flags that KeyEventOf must give; the inputs are
// built by Press and then altered by small helpers that add a modifier, a repeat or a release. One
// parameterized test runs per row, and a sweep over ranges of keysyms then checks the event kind
// alone. The last two tests feed inputs built the same way to a THeldKeys, where the order of the
// Note calls decides each result.
struct KeyCase {
    // Used both as the gtest suffix and as the text printed on failure, so it must be unique in
    // the table and hold only characters gtest accepts in a test name, which rules out spaces and
    // dashes.
    const char* Name;
    TKeyInput Key;
    Kind What;
    // Checked against the event and against VirtualKeyOf. Letters and digits are written as their
    // capital or digit character, so 'A' is expected with or without Shift.
    uint32_t VirtualKey;
    // Compared as a whole, so a stray extra bit fails a row just as a missing one does.
    uint32_t Flags;
};

// Sets only the two identities of a key. The other fields keep TKeyInput's defaults, and the rows
// rely on these meaning a first press with no modifier held.
TKeyInput Press(uint32_t keysym, uint32_t code) {
    TKeyInput key;
    key.Keysym = keysym;
    key.EvdevCode = code;
    return key;
}
// Takes its argument by value, as the helpers below do, so the change lands on a copy and calls
// can be nested: WithCtrl(WithAlt(Press(...))) sets both modifiers.
TKeyInput WithShift(TKeyInput key) {
    key.Shift = true;
    return key;
}
TKeyInput WithCtrl(TKeyInput key) {
    key.Ctrl = true;
    return key;
}
// Means Alt was already held when this key came. Pressing Alt itself is a different input:
// AltLeftAlone leaves this field unset and still expects AltDown.
TKeyInput WithAlt(TKeyInput key) {
    key.Alt = true;
    return key;
}
// Pressed is left alone, so a repeat is still a press: its row expects the same kind as the first
// press, with Prev added.
TKeyInput Repeated(TKeyInput key) {
    key.Repeat = true;
    return key;
}
// Modifiers stay as they were. ReleasedAltAlone therefore has Alt unset and expects no AltDown,
// while ReleasedAltLetter has it set and expects Up | AltDown.
TKeyInput Released(TKeyInput key) {
    key.Pressed = false;
    return key;
}

// Expected on right Ctrl and right Alt but not on right Shift, and on keypad Enter and Divide but
// not on keypad Add.
constexpr uint32_t Ext = KeyFlags::Extended;
// Does not by itself mean SysKeyDown: CtrlAltT carries it and is still a KeyDown.
constexpr uint32_t AltDown = KeyFlags::AltDown;
constexpr uint32_t Prev = KeyFlags::PreviouslyDown;
// A released key was down just before, so both bits are expected together.
constexpr uint32_t Up = KeyFlags::PreviouslyDown | KeyFlags::Released;

// A Latin letter's keysym wins over its position: XKB_KEY_z at KEY_Y gives 'Z'. Other symbols fall
// back to the position: Cyrillic ef at KEY_A gives 'A', and an exclamation mark at KEY_1 gives
// '1'. Function keys count from VK_F1, so F12 is VK_F1 + 11. A new row becomes a test with no
// other edit.
const KeyCase KeyCases[] = {
    // Plain keys end it.
    {"LetterA", Press(XKB_KEY_a, KEY_A), Kind::KeyDown, 'A', 0},
    {"ShiftedLetterA", WithShift(Press(XKB_KEY_A, KEY_A)), Kind::KeyDown, 'A', 0},
    {"LetterZ", Press(XKB_KEY_z, KEY_Z), Kind::KeyDown, 'Z', 0},
    {"Digit0", Press(XKB_KEY_0, KEY_0), Kind::KeyDown, '0', 0},
    {"Digit7", Press(XKB_KEY_7, KEY_7), Kind::KeyDown, '7', 0},
    {"ShiftedDigit1IsStillDigit1", WithShift(Press(XKB_KEY_exclam, KEY_1)), Kind::KeyDown, '1', 0},
    {"FrenchDigitRowByPosition", Press(XKB_KEY_ampersand, KEY_1), Kind::KeyDown, '1', 0},
    {"LetterBySymbolWhereverItSits", Press(XKB_KEY_z, KEY_Y), Kind::KeyDown, 'Z', 0},
    {"Escape", Press(XKB_KEY_Escape, KEY_ESC), Kind::KeyDown, VK_ESCAPE, 0},
    {"Return", Press(XKB_KEY_Return, KEY_ENTER), Kind::KeyDown, VK_RETURN, 0},
    {"KeypadEnter", Press(XKB_KEY_KP_Enter, KEY_KPENTER), Kind::KeyDown, VK_RETURN, Ext},
    {"Space", Press(XKB_KEY_space, KEY_SPACE), Kind::KeyDown, VK_SPACE, 0},
    {"Tab", Press(XKB_KEY_Tab, KEY_TAB), Kind::KeyDown, VK_TAB, 0},
    {"ShiftTab", WithShift(Press(XKB_KEY_ISO_Left_Tab, KEY_TAB)), Kind::KeyDown, VK_TAB, 0},
    {"Backspace", Press(XKB_KEY_BackSpace, KEY_BACKSPACE), Kind::KeyDown, VK_BACK, 0},
    {"ArrowLeft", Press(XKB_KEY_Left, KEY_LEFT), Kind::KeyDown, VK_LEFT, Ext},
    {"Delete", Press(XKB_KEY_Delete, KEY_DELETE), Kind::KeyDown, VK_DELETE, Ext},
    {"PageDown", Press(XKB_KEY_Next, KEY_PAGEDOWN), Kind::KeyDown, VK_NEXT, Ext},
    {"PrintScreen", Press(XKB_KEY_Print, KEY_SYSRQ), Kind::KeyDown, VK_SNAPSHOT, Ext},
    {"Pause", Press(XKB_KEY_Pause, KEY_PAUSE), Kind::KeyDown, VK_PAUSE, 0},
    {"CapsLock", Press(XKB_KEY_Caps_Lock, KEY_CAPSLOCK), Kind::KeyDown, VK_CAPITAL, 0},
    {"NumLock", Press(XKB_KEY_Num_Lock, KEY_NUMLOCK), Kind::KeyDown, VK_NUMLOCK, Ext},
    {"Menu", Press(XKB_KEY_Menu, KEY_COMPOSE), Kind::KeyDown, VK_APPS, Ext},
    {"F1", Press(XKB_KEY_F1, KEY_F1), Kind::KeyDown, VK_F1, 0},
    {"F12", Press(XKB_KEY_F12, KEY_F12), Kind::KeyDown, VK_F1 + 11, 0},
    {"F13", Press(XKB_KEY_F13, KEY_F13), Kind::KeyDown, VK_F1 + 12, 0},
    {"F24", Press(XKB_KEY_F24, KEY_F24), Kind::KeyDown, VK_F1 + 23, 0},
    {"F5WithoutKeysym", Press(XKB_KEY_NoSymbol, KEY_F5), Kind::KeyDown, VK_F1 + 4, 0},
    {"Keypad7", Press(XKB_KEY_KP_7, KEY_KP7), Kind::KeyDown, VK_NUMPAD0 + 7, 0},
    {"Keypad7NumLockOff", Press(XKB_KEY_KP_Home, KEY_KP7), Kind::KeyDown, VK_NUMPAD0 + 7, 0},
    {"Keypad0NumLockOff", Press(XKB_KEY_KP_Insert, KEY_KP0), Kind::KeyDown, VK_NUMPAD0, 0},
    {"Keypad5NumLockOff", Press(XKB_KEY_KP_Begin, KEY_KP5), Kind::KeyDown, VK_NUMPAD0 + 5, 0},
    {"KeypadDecimalNumLockOff", Press(XKB_KEY_KP_Delete, KEY_KPDOT), Kind::KeyDown, VK_DECIMAL, 0},
    {"KeypadDivide", Press(XKB_KEY_KP_Divide, KEY_KPSLASH), Kind::KeyDown, VK_DIVIDE, Ext},
    {"KeypadAdd", Press(XKB_KEY_KP_Add, KEY_KPPLUS), Kind::KeyDown, VK_ADD, 0},
    {"Semicolon", Press(XKB_KEY_semicolon, KEY_SEMICOLON), Kind::KeyDown, VK_OEM_1, 0},
    {"Colon", WithShift(Press(XKB_KEY_colon, KEY_SEMICOLON)), Kind::KeyDown, VK_OEM_1, 0},
    {"Minus", Press(XKB_KEY_minus, KEY_MINUS), Kind::KeyDown, VK_OEM_MINUS, 0},
    {"Grave", Press(XKB_KEY_grave, KEY_GRAVE), Kind::KeyDown, VK_OEM_3, 0},
    {"Apostrophe", Press(XKB_KEY_apostrophe, KEY_APOSTROPHE), Kind::KeyDown, VK_OEM_7, 0},
    {"GermanOUmlautByPosition", Press(XKB_KEY_odiaeresis, KEY_SEMICOLON), Kind::KeyDown, VK_OEM_1,
     0},
    {"IsoExtraKeyWithLess", Press(XKB_KEY_less, KEY_102ND), Kind::KeyDown, VK_OEM_102, 0},
    // Modifiers alone end it, as any key does.
    {"ShiftLeft", Press(XKB_KEY_Shift_L, KEY_LEFTSHIFT), Kind::KeyDown, VK_SHIFT, 0},
    {"ShiftRight", Press(XKB_KEY_Shift_R, KEY_RIGHTSHIFT), Kind::KeyDown, VK_SHIFT, 0},
    {"CtrlLeft", Press(XKB_KEY_Control_L, KEY_LEFTCTRL), Kind::KeyDown, VK_CONTROL, 0},
    {"CtrlRight", Press(XKB_KEY_Control_R, KEY_RIGHTCTRL), Kind::KeyDown, VK_CONTROL, Ext},
    {"SuperLeft", Press(XKB_KEY_Super_L, KEY_LEFTMETA), Kind::KeyDown, VK_LWIN, Ext},
    {"SuperRight", Press(XKB_KEY_Super_R, KEY_RIGHTMETA), Kind::KeyDown, VK_RWIN, Ext},
    {"ShiftHeldWithLetter", WithShift(Press(XKB_KEY_Q, KEY_Q)), Kind::KeyDown, 'Q', 0},
    {"CtrlHeldWithLetter", WithCtrl(Press(XKB_KEY_c, KEY_C)), Kind::KeyDown, 'C', 0},
    // Alt held, and Alt itself, do not.
    {"AltA", WithAlt(Press(XKB_KEY_a, KEY_A)), Kind::SysKeyDown, 'A', AltDown},
    {"AltTab", WithAlt(Press(XKB_KEY_Tab, KEY_TAB)), Kind::SysKeyDown, VK_TAB, AltDown},
    {"AltShiftLetter", WithShift(WithAlt(Press(XKB_KEY_X, KEY_X))), Kind::SysKeyDown, 'X', AltDown},
    {"AltF4", WithAlt(Press(XKB_KEY_F4, KEY_F4)), Kind::SysKeyDown, VK_F1 + 3, AltDown},
    {"AltPrintIsSysReq", WithAlt(Press(XKB_KEY_Sys_Req, KEY_SYSRQ)), Kind::SysKeyDown, VK_SNAPSHOT,
     AltDown | Ext},
    {"AltLeftAlone", Press(XKB_KEY_Alt_L, KEY_LEFTALT), Kind::SysKeyDown, VK_MENU, AltDown},
    {"AltRightAlone", Press(XKB_KEY_Alt_R, KEY_RIGHTALT), Kind::SysKeyDown, VK_MENU, AltDown | Ext},
    {"MetaAlone", Press(XKB_KEY_Meta_L, KEY_LEFTALT), Kind::SysKeyDown, VK_MENU, AltDown},
    {"AltHeldAltAgain", WithAlt(Press(XKB_KEY_Alt_L, KEY_LEFTALT)), Kind::SysKeyDown, VK_MENU,
     AltDown},
    // F10 never ends it, whatever is held.
    {"F10", Press(XKB_KEY_F10, KEY_F10), Kind::SysKeyDown, VK_F10, 0},
    {"ShiftF10", WithShift(Press(XKB_KEY_F10, KEY_F10)), Kind::SysKeyDown, VK_F10, 0},
    {"CtrlF10", WithCtrl(Press(XKB_KEY_F10, KEY_F10)), Kind::SysKeyDown, VK_F10, 0},
    {"AltF10", WithAlt(Press(XKB_KEY_F10, KEY_F10)), Kind::SysKeyDown, VK_F10, AltDown},
    {"CtrlAltF10", WithCtrl(WithAlt(Press(XKB_KEY_F10, KEY_F10))), Kind::SysKeyDown, VK_F10,
     AltDown},
    {"CtrlAltF10AsConsoleSwitch", WithCtrl(WithAlt(Press(XKB_KEY_XF86Switch_VT_10, KEY_F10))),
     Kind::SysKeyDown, VK_F10, AltDown},
    {"F10WithoutKeysym", Press(XKB_KEY_NoSymbol, KEY_F10), Kind::SysKeyDown, VK_F10, 0},
    {"CtrlAltF3AsConsoleSwitch", WithCtrl(WithAlt(Press(XKB_KEY_XF86Switch_VT_3, KEY_F3))),
     Kind::KeyDown, VK_F1 + 2, AltDown},
    // Ctrl with Alt is AltGr: an ordinary key that ends it.
    {"CtrlAltT", WithCtrl(WithAlt(Press(XKB_KEY_t, KEY_T))), Kind::KeyDown, 'T', AltDown},
    {"CtrlAltDelete", WithCtrl(WithAlt(Press(XKB_KEY_Delete, KEY_DELETE))), Kind::KeyDown,
     VK_DELETE, AltDown | Ext},
    {"AltGrEuroSign", WithCtrl(WithAlt(Press(XKB_KEY_EuroSign, KEY_E))), Kind::KeyDown, 'E',
     AltDown},
    {"CtrlHeldAltPressed", WithCtrl(Press(XKB_KEY_Alt_L, KEY_LEFTALT)), Kind::KeyDown, VK_MENU,
     AltDown},
    {"IsoLevel3Shift", Press(XKB_KEY_ISO_Level3_Shift, KEY_RIGHTALT), Kind::KeyDown, VK_MENU, Ext},
    {"IsoLevel3ShiftWithLetter", Press(XKB_KEY_at, KEY_Q), Kind::KeyDown, 'Q', 0},
    // Keys with no usual virtual key end it too.
    {"XF86WLAN", Press(XKB_KEY_XF86WLAN, KEY_WLAN), Kind::KeyDown, VK_OEM_UNASSIGNED_KEY, 0},
    {"XF86Bluetooth", Press(XKB_KEY_XF86Bluetooth, KEY_BLUETOOTH), Kind::KeyDown,
     VK_OEM_UNASSIGNED_KEY, 0},
    {"XF86Display", Press(XKB_KEY_XF86Display, KEY_SWITCHVIDEOMODE), Kind::KeyDown,
     VK_OEM_UNASSIGNED_KEY, 0},
    {"XF86RFKill", Press(XKB_KEY_XF86RFKill, KEY_RFKILL), Kind::KeyDown, VK_OEM_UNASSIGNED_KEY, 0},
    {"XF86Send", Press(XKB_KEY_XF86Send, KEY_SEND), Kind::KeyDown, VK_OEM_UNASSIGNED_KEY, 0},
    {"XF86MonBrightnessDown", Press(XKB_KEY_XF86MonBrightnessDown, KEY_BRIGHTNESSDOWN),
     Kind::KeyDown, VK_OEM_UNASSIGNED_KEY, 0},
    {"NoSymbolNoPosition", Press(XKB_KEY_NoSymbol, 0), Kind::KeyDown, VK_OEM_UNASSIGNED_KEY, 0},
    {"NoSymbolUnknownPosition", Press(XKB_KEY_NoSymbol, KEY_PROG1), Kind::KeyDown,
     VK_OEM_UNASSIGNED_KEY, 0},
    {"AltXF86WLAN", WithAlt(Press(XKB_KEY_XF86WLAN, KEY_WLAN)), Kind::SysKeyDown,
     VK_OEM_UNASSIGNED_KEY, AltDown},
    // Layouts without Latin letters: by position.
    {"CyrillicEfAtA", Press(XKB_KEY_Cyrillic_ef, KEY_A), Kind::KeyDown, 'A', 0},
    {"CyrillicShaAtI", WithShift(Press(XKB_KEY_Cyrillic_SHA, KEY_I)), Kind::KeyDown, 'I', 0},
    {"GreekOmegaAtV", Press(XKB_KEY_Greek_omega, KEY_V), Kind::KeyDown, 'V', 0},
    {"AltCyrillicEf", WithAlt(Press(XKB_KEY_Cyrillic_ef, KEY_A)), Kind::SysKeyDown, 'A', AltDown},
    // Repeats carry the previous-state flag.
    {"RepeatedLetter", Repeated(Press(XKB_KEY_k, KEY_K)), Kind::KeyDown, 'K', Prev},
    {"RepeatedAltLetter", Repeated(WithAlt(Press(XKB_KEY_k, KEY_K))), Kind::SysKeyDown, 'K',
     Prev | AltDown},
    {"RepeatedF10", Repeated(Press(XKB_KEY_F10, KEY_F10)), Kind::SysKeyDown, VK_F10, Prev},
    {"RepeatedArrow", Repeated(Press(XKB_KEY_Up, KEY_UP)), Kind::KeyDown, VK_UP, Prev | Ext},
    // Releases.
    {"ReleasedLetter", Released(Press(XKB_KEY_k, KEY_K)), Kind::KeyUp, 'K', Up},
    {"ReleasedAltLetter", Released(WithAlt(Press(XKB_KEY_k, KEY_K))), Kind::KeyUp, 'K',
     Up | AltDown},
    {"ReleasedF10", Released(Press(XKB_KEY_F10, KEY_F10)), Kind::KeyUp, VK_F10, Up},
    {"ReleasedCtrlRight", Released(Press(XKB_KEY_Control_R, KEY_RIGHTCTRL)), Kind::KeyUp,
     VK_CONTROL, Up | Ext},
    {"ReleasedAltAlone", Released(Press(XKB_KEY_Alt_L, KEY_LEFTALT)), Kind::KeyUp, VK_MENU, Up},
};

// Failures name the case, not its bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.Name;
}

// Holds no state. The instantiated suite is called Keys/KeyRule, so the plain TEST(KeyRule, ...)
// further down forms a suite of its own and does not use this fixture.
class KeyRule : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyRule, GivesTheEventAndVirtualKey) {
    const KeyCase& c = GetParam();
    const TDisplayEvent e = KeyEventOf(c.Key);
    // Cast to int so that a failure prints two numbers, which the message then explains.
    EXPECT_EQ(int(e.What), int(c.What)) << "0 KeyDown, 1 SysKeyDown, 2 KeyUp";
    EXPECT_EQ(e.VirtualKey, c.VirtualKey);
    // The separate lookup must agree with the event, also for releases and repeats.
    EXPECT_EQ(VirtualKeyOf(c.Key), c.VirtualKey);
    EXPECT_EQ(e.Flags, c.Flags);
    // The count stays one even for the Repeated rows; a repeat shows in the Prev flag instead.
    EXPECT_EQ(e.Repeat, 1u);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyRule, testing::ValuesIn(KeyCases),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             // Gives names such as Keys/KeyRule.GivesTheEventAndVirtualKey/AltF4,
                             // so a single row can be picked with a filter.
                             return std::string(info.param.Name);
                         });

// Every keysym ends the program unless Alt is held without Ctrl or the key is F10: swept over
// the keysym ranges keyboards produce, at a position and without one.
TEST(KeyRule, EveryKeysymWithoutAltEndsItExceptF10) {
    // Both ends of each pair are included.
    const std::pair<uint32_t, uint32_t> ranges[] = {
        {0x20, 0x17f},    {0x6a1, 0x6ff},           {0xfe01, 0xfe20},
        {0xff08, 0xffff}, {0x1008fe01, 0x1008fe0c}, {0x1008ff01, 0x1008ffff}};
    for (const auto& [first, last] : ranges) {
        // The inclusive test ends safely because the highest bound, 0x1008ffff, is far below the
        // largest uint32_t; a range ending at that maximum would loop forever.
        for (uint32_t sym = first; sym <= last; ++sym) {
            // Zero stands for no position. KEY_A and KEY_F10 bring in the fallback by position,
            // and with KEY_F10 a keysym that has no key of its own can turn into F10.
            for (uint32_t code : {0u, uint32_t(KEY_A), uint32_t(KEY_F10)}) {
                TKeyInput key = Press(sym, code);
                const TDisplayEvent plain = KeyEventOf(key);
                // Read from the mapped result, since F10 can come from the keysym or from the
                // position. The sweep thus takes the mapper's word for what is F10; the table rows
                // pin that down.
                const bool f10 = plain.VirtualKey == VK_F10;
                // ISO_Level3_Shift lies in the swept ranges but is left out here on purpose:
                // without Alt set it must give KeyDown, as its table row says.
                const bool altKey = sym == XKB_KEY_Alt_L || sym == XKB_KEY_Alt_R ||
                                    sym == XKB_KEY_Meta_L || sym == XKB_KEY_Meta_R;
                // Comparing two booleans checks both directions: ordinary keys must give KeyDown,
                // and F10 and the Alt keys must not.
                EXPECT_EQ(plain.What == Kind::KeyDown, !f10 && !altKey)
                    << std::hex << "keysym 0x" << sym << " at " << std::dec << code;
                // The same key is changed in place, so Alt is still set when Ctrl is added below.
                key.Alt = true;
                EXPECT_EQ(KeyEventOf(key).What, Kind::SysKeyDown)
                    << std::hex << "Alt+keysym 0x" << sym;
                key.Ctrl = true;
                // The Alt keys are no exception any more: with Ctrl held they give KeyDown too, as
                // in CtrlHeldAltPressed. Only F10 stays out.
                EXPECT_EQ(KeyEventOf(key).What == Kind::KeyDown, !f10)
                    << std::hex << "Ctrl+Alt+keysym 0x" << sym;
            }
        }
    }
}

TEST(HeldKeys, AreUpOnlyOnceEveryPressedKeyIsReleased) {
    THeldKeys held;
    EXPECT_TRUE(held.AllUp());
    const TKeyInput ctrl = Press(XKB_KEY_Control_L, KEY_LEFTCTRL);
    const TKeyInput alt = WithCtrl(Press(XKB_KEY_Alt_L, KEY_LEFTALT));
    const TKeyInput t = WithCtrl(WithAlt(Press(XKB_KEY_t, KEY_T)));
    held.Note(ctrl);
    held.Note(alt);
    held.Note(t);
    // A repeat must not count as a second press, because the single release of t below has to be
    // enough.
    held.Note(Repeated(t));
    EXPECT_FALSE(held.AllUp());
    held.Note(Released(t));
    // Ctrl goes up before Alt, so releases need not come in the reverse order of the presses.
    held.Note(Released(ctrl));
    EXPECT_FALSE(held.AllUp()) << "Alt is still down";
    // A release seen with other modifiers or another level's keysym is the same key.
    held.Note(Released(Press(XKB_KEY_Meta_L, KEY_LEFTALT)));
    // Alt was pressed as Alt_L and released as Meta_L, both at KEY_LEFTALT: the position matched
    // them, not the keysym.
    EXPECT_TRUE(held.AllUp());
    // A tracker that merely counted presses and releases would go out of balance here.
    held.Note(Released(t));
    EXPECT_TRUE(held.AllUp()) << "a release of a key not down changes nothing";
}

TEST(HeldKeys, KeysWithoutPositionAreHeldByKeysymAndClearForgetsAll) {
    THeldKeys held;
    // With position zero, only the keysym is left to tell this key by.
    held.Note(Press(XKB_KEY_XF86WLAN, 0));
    held.Note(Press(XKB_KEY_a, KEY_A));
    // Same keysym as the key held at KEY_A, but no position, so it must not release that key.
    held.Note(Released(Press(XKB_KEY_a, 0)));
    EXPECT_FALSE(held.AllUp()) << "a keysym without a position is not the key at KEY_A";
    held.Note(Released(Press(XKB_KEY_XF86WLAN, 0)));
    // The key at KEY_A is still held; only the WLAN key has been matched and dropped.
    EXPECT_FALSE(held.AllUp());
    // No matching release for KEY_A was ever noted, so only forgetting everything can bring the
    // tracker back to all up.
    held.Clear();
    EXPECT_TRUE(held.AllUp());
    // Neither a keysym nor a position: if this press were recorded, no later release could be told
    // to belong to it, and AllUp could stay false.
    held.Note(Press(XKB_KEY_NoSymbol, 0));
    EXPECT_TRUE(held.AllUp()) << "a key nothing identifies cannot be waited for";
}

}  // namespace
