#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

typedef struct _XDisplay Display;

// A second test connection for what desktops do besides the program: finding a client's window
// under a window manager's frames, handing out the focus, holding the keyboard as another
// program would, and the X server's own screen saver.
class TDesktopClient {
public:
    explicit TDesktopClient(const std::string& displayName);
    ~TDesktopClient();
    TDesktopClient(const TDesktopClient&) = delete;
    TDesktopClient& operator=(const TDesktopClient&) = delete;

    bool Connected() const { return Dpy != nullptr; }
    // True once a window manager has announced itself (_NET_SUPPORTING_WM_CHECK on the root).
    bool WindowManagerRunning();
    // True once a compositing manager holds the screen (owns _NET_WM_CM_S0).
    bool Compositing();
    // The viewable window, at any depth, whose _NET_WM_PID is `pid`; 0 when there is none.
    unsigned long ClientWindowOf(pid_t pid);
    void Focus(unsigned long window);
    unsigned long FocusedWindow();
    // XGrabKeyboard on the root window: true when this connection now holds the keyboard.
    bool GrabKeyboard();
    void UngrabKeyboard();
    // The X server's own screen saver.
    void ActivateServerSaver();
    bool ServerSaverOn();

private:
    struct TCloser {
        void operator()(Display* d) const;
    };
    std::unique_ptr<Display, TCloser> Connection;
    Display* Dpy = nullptr;
};
