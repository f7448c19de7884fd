/*
 * Turns SDL keyboard events and the platform's cursor shapes into the form the other side expects.
 * A key goes through VirtualKeyOf, which tries the layout's symbol first and the key's position
 * afterwards; KeyEventOf adds the flags and chooses between ordinary and system presses. Cursor
 * shapes go the other way, from one byte per pixel to two packed bit planes, which ShowsNothing
 * can then test. Nothing here keeps state between calls, so the result depends on the argument
 * alone.
 */
#include "platform/backends/sdl/SdlInput.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

// Keys found by position (SDL scancode), with whether the original platform marks them as
// keys of the enhanced keyboard.
struct TPositionKey {
    SDL_Scancode Scancode;
    uint32_t VirtualKey;
    bool Extended;
};

// The size must equal the number of rows. A spare element would be filled with zeros, and as
// scancode 0 is SDL_SCANCODE_UNKNOWN, unknown keys would match it and get virtual key 0 instead of
// VK_OEM_UNASSIGNED_KEY. Letters, digits and function keys are absent because VirtualKeyOf
// computes them.
constexpr std::array<TPositionKey, 50> PositionKeys{{
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, false},
    {SDL_SCANCODE_RETURN, VK_RETURN, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, true},
    {SDL_SCANCODE_SPACE, VK_SPACE, false},
    {SDL_SCANCODE_TAB, VK_TAB, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, false},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, false},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, false},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, false},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, true},
    {SDL_SCANCODE_LALT, VK_MENU, false},
    {SDL_SCANCODE_RALT, VK_MENU, true},
    {SDL_SCANCODE_LGUI, VK_LWIN, true},
    {SDL_SCANCODE_RGUI, VK_RWIN, true},
    {SDL_SCANCODE_APPLICATION, VK_APPS, true},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, false},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, true},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, false},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, true},
    {SDL_SCANCODE_INSERT, VK_INSERT, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, true},
    {SDL_SCANCODE_HOME, VK_HOME, true},
    {SDL_SCANCODE_END, VK_END, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, true},
    {SDL_SCANCODE_UP, VK_UP, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, true},
    {SDL_SCANCODE_DOWN, VK_DOWN, true},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, false},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, false},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, false},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, true},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, false},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, false},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, false},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, false},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, false},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, false},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, false},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5, false},
    {SDL_SCANCODE_MENU, VK_APPS, true},
    {SDL_SCANCODE_KP_EQUALS, VK_OEM_PLUS, false},
}};

// Null for a key outside the table, letters and digits included; callers must test for it.
const TPositionKey* FindPositionKey(SDL_Scancode scancode) {
    for (const auto& key : PositionKeys)
        if (key.Scancode == scancode) return &key;
    return nullptr;
}

// F1..F12 and F13..F24 are two runs of SDL scancodes; the virtual keys are one run.
std::optional<uint32_t> FunctionKey(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12) return VK_F1 + (s - SDL_SCANCODE_F1);
    // F15 is two past F13, so it gives VK_F1 + 14.
    if (s >= SDL_SCANCODE_F13 && s <= SDL_SCANCODE_F24) return VK_F1 + 12 + (s - SDL_SCANCODE_F13);
    return std::nullopt;
}

// Keypad digits: SDL lists 1..9 then 0.
std::optional<uint32_t> KeypadDigit(SDL_Scancode s) {
    // Keypad 7 is six past keypad 1 and gives VK_NUMPAD0 + 7. Zero needs its own test because its
    // scancode follows 9.
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD0 + 1 + (s - SDL_SCANCODE_KP_1);
    if (s == SDL_SCANCODE_KP_0) return VK_NUMPAD0;
    return std::nullopt;
}

}  // namespace

