#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

// The screen as the X server holds it: one 0x00RRGGBB value per pixel, row after row.
struct TScreenImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Pixels;

    bool operator==(const TScreenImage& other) const = default;
    // The one colour of every pixel, or nothing when the pixels differ.
    std::optional<uint32_t> UniformColour() const;
};

// The pointer's current cursor as XFixes reports it: ARGB pixels (alpha in the top byte).
struct TCursorImage {
    int Width = 0;
    int Height = 0;
    int HotX = 0;
    int HotY = 0;
    std::vector<uint32_t> Pixels;

    bool FullyTransparent() const;
};

// An Xlib connection to a test's X server, with the requests the end-to-end tests make:
// reading the root window's pixels, faking keys and pointer motion through XTEST, finding a
// process's top-level window, asking it to close, raising and focusing it, and reading the
// cursor through XFixes. A connection must be closed (destroyed) before its server dies: on
// a dead connection Xlib ends this process, even from XCloseDisplay.
class TXClient {
public:
    // Connects to `displayName`; Connected() is false when that failed.
    explicit TXClient(const std::string& displayName);
    ~TXClient();
    TXClient(const TXClient&) = delete;
    TXClient& operator=(const TXClient&) = delete;

    bool Connected() const { return Dpy != nullptr; }

    bool HasTestAndFixes() const;

    TScreenImage Screenshot();
    // Presses and releases the key of `keysym` while the keys of `held` are down.
    void TapKey(unsigned long keysym, const std::vector<unsigned long>& held = {});
    void MovePointer(int x, int y);
    TCursorImage Cursor();
    // The mapped top-level window whose _NET_WM_PID is `pid`, 0 when there is none.
    unsigned long WindowOfProcess(pid_t pid);
    // Resizes a window as a window manager would, and waits until the server has done it.
    void ResizeWindow(unsigned long window, int width, int height);
    // Sends the window manager's close request (WM_PROTOCOLS / WM_DELETE_WINDOW).
    void RequestClose(unsigned long window);
    // Puts a window above its siblings, as a window manager would on a click.
    void RaiseWindow(unsigned long window);
    // Gives a window the keyboard focus, so that the keys that follow go to it.
    void FocusWindow(unsigned long window);
    // True when the window, as the server has it now, covers the whole root window.
    bool CoversScreen(unsigned long window);

private:
    struct TCloser {
        void operator()(Display* d) const;
    };
    std::unique_ptr<Display, TCloser> Connection;
    Display* Dpy = nullptr;
};
