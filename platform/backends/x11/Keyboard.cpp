#include "platform/backends/x11/Keyboard.h"

// XCB's XKB header names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/backends/x11/Connection.h"

namespace {

constexpr uint16_t ShiftMask = 1 << 0;
constexpr uint16_t ControlMask = 1 << 2;
constexpr uint16_t Mod1Mask = 1 << 3;  // Alt, in every layout the X server ships

}  // namespace

TX11Keyboard::~TX11Keyboard() {
    Drop();
    if (Context) xkb_context_unref(Context);
}

void TX11Keyboard::Drop() {
    if (State) xkb_state_unref(State);
    if (Keymap) xkb_keymap_unref(Keymap);
    State = nullptr;
    Keymap = nullptr;
}

void TX11Keyboard::Start() {
    if (Started) return;
    Started = true;
    uint16_t major = 0, minor = 0;
    uint8_t base = 0, errorBase = 0;
    if (!xkb_x11_setup_xkb_extension(
            X.Get(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &base, &errorBase)) {
        X.CheckAlive();
        return;
    }
    Device = xkb_x11_get_core_keyboard_device_id(X.Get());
    Context = xkb_context_new(
        xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    if (Device < 0 || !Context) return;
    Xkb = true;
    FirstEvent = base;
    const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
    const uint16_t parts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                           XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                           XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                           XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    xcb_xkb_select_events(X.Get(), xcb_xkb_device_spec_t(Device), events, 0, events, parts, parts,
                          nullptr);
    // A held key repeats as presses alone, so a repeat is told from a new press.
    const uint32_t repeat = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_discard_reply(
        X.Get(), xcb_xkb_per_client_flags(X.Get(), XCB_XKB_ID_USE_CORE_KBD, repeat, repeat, 0, 0, 0)
                     .sequence);
    ReadKeymap();
}

void TX11Keyboard::ReadKeymap() {
    Drop();
    Keymap = xkb_x11_keymap_new_from_device(Context, X.Get(), Device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (Keymap) State = xkb_x11_state_new_from_device(Keymap, X.Get(), Device);
    X.CheckAlive();
}

bool TX11Keyboard::Handle(const xcb_generic_event_t& event) {
    if (!Xkb || (event.response_type & 0x7F) != FirstEvent) return false;
    // Every XKB event carries its kind in the byte after the type.
    const uint8_t kind = reinterpret_cast<const uint8_t*>(&event)[1];
    if (kind == XCB_XKB_NEW_KEYBOARD_NOTIFY || kind == XCB_XKB_MAP_NOTIFY) ReadKeymap();
    return true;
}

uint32_t TX11Keyboard::Keysym(uint8_t keycode, uint16_t state) {
    if (!Started) Start();
    if (!State) return 0;
    // The core state's low byte holds the eight real modifiers, in the order XKB numbers
    // them, and bits 13 and 14 the group.
    xkb_state_update_mask(State, state & 0xFF, 0, 0, 0, 0, (state >> 13) & 3);
    return xkb_state_key_get_one_sym(State, keycode);
}

TKeyInput TX11Keyboard::Input(const xcb_key_press_event_t& event, bool pressed) {
    TKeyInput key;
    key.Keysym = Keysym(event.detail, event.state);
    key.EvdevCode = event.detail >= 8 ? uint32_t(event.detail - 8) : 0;
    key.Pressed = pressed;
    key.Repeat = pressed && Down.test(event.detail);
    key.Shift = event.state & ShiftMask;
    key.Ctrl = event.state & ControlMask;
    key.Alt = event.state & Mod1Mask;
    Down.set(event.detail, pressed);
    return key;
}
