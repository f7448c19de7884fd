#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

// What another client of the desktop does around the program, on an Xlib connection of its
// own: windows that map or raise themselves over it, the stacking order as the server has it,
// the focus, a window that records the keys it is sent, the restacks of a window seen by a
// watcher, the keyboard mapping, and the X resources a client holds (XRes). Windows it made
// go with the connection.
class TXProbe {
public:
    explicit TXProbe(const std::string& displayName);
    ~TXProbe();
    TXProbe(const TXProbe&) = delete;
    TXProbe& operator=(const TXProbe&) = delete;

    bool Connected() const { return Dpy != nullptr; }

    // What kind of window another program maps over the display.
    enum class TKind {
        Normal,        // an application's window, managed by the window manager if there is one
        Popup,         // an override-redirect menu or tooltip
        Notification,  // a window typed _NET_WM_WINDOW_TYPE_NOTIFICATION and asking to be above
    };
    // Makes and maps a window of `kind` at x, y, width, height (pixels) filled with `colour`
    // (0xRRGGBB); waits until it is viewable. Returns its id, 0 if it did not become viewable.
    unsigned long MapWindow(TKind kind, int x, int y, int width, int height, uint32_t colour);
    // Raises a window of this connection as its program would: XRaiseWindow, and under a
    // window manager a _NET_ACTIVE_WINDOW request too (as a pager or a click would ask).
    void Raise(unsigned long window);
    // Resizes a window of this connection, as its owner would, and waits for the server.
    void Resize(unsigned long window, int width, int height);
    // Unmaps any client's window, as a misbehaving client may.
    void Unmap(unsigned long window);
    // Raises only: XRaiseWindow, flushed; for tight loops.
    void RaiseNow(unsigned long window);

    // The child of the root that holds `window` (the window itself, or a manager's frame).
    unsigned long TopLevelOf(unsigned long window);
    // The root's children from bottom to top.
    std::vector<unsigned long> Stacking();
    // True iff top-level `upper` lies above top-level `lower` in the root's stacking order.
    bool Over(unsigned long upper, unsigned long lower);
    bool Viewable(unsigned long window);
    // The depth of the window's visual; 0 when it is gone.
    int DepthOf(unsigned long window);
    // The mapped children of the root carrying _NET_WM_PID `pid`.
    std::vector<unsigned long> TopLevelsOfProcess(int pid);
    // The viewable children of the root whose WM_NAME is `name`.
    std::vector<unsigned long> ViewableTopLevelsNamed(const std::string& name);

    void Focus(unsigned long window);
    unsigned long FocusedWindow();
    // True iff `window` is `ancestor` or lies inside it.
    bool Inside(unsigned long window, unsigned long ancestor);

    // Key presses and releases that reach `window` from now on are recorded.
    void RecordKeys(unsigned long window);
    // The keys recorded so far ("press 37", "release 37": keycodes), after a round trip.
    std::vector<std::string> RecordedKeys();

    // From now on the root's substructure notifications are watched.
    void WatchStacking();
    // The restacks of `window` (ConfigureNotify events) seen since the last call.
    int Restacks(unsigned long window);

    // Presses or releases a key through XTEST, flushed; a held key stays down until released.
    void FakeKey(int code, bool press);
    // The keycode of `keysym`, 0 for none.
    int CodeOf(unsigned long keysym);

    // Binds `keysym` to keycode `code` (in every column), as xmodmap would.
    void MapKeycode(int code, unsigned long keysym);
    // The first keysym of `code`, 0 for none.
    unsigned long KeysymOf(int code);

    // The X resources of the client that owns `window`, by type name, as XRes counts them.
    std::map<std::string, int> ResourcesOfOwner(unsigned long window);

private:
    struct TCloser {
        void operator()(Display* d) const;
    };
    void Drain();

    std::unique_ptr<Display, TCloser> Connection;
    Display* Dpy = nullptr;
    unsigned long Recorder = 0;
    std::vector<std::string> Keys;
    std::map<unsigned long, int> RestackCounts;
};
