#include "platform/backends/shared/KeyMap.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "platform/windows/Keys.h"

namespace {

// A key found by its keysym, with whether the original platform marks it as a key of the
// enhanced keyboard (the grey block, the right-hand modifiers, keypad Enter and Divide).
struct TNamedKey {
    uint32_t Keysym;
    uint32_t VirtualKey;
    bool Extended;
};

constexpr std::array NamedKeys{
    TNamedKey{XKB_KEY_Escape, VK_ESCAPE, false},
    TNamedKey{XKB_KEY_Return, VK_RETURN, false},
    TNamedKey{XKB_KEY_space, VK_SPACE, false},
    TNamedKey{XKB_KEY_Tab, VK_TAB, false},
    TNamedKey{XKB_KEY_ISO_Left_Tab, VK_TAB, false},  // Shift+Tab
    TNamedKey{XKB_KEY_BackSpace, VK_BACK, false},
    TNamedKey{XKB_KEY_Shift_L, VK_SHIFT, false},
    TNamedKey{XKB_KEY_Shift_R, VK_SHIFT, false},
    TNamedKey{XKB_KEY_Control_L, VK_CONTROL, false},
    TNamedKey{XKB_KEY_Control_R, VK_CONTROL, true},
    TNamedKey{XKB_KEY_Alt_L, VK_MENU, false},
    TNamedKey{XKB_KEY_Alt_R, VK_MENU, true},
    TNamedKey{XKB_KEY_Meta_L, VK_MENU, false},
    TNamedKey{XKB_KEY_Meta_R, VK_MENU, true},
    // AltGr: the right Alt key of layouts that use it for a third level. It arrives as
    // Ctrl+Alt does on the original platform, an ordinary key.
    TNamedKey{XKB_KEY_ISO_Level3_Shift, VK_MENU, true},
    TNamedKey{XKB_KEY_Super_L, VK_LWIN, true},
    TNamedKey{XKB_KEY_Super_R, VK_RWIN, true},
    TNamedKey{XKB_KEY_Menu, VK_APPS, true},
    TNamedKey{XKB_KEY_Caps_Lock, VK_CAPITAL, false},
    TNamedKey{XKB_KEY_Num_Lock, VK_NUMLOCK, true},
    TNamedKey{XKB_KEY_Scroll_Lock, VK_SCROLL, false},
    TNamedKey{XKB_KEY_Pause, VK_PAUSE, false},
    TNamedKey{XKB_KEY_Break, VK_PAUSE, false},  // Ctrl+Pause
    TNamedKey{XKB_KEY_Print, VK_SNAPSHOT, true},
    TNamedKey{XKB_KEY_Sys_Req, VK_SNAPSHOT, true},  // Alt+Print
    TNamedKey{XKB_KEY_Insert, VK_INSERT, true},
    TNamedKey{XKB_KEY_Delete, VK_DELETE, true},
    TNamedKey{XKB_KEY_Home, VK_HOME, true},
    TNamedKey{XKB_KEY_End, VK_END, true},
    TNamedKey{XKB_KEY_Prior, VK_PRIOR, true},
    TNamedKey{XKB_KEY_Next, VK_NEXT, true},
    TNamedKey{XKB_KEY_Left, VK_LEFT, true},
    TNamedKey{XKB_KEY_Up, VK_UP, true},
    TNamedKey{XKB_KEY_Right, VK_RIGHT, true},
    TNamedKey{XKB_KEY_Down, VK_DOWN, true},
    // The keypad: its digits whether NumLock is on or off, as the same keys.
    TNamedKey{XKB_KEY_KP_0, VK_NUMPAD0, false},
    TNamedKey{XKB_KEY_KP_1, VK_NUMPAD0 + 1, false},
    TNamedKey{XKB_KEY_KP_2, VK_NUMPAD0 + 2, false},
    TNamedKey{XKB_KEY_KP_3, VK_NUMPAD0 + 3, false},
    TNamedKey{XKB_KEY_KP_4, VK_NUMPAD0 + 4, false},
    TNamedKey{XKB_KEY_KP_5, VK_NUMPAD0 + 5, false},
    TNamedKey{XKB_KEY_KP_6, VK_NUMPAD0 + 6, false},
    TNamedKey{XKB_KEY_KP_7, VK_NUMPAD0 + 7, false},
    TNamedKey{XKB_KEY_KP_8, VK_NUMPAD0 + 8, false},
    TNamedKey{XKB_KEY_KP_9, VK_NUMPAD0 + 9, false},
    TNamedKey{XKB_KEY_KP_Insert, VK_NUMPAD0, false},
    TNamedKey{XKB_KEY_KP_End, VK_NUMPAD0 + 1, false},
    TNamedKey{XKB_KEY_KP_Down, VK_NUMPAD0 + 2, false},
    TNamedKey{XKB_KEY_KP_Next, VK_NUMPAD0 + 3, false},
    TNamedKey{XKB_KEY_KP_Left, VK_NUMPAD0 + 4, false},
    TNamedKey{XKB_KEY_KP_Begin, VK_NUMPAD0 + 5, false},
    TNamedKey{XKB_KEY_KP_Right, VK_NUMPAD0 + 6, false},
    TNamedKey{XKB_KEY_KP_Home, VK_NUMPAD0 + 7, false},
    TNamedKey{XKB_KEY_KP_Up, VK_NUMPAD0 + 8, false},
    TNamedKey{XKB_KEY_KP_Prior, VK_NUMPAD0 + 9, false},
    TNamedKey{XKB_KEY_KP_Multiply, VK_MULTIPLY, false},
    TNamedKey{XKB_KEY_KP_Add, VK_ADD, false},
    TNamedKey{XKB_KEY_KP_Subtract, VK_SUBTRACT, false},
    TNamedKey{XKB_KEY_KP_Decimal, VK_DECIMAL, false},
    TNamedKey{XKB_KEY_KP_Delete, VK_DECIMAL, false},
    TNamedKey{XKB_KEY_KP_Separator, VK_DECIMAL, false},
    TNamedKey{XKB_KEY_KP_Divide, VK_DIVIDE, true},
    TNamedKey{XKB_KEY_KP_Enter, VK_RETURN, true},
    TNamedKey{XKB_KEY_KP_Equal, VK_OEM_PLUS, false},
    TNamedKey{XKB_KEY_KP_Space, VK_SPACE, false},
    TNamedKey{XKB_KEY_KP_Tab, VK_TAB, false},
    // Punctuation by the symbols of the US layout, either level.
    TNamedKey{XKB_KEY_semicolon, VK_OEM_1, false},
    TNamedKey{XKB_KEY_colon, VK_OEM_1, false},
    TNamedKey{XKB_KEY_equal, VK_OEM_PLUS, false},
    TNamedKey{XKB_KEY_plus, VK_OEM_PLUS, false},
    TNamedKey{XKB_KEY_comma, VK_OEM_COMMA, false},
    TNamedKey{XKB_KEY_less, VK_OEM_COMMA, false},
    TNamedKey{XKB_KEY_minus, VK_OEM_MINUS, false},
    TNamedKey{XKB_KEY_underscore, VK_OEM_MINUS, false},
    TNamedKey{XKB_KEY_period, VK_OEM_PERIOD, false},
    TNamedKey{XKB_KEY_greater, VK_OEM_PERIOD, false},
    TNamedKey{XKB_KEY_slash, VK_OEM_2, false},
    TNamedKey{XKB_KEY_question, VK_OEM_2, false},
    TNamedKey{XKB_KEY_grave, VK_OEM_3, false},
    TNamedKey{XKB_KEY_asciitilde, VK_OEM_3, false},
    TNamedKey{XKB_KEY_bracketleft, VK_OEM_4, false},
    TNamedKey{XKB_KEY_braceleft, VK_OEM_4, false},
    TNamedKey{XKB_KEY_backslash, VK_OEM_5, false},
    TNamedKey{XKB_KEY_bar, VK_OEM_5, false},
    TNamedKey{XKB_KEY_bracketright, VK_OEM_6, false},
    TNamedKey{XKB_KEY_braceright, VK_OEM_6, false},
    TNamedKey{XKB_KEY_apostrophe, VK_OEM_7, false},
    TNamedKey{XKB_KEY_quotedbl, VK_OEM_7, false},
};

// Keys found by position when their keysym named nothing above: the function keys (a
// keymap may give them no keysym), the punctuation of layouts that put other symbols
// there, and the extra key of ISO keyboards.
struct TPositionKey {
    uint32_t EvdevCode;
    uint32_t VirtualKey;
};

constexpr std::array PositionKeys{
    TPositionKey{KEY_SEMICOLON, VK_OEM_1},
    TPositionKey{KEY_EQUAL, VK_OEM_PLUS},
    TPositionKey{KEY_COMMA, VK_OEM_COMMA},
    TPositionKey{KEY_MINUS, VK_OEM_MINUS},
    TPositionKey{KEY_DOT, VK_OEM_PERIOD},
    TPositionKey{KEY_SLASH, VK_OEM_2},
    TPositionKey{KEY_GRAVE, VK_OEM_3},
    TPositionKey{KEY_LEFTBRACE, VK_OEM_4},
    TPositionKey{KEY_BACKSLASH, VK_OEM_5},
    TPositionKey{KEY_RIGHTBRACE, VK_OEM_6},
    TPositionKey{KEY_APOSTROPHE, VK_OEM_7},
    TPositionKey{KEY_102ND, VK_OEM_102},
    TPositionKey{KEY_F1, VK_F1},
    TPositionKey{KEY_F2, VK_F1 + 1},
    TPositionKey{KEY_F3, VK_F1 + 2},
    TPositionKey{KEY_F4, VK_F1 + 3},
    TPositionKey{KEY_F5, VK_F1 + 4},
    TPositionKey{KEY_F6, VK_F1 + 5},
    TPositionKey{KEY_F7, VK_F1 + 6},
    TPositionKey{KEY_F8, VK_F1 + 7},
    TPositionKey{KEY_F9, VK_F1 + 8},
    TPositionKey{KEY_F10, VK_F10},
    TPositionKey{KEY_F11, VK_F1 + 10},
    TPositionKey{KEY_F12, VK_F1 + 11},
};

// The letters of the keyboard's rows, from the left, and the evdev code of each row's first.
struct TLetterRow {
    uint32_t FirstCode;
    const char* Letters;
};
constexpr std::array LetterRows{
    TLetterRow{KEY_Q, "QWERTYUIOP"},
    TLetterRow{KEY_A, "ASDFGHJKL"},
    TLetterRow{KEY_Z, "ZXCVBNM"},
};

const TNamedKey* FindNamedKey(uint32_t keysym) {
    if (keysym == XKB_KEY_NoSymbol) return nullptr;
    for (const TNamedKey& key : NamedKeys)
        if (key.Keysym == keysym) return &key;
    return nullptr;
}

// Letters and digits by the symbol the layout gives the key.
std::optional<uint32_t> LetterOrDigitBySymbol(uint32_t keysym) {
    if (keysym >= XKB_KEY_a && keysym <= XKB_KEY_z) return 'A' + (keysym - XKB_KEY_a);
    if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z) return 'A' + (keysym - XKB_KEY_A);
    if (keysym >= XKB_KEY_0 && keysym <= XKB_KEY_9) return '0' + (keysym - XKB_KEY_0);
    return std::nullopt;
}

