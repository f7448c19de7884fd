/*
 * Turns a seat's keyboard and pointer events into calls on the connection's input sink.
 * Capabilities creates and drops the two devices as the compositor announces them. The keymap and
 * modifier events keep an xkbcommon state, from which Input gives each key its symbol and
 * modifiers. Enter and leave events track which surface has each focus, and the pointer's focus
 * and last position go with every click. The sink is asked for anew at each event, since there may
 * be none.
 */
#include "platform/backends/wayland/Seat.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/backends/wayland/Connection.h"
#include "platform/backends/wayland/Cursor.h"

namespace {

// Capabilities and name (version 2); release requests are not needed, the proxies go with
// the connection.
constexpr uint32_t SeatVersion = 2;

bool ModActive(xkb_state* state, const char* name) {
    // The call returns -1 for a modifier the keymap does not have, which must count as not active.
    return state && xkb_state_mod_name_is_active(state, name, XKB_STATE_MODS_EFFECTIVE) > 0;
}

}  // namespace

TWaylandSeat::TWaylandSeat(TWaylandConnection& connection, wl_registry* registry, uint32_t name,
                           uint32_t version)
    : Connection(connection), GlobalName(name), Context(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    // The lower version wins: a seat announced at 7 is bound at 2, one announced at 1 stays at 1.
    Seat.reset(static_cast<wl_seat*>(
        wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, SeatVersion))));
    static const wl_seat_listener events{&Capabilities, &SeatName};
    wl_seat_add_listener(Seat.get(), &events, this);
}

TWaylandSeat::~TWaylandSeat() = default;

// Version 2 sends the name, and libwayland aborts on an event without a handler, so this one stays
// though it does nothing.
void TWaylandSeat::SeatName(void*, wl_seat*, const char*) {}

// Sent again whenever a device comes or goes, with the full set each time. Comparing it with the
// proxies held makes a repeated announcement harmless: a device already held is not created twice.
void TWaylandSeat::Capabilities(void* data, wl_seat* seat, uint32_t caps) {
    auto* self = static_cast<TWaylandSeat*>(data);
    const bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    const bool pointer = caps & WL_SEAT_CAPABILITY_POINTER;
    if (keyboard && !self->Keyboard) {
        self->Keyboard.reset(wl_seat_get_keyboard(seat));
        static const wl_keyboard_listener events{&Keymap,   &KeyEnter,  &KeyLeave,
                                                 &KeyEvent, &Modifiers, &RepeatInfo};
        wl_keyboard_add_listener(self->Keyboard.get(), &events, self);
    } else if (!keyboard && self->Keyboard) {
        // Once the proxy is gone no leave event can arrive, so the sink is told here that the
        // focus is lost.
        if (self->KeyFocus && self->Connection.InputSink())
            self->Connection.InputSink()->KeyboardLeft(self->KeyFocus);
        self->KeyFocus = nullptr;
        self->Keyboard.reset();
    }
    if (pointer && !self->Pointer) {
        self->Pointer.reset(wl_seat_get_pointer(seat));
        // The seat is bound at a version that sends none of the later pointer events; the
        // listener names only those it handles, so it compiles whatever events newer
        // libwayland adds.
        static const wl_pointer_listener events = [] {
            wl_pointer_listener l{};
            l.enter = &PointerEnter;
            l.leave = &PointerLeave;
            l.motion = &PointerMotion;
            l.button = &PointerButtonEvent;
            l.axis = &PointerAxis;
            return l;
        }();
        wl_pointer_add_listener(self->Pointer.get(), &events, self);
    } else if (!pointer && self->Pointer) {
        // Cleared with the device, so that ApplyCursor does not act for a surface the pointer has
        // left.
        self->PointerFocus = nullptr;
        self->Pointer.reset();
    }
}

