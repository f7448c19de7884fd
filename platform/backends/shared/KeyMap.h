#pragma once

#include <cstdint>
#include <vector>

#include "platform/backends/Display.h"

// One key as a windowing system reports it, before the platform's meaning is given to it.
// Both real displays read keys through xkbcommon, whose keysyms are X keysyms; the headless
// display's scripts are written in the same terms, so every display follows one rule.
struct TKeyInput {
    uint32_t Keysym = 0;     // the keysym of the key in the active layout and level (0: none)
    uint32_t EvdevCode = 0;  // the key's position: Linux input code (an X keycode less 8)
    bool Pressed = true;     // press, or release
    bool Repeat = false;     // an automatic repeat of a key still held
    bool Shift = false;      // modifiers in effect for this key
    bool Ctrl = false;
    bool Alt = false;
};

// The platform's virtual-key code of a key: letters and digits by the symbol the layout gives
// them (as the original platform's layouts do), other keys by their keysym, then letters and
// digits of layouts that moved them off their symbols by their position. Keys with no
// virtual key of their own (XF86 keys and the like) read as VK_OEM_UNASSIGNED_KEY.
uint32_t VirtualKeyOf(const TKeyInput& key);

// A key in the platform's terms. A press with Alt held (and Ctrl not held, so that Ctrl+Alt
// is taken as AltGr), and F10 whatever is held, are system keys (WM_SYSKEYDOWN), which do not
// end the program; every other press is KeyDown, a repeat with the previous-state flag.
// An Alt key (Alt_L, Alt_R, Meta_L, Meta_R) holds Alt from its own press on; AltGr
// (ISO_Level3_Shift) is an ordinary key. A key with no keysym and no known position is still
// a key: KeyDown with VK_OEM_UNASSIGNED_KEY. A release is KeyUp. Flags: Extended for the keys
// of the enhanced keyboard, AltDown while Alt is held, PreviouslyDown for repeats and
// releases, Released for releases.
TDisplayEvent KeyEventOf(const TKeyInput& key);

// Which keys are down, by position (by keysym for a key that has none), so that a display that ends
// on a press can keep the keyboard until the whole chord is up and hand nothing of it to another
// client.
class THeldKeys {
public:
    void Note(const TKeyInput& key);
    // Forgets every key (the keyboard left the program's windows).
    void Clear() { Down.clear(); }
    bool AllUp() const { return Down.empty(); }

    // How long a display waits at most for the keys to come up before it lets go, ms.
    static constexpr int64_t HandOverLimitMs = 2000;

private:
    std::vector<uint32_t> Down;  // evdev codes
};
