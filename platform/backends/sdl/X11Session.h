#pragma once

#include <SDL_rect.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/backends/sdl/SdlHandles.h"
#include "platform/backends/sdl/X11Monitors.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;
class TSurface;

// What the display does on an X server beyond what SDL does: it holds the screen and the
// keyboard as screen lockers do, whatever window manager runs, and covers every monitor.
//
// - Its windows are override-redirect (the window manager neither places nor restacks them)
//   at the exact bounds of their monitors; whenever another window comes to lie over one of
//   them it raises them all again, at most ten times a second. Windows of other copies of the
//   program (marked with the _SORVEL_SCREEN property) are left above.
// - It holds an active keyboard grab on the main window, so every key reaches the program
//   whichever client has the focus. While another client holds a grab, it tries again every
//   100 ms for 5 s, then says so on standard error once and tries once a second for the rest
//   of the run; meanwhile keys reach it while it has the focus. It takes the focus back when
//   it is taken away. The grab ends with the window or the X connection, however the program
//   ends.
// - The animation runs on the main monitor (RandR's primary, or the first). Every other
//   monitor gets a mirror window that shows the screen's pixels again, scaled with the aspect
//   kept and centred on black. Monitors that come, go or change size are followed within a
//   tenth of a second: the main window moves to the main monitor but keeps its size, and
//   when the main monitor's size is no longer the animation's, a mirror covers it too.
// - When its windows map it resets the X server's own screen saver, so a display started by
//   a saver hook is seen at once; monitor power saving is left alone.
//
// Times are milliseconds of the display's monotonic clock.
class TX11Session {
public:
    // Nothing when the window is not on SDL's X11 driver.
    static std::unique_ptr<TX11Session> For(SDL_Window* main, const std::vector<TMonitor>& monitors,
                                            int64_t nowMs);
    ~TX11Session();
    TX11Session(const TX11Session&) = delete;
    TX11Session& operator=(const TX11Session&) = delete;

    // Handles an event that concerns the session (X events arrive as SDL_SYSWMEVENT); true
    // when the screen must be presented whole again.
    bool Handle(const SDL_Event& event, int64_t nowMs);
    // When Tick wants to run next; nothing when it waits for events only.
    std::optional<int64_t> NextDeadlineMs() const;
    // Runs what is due at nowMs; true when the screen must be presented whole again.
    bool Tick(int64_t nowMs);
    // Shows the rectangles of the screen that were just presented on every mirror.
    void Mirror(const TSurface& screen, const SDL_Rect* rects, int count);
    // Lets go of the keyboard and stops raising while a box is shown over the display, and
    // takes both again afterwards.
    void Suspend();
    void Resume(int64_t nowMs);

private:
    struct TMirror;
    struct TXState;

    TX11Session(SDL_Window* main, std::unique_ptr<TXState> x);
    void Start(const std::vector<TMonitor>& monitors, int64_t nowMs);
    void TryGrab(int64_t nowMs);
    static int WatchSdlEvent(void* session, SDL_Event* event);
    void RaiseIfCovered(int64_t nowMs);
    bool Covered() const;
    void RaiseAll();
    bool FollowMonitors();
    void Mark(unsigned long window);
    void Watch(unsigned long window, long mask);
    void DrawMirrorWhole(TMirror& mirror, const TSurface& screen);

    SDL_Window* Main;
    std::unique_ptr<TXState> X;
    std::vector<std::unique_ptr<TMirror>> Mirrors;
    std::vector<TMonitor> Monitors;
    bool Grabbed = false;
    bool Suspended = false;
    bool Warned = false;    // the keyboard was said to be held elsewhere
    bool ToldHeld = false;  // and then said to be held by the display
    int64_t StartedMs = 0;
    std::optional<int64_t> GrabRetryMs;
    std::optional<int64_t> RaiseDueMs;
    std::optional<int64_t> MonitorsDueMs;
    int64_t LastRaiseMs = INT64_MIN / 2;
    bool MirrorsStale = false;
    int AnimationW = 0;  // the main window's size, kept for the whole run
    int AnimationH = 0;
    std::vector<SDL_Rect> Shown;  // kept between presents: no allocation in a present
};
