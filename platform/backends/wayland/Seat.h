#pragma once

#include <xkbcommon/xkbcommon.h>

#include <cstdint>

#include "platform/backends/shared/KeyMap.h"
#include "platform/backends/wayland/Handles.h"

class TCursorImage;
class TWaylandConnection;

// What the display does with input. Surfaces are the display's own wl_surfaces.
class TInputSink {
public:
    virtual ~TInputSink() = default;
    virtual void KeyboardEntered(wl_surface* surface) = 0;
    virtual void KeyboardLeft(wl_surface* surface) = 0;
    // A press or release, already read through the keymap. Keys held when the keyboard
    // entered come as presses with Repeat set, so they are known to be down but end nothing.
    virtual void Key(const TKeyInput& key) = 0;
    // The pointer image to show over surface: null hides the pointer.
    virtual const TCursorImage* CursorFor(wl_surface* surface) = 0;
    // Pointer motion and buttons over surface, in its coordinates (whole pixels).
    virtual void PointerAt(wl_surface* surface, int x, int y) = 0;
    virtual void PointerButton(wl_surface* surface, int x, int y, bool pressed) = 0;
};

// One seat: its keyboard, read through xkbcommon with the keymap the compositor sends, and
// its pointer, whose image is set on every enter (the compositor forgets it on a leave).
// The compositor's key repeat is not used: a key held is one press.
class TWaylandSeat {
public:
    TWaylandSeat(TWaylandConnection& connection, wl_registry* registry, uint32_t name,
                 uint32_t version);
    ~TWaylandSeat();
    TWaylandSeat(const TWaylandSeat&) = delete;
    TWaylandSeat& operator=(const TWaylandSeat&) = delete;

    uint32_t Name() const { return GlobalName; }
    // Sets the pointer image again where the pointer is (after the display changed it).
    void RefreshCursor();
    // The surface the keyboard is on, or null.
    wl_surface* KeyboardFocus() const { return KeyFocus; }

private:
    static void Capabilities(void* data, wl_seat* seat, uint32_t caps);
    static void SeatName(void* data, wl_seat* seat, const char* name);
    static void Keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size);
    static void KeyEnter(void* data, wl_keyboard*, uint32_t serial, wl_surface* surface,
                         wl_array* keys);
    static void KeyLeave(void* data, wl_keyboard*, uint32_t serial, wl_surface* surface);
    static void KeyEvent(void* data, wl_keyboard*, uint32_t serial, uint32_t time, uint32_t key,
                         uint32_t state);
    static void Modifiers(void* data, wl_keyboard*, uint32_t serial, uint32_t depressed,
                          uint32_t latched, uint32_t locked, uint32_t group);
    static void RepeatInfo(void* data, wl_keyboard*, int32_t rate, int32_t delay);
    static void PointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface,
                             wl_fixed_t x, wl_fixed_t y);
    static void PointerLeave(void* data, wl_pointer*, uint32_t serial, wl_surface* surface);
    static void PointerMotion(void* data, wl_pointer*, uint32_t time, wl_fixed_t x, wl_fixed_t y);
    static void PointerButtonEvent(void* data, wl_pointer*, uint32_t serial, uint32_t time,
                                   uint32_t button, uint32_t state);
    static void PointerAxis(void* data, wl_pointer*, uint32_t time, uint32_t axis,
                            wl_fixed_t value);

    // The key as the platform reads it: keysym and modifiers from the keymap's state.
    TKeyInput Input(uint32_t evdevCode, bool pressed, bool repeat) const;
    void ApplyCursor();

    TWaylandConnection& Connection;
    uint32_t GlobalName;
    TWl<wl_seat> Seat;
    TWl<wl_keyboard> Keyboard;
    TWl<wl_pointer> Pointer;
    TWl<xkb_context> Context;
    TWl<xkb_keymap> Keymap_;
    TWl<xkb_state> State;
    wl_surface* KeyFocus = nullptr;
    wl_surface* PointerFocus = nullptr;
    uint32_t EnterSerial = 0;
    int PointerX = 0, PointerY = 0;
};