// Replaces the keymap and its state. The descriptor belongs to this client, so each path closes
// it. When a keymap is refused, the previous one stays in use.
void TWaylandSeat::Keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    auto* self = static_cast<TWaylandSeat*>(data);
    // A size of 0 would also make the size - 1 below wrap around to a huge length.
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || !self->Context || size == 0) {
        close(fd);
        return;
    }
    // A map longer than its file would fault when read past the file's end: such a keymap is
    // left out, as one that does not parse.
    struct stat file;
    if (fstat(fd, &file) != 0 || file.st_size < off_t(size)) {
        close(fd);
        return;
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping stays valid without its descriptor.
    close(fd);
    if (text == MAP_FAILED) return;
    // The map ends in a NUL, which the string's length leaves out.
    xkb_keymap* keymap =
        xkb_keymap_new_from_buffer(self->Context.get(), static_cast<const char*>(text), size - 1,
                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // The parser has built its own keymap by now, so the text can go whether or not parsing
    // worked.
    munmap(text, size);
    if (!keymap) return;
    xkb_state* state = xkb_state_new(keymap);
    if (!state) {
        // The keymap is not in a holder yet, so its reference has to be dropped by hand.
        xkb_keymap_unref(keymap);
        return;
    }
    // The state holds its own reference to its keymap, so neither reset leaves a dangling one. A
    // new state has no modifiers set until the next modifiers event.
    self->State.reset(state);
    self->Keymap_.reset(keymap);
}

// Builds the sink's key record from a raw code. Without a keymap the code, pressed and repeat
// fields are still filled, and the symbol and modifiers keep their defaults.
TKeyInput TWaylandSeat::Input(uint32_t evdevCode, bool pressed, bool repeat) const {
    TKeyInput key;
    key.EvdevCode = evdevCode;
    key.Pressed = pressed;
    key.Repeat = repeat;
    if (State) {
        // XKB keycodes lie 8 above the kernel's: KEY_A is 30 there and 38 here.
        key.Keysym = xkb_state_key_get_one_sym(State.get(), evdevCode + 8);
        key.Shift = ModActive(State.get(), XKB_MOD_NAME_SHIFT);
        key.Ctrl = ModActive(State.get(), XKB_MOD_NAME_CTRL);
        key.Alt = ModActive(State.get(), XKB_MOD_NAME_ALT);
    }
    return key;
}

void TWaylandSeat::KeyEnter(void* data, wl_keyboard*, uint32_t, wl_surface* surface,
                            wl_array* keys) {
    auto* self = static_cast<TWaylandSeat*>(data);
    // Set before the check for a sink, so that the focus is right even if a sink is installed
    // later.
    self->KeyFocus = surface;
    TInputSink* sink = self->Connection.InputSink();
    if (!sink) return;
    sink->KeyboardEntered(surface);
    // Keys already down were pressed elsewhere: they are held, but were never pressed here.
    const auto* codes = static_cast<const uint32_t*>(keys->data);
    // The array's size is in bytes: 8 bytes hold two codes. They go out as repeats, after
    // KeyboardEntered has named the surface.
    for (size_t i = 0; i < keys->size / sizeof(uint32_t); ++i)
        sink->Key(self->Input(codes[i], true, true));
}

void TWaylandSeat::KeyLeave(void* data, wl_keyboard*, uint32_t, wl_surface* surface) {
    auto* self = static_cast<TWaylandSeat*>(data);
    // The sink gets the event's surface, not the field just cleared.
    self->KeyFocus = nullptr;
    if (TInputSink* sink = self->Connection.InputSink()) sink->KeyboardLeft(surface);
}

// Passes each press and release on as it comes, never as a repeat. The modifiers are those of the
// last modifiers event.
void TWaylandSeat::KeyEvent(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key,
                            uint32_t state) {
    auto* self = static_cast<TWaylandSeat*>(data);
    if (TInputSink* sink = self->Connection.InputSink())
        sink->Key(self->Input(key, state == WL_KEYBOARD_KEY_STATE_PRESSED, false));
}

void TWaylandSeat::Modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed,
                             uint32_t latched, uint32_t locked, uint32_t group) {
    auto* self = static_cast<TWaylandSeat*>(data);
    // The compositor sends one effective layout, given here as the locked one, with the depressed
    // and latched layouts at 0. Without this call, Shift would not change the symbols Input finds.
    if (self->State)
        xkb_state_update_mask(self->State.get(), depressed, latched, locked, 0, 0, group);
}

// The event came with version 4 of the seat, above the version bound here.
void TWaylandSeat::RepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

void TWaylandSeat::PointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface,
                                wl_fixed_t x, wl_fixed_t y) {
    auto* self = static_cast<TWaylandSeat*>(data);
    self->PointerFocus = surface;
    // Each cursor request must carry the serial of the latest enter; the compositor ignores one
    // with an older serial.
    self->EnterSerial = serial;
    // Positions are in surface units with 8 fraction bits, and the fraction is cut off: 2700 / 256
    // gives 10.
    self->PointerX = wl_fixed_to_int(x);
    self->PointerY = wl_fixed_to_int(y);
    // The cursor image is undefined after an enter until the client sets one, so it is set at
    // once.
    self->ApplyCursor();
    if (TInputSink* sink = self->Connection.InputSink())
        sink->PointerAt(surface, self->PointerX, self->PointerY);
}

void TWaylandSeat::PointerLeave(void* data, wl_pointer*, uint32_t, wl_surface*) {
    static_cast<TWaylandSeat*>(data)->PointerFocus = nullptr;
}

void TWaylandSeat::PointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
    auto* self = static_cast<TWaylandSeat*>(data);
    self->PointerX = wl_fixed_to_int(x);
    self->PointerY = wl_fixed_to_int(y);
    // Without a focused surface the position has nothing to refer to, so only the fields are
    // updated.
    if (TInputSink* sink = self->Connection.InputSink(); sink && self->PointerFocus)
        sink->PointerAt(self->PointerFocus, self->PointerX, self->PointerY);
}

void TWaylandSeat::PointerButtonEvent(void* data, wl_pointer*, uint32_t, uint32_t, uint32_t button,
                                      uint32_t state) {
    auto* self = static_cast<TWaylandSeat*>(data);
    // Only the left button reaches the sink.
    if (button != BTN_LEFT) return;
    // Button events carry no position, so the one from the last enter or motion is used.
    if (TInputSink* sink = self->Connection.InputSink(); sink && self->PointerFocus)
        sink->PointerButton(self->PointerFocus, self->PointerX, self->PointerY,
                            state == WL_POINTER_BUTTON_STATE_PRESSED);
}

// Scrolling is not used, but the event arrives at every version and needs a handler.
void TWaylandSeat::PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}

// For when the sink's choice of cursor changes while the pointer stays where it is.
void TWaylandSeat::RefreshCursor() {
    ApplyCursor();
}

// Asks the sink for the focused surface's image and sets it with the stored serial. Without a
// pointer or focus it does nothing; the next enter applies the cursor then.
void TWaylandSeat::ApplyCursor() {
    if (!Pointer || !PointerFocus) return;
    TInputSink* sink = Connection.InputSink();
    const TCursorImage* image = sink ? sink->CursorFor(PointerFocus) : nullptr;
    // A null surface hides the cursor, which covers a missing sink, no image and an image not yet
    // made.
    if (image && image->Made())
        wl_pointer_set_cursor(Pointer.get(), EnterSerial, image->Surface(), image->HotX(),
                              image->HotY());
    else
        wl_pointer_set_cursor(Pointer.get(), EnterSerial, nullptr, 0, 0);
}
