/*
 * Turns a virtual key into the keysym and evdev position that a US keyboard would report, so
 * scripted input can go through the same rule as real keys. Letters, digits and F13 to F24 are
 * computed, because their codes run in regular sequences; the other known keys come from a table.
 * A key found in neither keeps the keysym and position of a fresh TKeyInput.
 */
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <array>

#include "platform/backends/headless/HeadlessDisplay.h"
#include "platform/windows/Keys.h"

namespace {

// The key of a US keyboard that gives a virtual key: its keysym at the first level and its
// position.
struct TUsKey {
    uint32_t VirtualKey;
    uint32_t Keysym;
    // The kernel's own key number, without the offset of 8 that X11 keycodes add.
    uint32_t EvdevCode;
};

// Each virtual key appears once, as the search stops at the first match. Shift, Control and Alt
// stand for their left-hand keys, and the keypad entries carry the digit keysyms, as with Num Lock
// on. Letters, digits and F13 to F24 are left out because ScriptedKey handles them before it
// searches here.
constexpr std::array UsKeys{
    TUsKey{VK_BACK, XKB_KEY_BackSpace, KEY_BACKSPACE},
    TUsKey{VK_TAB, XKB_KEY_Tab, KEY_TAB},
    TUsKey{VK_RETURN, XKB_KEY_Return, KEY_ENTER},
    TUsKey{VK_SHIFT, XKB_KEY_Shift_L, KEY_LEFTSHIFT},
    TUsKey{VK_CONTROL, XKB_KEY_Control_L, KEY_LEFTCTRL},
    TUsKey{VK_MENU, XKB_KEY_Alt_L, KEY_LEFTALT},
    TUsKey{VK_PAUSE, XKB_KEY_Pause, KEY_PAUSE},
    TUsKey{VK_CAPITAL, XKB_KEY_Caps_Lock, KEY_CAPSLOCK},
    TUsKey{VK_ESCAPE, XKB_KEY_Escape, KEY_ESC},
    TUsKey{VK_SPACE, XKB_KEY_space, KEY_SPACE},
    TUsKey{VK_PRIOR, XKB_KEY_Prior, KEY_PAGEUP},
    TUsKey{VK_NEXT, XKB_KEY_Next, KEY_PAGEDOWN},
    TUsKey{VK_END, XKB_KEY_End, KEY_END},
    TUsKey{VK_HOME, XKB_KEY_Home, KEY_HOME},
    TUsKey{VK_LEFT, XKB_KEY_Left, KEY_LEFT},
    TUsKey{VK_UP, XKB_KEY_Up, KEY_UP},
    TUsKey{VK_RIGHT, XKB_KEY_Right, KEY_RIGHT},
    TUsKey{VK_DOWN, XKB_KEY_Down, KEY_DOWN},
    TUsKey{VK_SNAPSHOT, XKB_KEY_Print, KEY_SYSRQ},
    TUsKey{VK_INSERT, XKB_KEY_Insert, KEY_INSERT},
    TUsKey{VK_DELETE, XKB_KEY_Delete, KEY_DELETE},
    TUsKey{VK_LWIN, XKB_KEY_Super_L, KEY_LEFTMETA},
    TUsKey{VK_RWIN, XKB_KEY_Super_R, KEY_RIGHTMETA},
    TUsKey{VK_APPS, XKB_KEY_Menu, KEY_COMPOSE},
    TUsKey{VK_NUMPAD0, XKB_KEY_KP_0, KEY_KP0},
    TUsKey{VK_NUMPAD0 + 1, XKB_KEY_KP_1, KEY_KP1},
    TUsKey{VK_NUMPAD0 + 2, XKB_KEY_KP_2, KEY_KP2},
    TUsKey{VK_NUMPAD0 + 3, XKB_KEY_KP_3, KEY_KP3},
    TUsKey{VK_NUMPAD0 + 4, XKB_KEY_KP_4, KEY_KP4},
    TUsKey{VK_NUMPAD0 + 5, XKB_KEY_KP_5, KEY_KP5},
    TUsKey{VK_NUMPAD0 + 6, XKB_KEY_KP_6, KEY_KP6},
    TUsKey{VK_NUMPAD0 + 7, XKB_KEY_KP_7, KEY_KP7},
    TUsKey{VK_NUMPAD0 + 8, XKB_KEY_KP_8, KEY_KP8},
    TUsKey{VK_NUMPAD0 + 9, XKB_KEY_KP_9, KEY_KP9},
    TUsKey{VK_MULTIPLY, XKB_KEY_KP_Multiply, KEY_KPASTERISK},
    TUsKey{VK_ADD, XKB_KEY_KP_Add, KEY_KPPLUS},
    TUsKey{VK_SUBTRACT, XKB_KEY_KP_Subtract, KEY_KPMINUS},
    TUsKey{VK_DECIMAL, XKB_KEY_KP_Decimal, KEY_KPDOT},
    TUsKey{VK_DIVIDE, XKB_KEY_KP_Divide, KEY_KPSLASH},
    TUsKey{VK_F1, XKB_KEY_F1, KEY_F1},
    TUsKey{VK_F1 + 1, XKB_KEY_F2, KEY_F2},
    TUsKey{VK_F1 + 2, XKB_KEY_F3, KEY_F3},
    TUsKey{VK_F1 + 3, XKB_KEY_F4, KEY_F4},
    TUsKey{VK_F1 + 4, XKB_KEY_F5, KEY_F5},
    TUsKey{VK_F1 + 5, XKB_KEY_F6, KEY_F6},
    TUsKey{VK_F1 + 6, XKB_KEY_F7, KEY_F7},
    TUsKey{VK_F1 + 7, XKB_KEY_F8, KEY_F8},
    TUsKey{VK_F1 + 8, XKB_KEY_F9, KEY_F9},
    TUsKey{VK_F10, XKB_KEY_F10, KEY_F10},
    TUsKey{VK_F1 + 10, XKB_KEY_F11, KEY_F11},
    TUsKey{VK_F1 + 11, XKB_KEY_F12, KEY_F12},
    TUsKey{VK_NUMLOCK, XKB_KEY_Num_Lock, KEY_NUMLOCK},
    TUsKey{VK_SCROLL, XKB_KEY_Scroll_Lock, KEY_SCROLLLOCK},
    TUsKey{VK_OEM_1, XKB_KEY_semicolon, KEY_SEMICOLON},
    TUsKey{VK_OEM_PLUS, XKB_KEY_equal, KEY_EQUAL},
    TUsKey{VK_OEM_COMMA, XKB_KEY_comma, KEY_COMMA},
    TUsKey{VK_OEM_MINUS, XKB_KEY_minus, KEY_MINUS},
    TUsKey{VK_OEM_PERIOD, XKB_KEY_period, KEY_DOT},
    TUsKey{VK_OEM_2, XKB_KEY_slash, KEY_SLASH},
    TUsKey{VK_OEM_3, XKB_KEY_grave, KEY_GRAVE},
    TUsKey{VK_OEM_4, XKB_KEY_bracketleft, KEY_LEFTBRACE},
    TUsKey{VK_OEM_5, XKB_KEY_backslash, KEY_BACKSLASH},
    TUsKey{VK_OEM_6, XKB_KEY_bracketright, KEY_RIGHTBRACE},
    TUsKey{VK_OEM_7, XKB_KEY_apostrophe, KEY_APOSTROPHE},
    TUsKey{VK_OEM_102, XKB_KEY_less, KEY_102ND},
};

// Positions of the letters, row by row from the left, and of the digits 1..9, 0.
constexpr const char* LetterRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
// Evdev numbers follow the physical rows, not the alphabet, so one start per row is enough. The
// entries must stay in step with LetterRows.
constexpr uint32_t LetterRowStarts[] = {KEY_Q, KEY_A, KEY_Z};

// Adds the letter's index in its row to the row's start: D is at index 2 of the second row, so
// KEY_A (30) + 2 gives KEY_D (32). It knows capitals only, and returns 0 for anything else.
uint32_t LetterPosition(char letter) {
    for (size_t row = 0; row < 3; ++row)
        for (size_t i = 0; LetterRows[row][i]; ++i)
            if (LetterRows[row][i] == letter) return LetterRowStarts[row] + uint32_t(i);
    return 0;
}

}  // namespace