// F1..F24, and the console switches F1..F12 turn into under Ctrl+Alt in most keymaps.
std::optional<uint32_t> FunctionKeyBySymbol(uint32_t keysym) {
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F24) return VK_F1 + (keysym - XKB_KEY_F1);
    if (keysym >= XKB_KEY_XF86Switch_VT_1 && keysym <= XKB_KEY_XF86Switch_VT_12)
        return VK_F1 + (keysym - XKB_KEY_XF86Switch_VT_1);
    return std::nullopt;
}

std::optional<uint32_t> KeyByPosition(uint32_t code) {
    if (code == 0) return std::nullopt;
    for (const TPositionKey& key : PositionKeys)
        if (key.EvdevCode == code) return key.VirtualKey;
    if (code >= KEY_F13 && code <= KEY_F24) return VK_F1 + 12 + (code - KEY_F13);
    if (code >= KEY_1 && code <= KEY_9) return '1' + (code - KEY_1);
    if (code == KEY_0) return '0';
    for (const TLetterRow& row : LetterRows) {
        const std::string_view letters(row.Letters);
        if (code >= row.FirstCode && code < row.FirstCode + letters.size())
            return uint32_t(letters[code - row.FirstCode]);
    }
    return std::nullopt;
}

// True iff the key is an Alt key itself, which holds Alt from its own press on.
bool IsAltKey(uint32_t keysym) {
    return keysym == XKB_KEY_Alt_L || keysym == XKB_KEY_Alt_R || keysym == XKB_KEY_Meta_L ||
           keysym == XKB_KEY_Meta_R;
}

