#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/drawing/Surface.h"

// A source of milliseconds that only moves forward: the monotonic clock in the program,
// a virtual clock in tests.
class TClock {
public:
    virtual ~TClock() = default;
    virtual int64_t NowMs() = 0;
};

// One input from the windowing system, already in the platform's terms.
struct TDisplayEvent {
    enum class Kind {
        KeyDown,     // a key press: WM_KEYDOWN
        SysKeyDown,  // a key with Alt held, or F10: WM_SYSKEYDOWN
        KeyUp,       // WM_KEYUP (or WM_SYSKEYUP when Alt is held)
        Close,       // the windowing system asks the program to close: WM_CLOSE to the frame
        Expose,      // part of the window lost its pixels and must be painted again
    };
    Kind What = Kind::KeyDown;
    uint32_t VirtualKey = 0;  // Windows-style virtual-key code
    uint32_t Repeat = 1;      // repeat count
    uint32_t Flags = 0;       // key flags (scan code, extended, previous-state bits)
    RECT Area;                // Expose: the area in screen coordinates
};

// A monochrome cursor image, one byte per pixel in row order, Width x Height.
struct TCursorShape {
    enum Pixel : uint8_t { Black, White, Transparent, Inverted };
    int Width = 0;
    int Height = 0;
    int HotX = 0;
    int HotY = 0;
    std::vector<uint8_t> Pixels;
};

enum class TMessageBoxButtons { Ok, YesNo };
enum class TMessageBoxResult { Ok, Yes, No };

// The display a run talks to. The platform owns one for the process (see Process.h); the
// windows, the device contexts and the message loop reach the screen only through it.
// The real displays (X11, Wayland) and an in-memory one (headless) implement it.
class TDisplay {
public:
    virtual ~TDisplay() = default;

    // Size in pixels of the primary screen, as the display reports it (may be <= 0 for a
    // broken display; the caller decides).
    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;

    // Opens the full-screen window of the program; from then on Screen() is its pixels.
    // Throws TXWindow when no window can be made.
    virtual void OpenWindow() = 0;
    // Closes the window; Screen() stays valid but is no longer shown.
    virtual void CloseWindow() = 0;
    // The screen surface, or null before the window is open.
    virtual TSurface* Screen() = 0;

    virtual TClock& Clock() = 0;

    // Returns the next input, waiting for it until deadlineMs on Clock() (no deadline: wait
    // for ever; a deadline in the past: do not wait). Returns nothing when the deadline
    // passed first.
    virtual std::optional<TDisplayEvent> WaitEvent(std::optional<int64_t> deadlineMs) = 0;

    // Shows what changed on Screen() since the last call (Screen()->Damage) and clears it.
    virtual void Present() = 0;

    // The pointer shape over the window: nullptr for the standard arrow.
    virtual void SetCursor(const TCursorShape* shape) = 0;

    // A modal box with the stop icon; returns the button chosen. A display that can show no
    // box writes the caption and text to standard error and returns No / Ok.
    virtual TMessageBoxResult MessageBox(const std::string& caption, const std::string& text,
                                         TMessageBoxButtons buttons) = 0;
};