uint32_t VirtualKeyOf(const SDL_Keysym& key) {
    // The symbol has to be tried before the position table. On a French layout the key at the
    // semicolon's position types M; it must give 'M', not the VK_OEM_1 its position would give.
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) return uint32_t('A' + (key.sym - SDLK_a));
    if (key.sym >= SDLK_0 && key.sym <= SDLK_9) return uint32_t('0' + (key.sym - SDLK_0));
    if (auto f = FunctionKey(key.scancode)) return *f;
    if (auto d = KeypadDigit(key.scancode)) return *d;
    if (const TPositionKey* p = FindPositionKey(key.scancode)) return p->VirtualKey;
    // Letters and digits of a layout that moved them off their symbols still have their
    // positions.
    if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z)
        return uint32_t('A' + (key.scancode - SDL_SCANCODE_A));
    // This serves layouts whose top row types other symbols without Shift, as the French one does:
    // the key typing & there still gives '1'.
    if (key.scancode >= SDL_SCANCODE_1 && key.scancode <= SDL_SCANCODE_9)
        return uint32_t('1' + (key.scancode - SDL_SCANCODE_1));
    if (key.scancode == SDL_SCANCODE_0) return '0';
    return VK_OEM_UNASSIGNED_KEY;
}

TDisplayEvent KeyEventOf(const SDL_KeyboardEvent& key) {
    TDisplayEvent event;
    event.VirtualKey = VirtualKeyOf(key.keysym);
    event.Repeat = 1;
    // Looked up by position even when the virtual key came from the symbol, since the extended
    // flag belongs to the physical key. It is what tells keypad Enter from the main one, both
    // being VK_RETURN.
    const TPositionKey* p = FindPositionKey(key.keysym.scancode);
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    const bool ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    if (p && p->Extended) event.Flags |= KeyFlags::Extended;
    if (alt) event.Flags |= KeyFlags::AltDown;
    // Releases return before the system-key test, so letting go of F4 with Alt held is a plain
    // KeyUp that carries AltDown.
    if (key.type == SDL_KEYUP) {
        event.What = TDisplayEvent::Kind::KeyUp;
        event.Flags |= KeyFlags::PreviouslyDown | KeyFlags::Released;
        return event;
    }
    if (key.repeat) event.Flags |= KeyFlags::PreviouslyDown;
    // Alt+F4 is a system press, Ctrl+Alt+E is not, and F10 is one whatever modifiers are held.
    const bool system = (alt && !ctrl) || event.VirtualKey == VK_F10;
    event.What = system ? TDisplayEvent::Kind::SysKeyDown : TDisplayEvent::Kind::KeyDown;
    return event;
}

TSdlCursorBits CursorBitsOf(const TCursorShape& shape) {
    TSdlCursorBits bits;
    // An empty shape gives zero sizes and empty planes, which ShowsNothing reports as true.
    if (shape.Width <= 0 || shape.Height <= 0) return bits;
    // A width of 33 becomes 40, or 5 bytes a row; 32 stays 32.
    bits.Width = (shape.Width + 7) / 8 * 8;
    bits.Height = shape.Height;
    const size_t rowBytes = size_t(bits.Width / 8);
    // Zero in both planes means transparent, so the columns added on the right need no further
    // work.
    bits.Data.assign(rowBytes * size_t(bits.Height), 0);
    bits.Mask.assign(rowBytes * size_t(bits.Height), 0);
    for (int y = 0; y < shape.Height; ++y) {
        for (int x = 0; x < shape.Width; ++x) {
            // The source index uses the shape's own width, while the byte index below uses the
            // padded row. A pixel array shorter than Width x Height reads as transparent past its
            // end.
            const size_t i = size_t(y) * size_t(shape.Width) + size_t(x);
            const uint8_t pixel =
                i < shape.Pixels.size() ? shape.Pixels[i] : uint8_t(TCursorShape::Transparent);
            // SDL: data 1 mask 1 black, data 0 mask 1 white, 0 0 transparent, 1 0 inverted.
            const bool data = pixel == TCursorShape::Black || pixel == TCursorShape::Inverted;
            const bool mask = pixel == TCursorShape::Black || pixel == TCursorShape::White;
            const size_t byte = size_t(y) * rowBytes + size_t(x / 8);
            // For x = 10 the byte is 1 within the row and the bit is 0x80 >> 2 = 0x20.
            const uint8_t bit = uint8_t(0x80u >> (x % 8));
            if (data) bits.Data[byte] |= bit;
            if (mask) bits.Mask[byte] |= bit;
        }
    }
    return bits;
}

// Both planes have to be tested: a white pixel sets only its mask bit and an inverted one only its
// data bit.
bool ShowsNothing(const TSdlCursorBits& bits) {
    auto zero = [](uint8_t b) { return b == 0; };
    return std::all_of(bits.Data.begin(), bits.Data.end(), zero) &&
           std::all_of(bits.Mask.begin(), bits.Mask.end(), zero);
}