TKeyInput ScriptedKey(uint32_t virtualKey, bool alt) {
    TKeyInput key;
    // Alt is carried as a modifier state only; it does not change which key is chosen.
    key.Alt = alt;
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        // Letter virtual keys equal the capital's ASCII code, while the keysym is that of the
        // unshifted key: 'C' is 2 past 'A' and gives XKB_KEY_c.
        key.Keysym = XKB_KEY_a + (virtualKey - 'A');
        key.EvdevCode = LetterPosition(char(virtualKey));
    } else if (virtualKey >= '0' && virtualKey <= '9') {
        key.Keysym = XKB_KEY_0 + (virtualKey - '0');
        // The digit row ends with 0, so KEY_0 (11) comes after KEY_9 (10) and needs its own case.
        // '5' gives KEY_1 (2) + 4 = 6, which is KEY_5.
        key.EvdevCode = virtualKey == '0' ? KEY_0 : KEY_1 + (virtualKey - '1');
    } else if (virtualKey >= VK_F1 + 12 && virtualKey <= VK_F1 + 23) {
        // Both sequences are contiguous from F13 on, so VK_F1 + 14 is 2 past F13 and gives F15 in
        // each. The evdev codes of F1 to F12 are not contiguous with these, which is why those
        // keys are in the table.
        key.Keysym = XKB_KEY_F13 + (virtualKey - VK_F1 - 12);
        key.EvdevCode = KEY_F13 + (virtualKey - VK_F1 - 12);
    } else {
        for (const TUsKey& us : UsKeys) {
            if (us.VirtualKey == virtualKey) {
                key.Keysym = us.Keysym;
                key.EvdevCode = us.EvdevCode;
                break;
            }
        }
    }
    return key;
}