// A key identity for THeldKeys: the position, or for a key that has none its keysym (in a
// range no evdev code reaches).
uint32_t HeldIdentity(const TKeyInput& key) {
    if (key.EvdevCode != 0) return key.EvdevCode;
    if (key.Keysym != XKB_KEY_NoSymbol) return 0x80000000u | key.Keysym;
    return 0;
}

}  // namespace

uint32_t VirtualKeyOf(const TKeyInput& key) {
    if (auto letter = LetterOrDigitBySymbol(key.Keysym)) return *letter;
    if (auto function = FunctionKeyBySymbol(key.Keysym)) return *function;
    // The extra key of ISO keyboards carries < and > on many layouts; by its position it
    // is a key of its own, not the comma key.
    if (key.EvdevCode == KEY_102ND) return VK_OEM_102;
    if (const TNamedKey* named = FindNamedKey(key.Keysym)) return named->VirtualKey;
    // Letters and digits of a layout that moved them off their symbols (Cyrillic, Greek, the
    // digit row of French), and symbols of other layouts, still have their positions.
    if (auto positioned = KeyByPosition(key.EvdevCode)) return *positioned;
    return VK_OEM_UNASSIGNED_KEY;
}

TDisplayEvent KeyEventOf(const TKeyInput& key) {
    TDisplayEvent event;
    event.VirtualKey = VirtualKeyOf(key);
    event.Repeat = 1;
    const TNamedKey* named = FindNamedKey(key.Keysym);
    if (named && named->Extended && named->VirtualKey == event.VirtualKey)
        event.Flags |= KeyFlags::Extended;
    const bool alt = key.Alt || (key.Pressed && IsAltKey(key.Keysym));
    if (alt) event.Flags |= KeyFlags::AltDown;
    if (!key.Pressed) {
        event.What = TDisplayEvent::Kind::KeyUp;
        event.Flags |= KeyFlags::PreviouslyDown | KeyFlags::Released;
        return event;
    }
    if (key.Repeat) event.Flags |= KeyFlags::PreviouslyDown;
    const bool system = (alt && !key.Ctrl) || event.VirtualKey == VK_F10;
    event.What = system ? TDisplayEvent::Kind::SysKeyDown : TDisplayEvent::Kind::KeyDown;
    return event;
}

void THeldKeys::Note(const TKeyInput& key) {
    const uint32_t id = HeldIdentity(key);
    if (id == 0) return;
    const auto at = std::find(Down.begin(), Down.end(), id);
    if (key.Pressed && at == Down.end()) Down.push_back(id);
    if (!key.Pressed && at != Down.end()) Down.erase(at);
}
