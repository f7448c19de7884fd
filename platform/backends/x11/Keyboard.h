#pragma once

#include <xcb/xcb.h>

#include <bitset>
#include <cstdint>

#include "platform/backends/shared/KeyMap.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
class TX11Connection;

// The keyboard of the X server through XKB and xkbcommon: a key event's keycode and modifier
// state become the keysym of the active layout and level, as every display reads keys.
//
// The keymap is read when first needed, after the first frame is out, and again whenever the
// server says the keyboard or its mapping changed. Repeats are told by the server as presses
// without a release between (XKB's detectable auto-repeat), so a press of a key that is down
// is a repeat. Without XKB, keys have no keysym and are known by their position only.
class TX11Keyboard {
public:
    explicit TX11Keyboard(TX11Connection& x) : X(x) {}
    ~TX11Keyboard();
    TX11Keyboard(const TX11Keyboard&) = delete;
    TX11Keyboard& operator=(const TX11Keyboard&) = delete;

    // Reads the keymap and asks for the events that say it changed; once.
    void Start();
    // True iff event is one of XKB's (handled: a changed keymap is read again).
    bool Handle(const xcb_generic_event_t& event);
    // A key event as the shared key map takes it.
    TKeyInput Input(const xcb_key_press_event_t& event, bool pressed);
    // The keysym of keycode with the modifier state of an X event (0: none).
    uint32_t Keysym(uint8_t keycode, uint16_t state);

private:
    void ReadKeymap();
    void Drop();

    TX11Connection& X;
    bool Started = false;
    bool Xkb = false;
    uint8_t FirstEvent = 0;
    int32_t Device = -1;
    xkb_context* Context = nullptr;
    xkb_keymap* Keymap = nullptr;
    xkb_state* State = nullptr;
    std::bitset<256> Down;  // keycodes pressed and not yet released
};
