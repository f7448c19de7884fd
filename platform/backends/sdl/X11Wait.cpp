#include "platform/backends/sdl/X11Wait.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

bool TX11Wait::Usable(SDL_Window* window) {
    const uint32_t id = window ? SDL_GetWindowID(window) : 0;
    if (id == 0) return false;
    if (id == CheckedWindow) return Connection != nullptr;
    CheckedWindow = id;
    Connection = nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        Connection = info.info.x11.display;
    return Connection != nullptr;
}

bool TX11Wait::Wait(int timeoutMs) {
    if (!Connection) return true;
    // Events read along with a reply sit in Xlib's queue, not in the socket. Asking after
    // a flush sends what is buffered and reads the socket once; XFlush would read it too.
    if (XQLength(Connection) > 0) {
        XFlush(Connection);
        return true;
    }
    if (XEventsQueued(Connection, QueuedAfterFlush) > 0) return true;
    pollfd fd{ConnectionNumber(Connection), POLLIN, 0};
    return poll(&fd, 1, timeoutMs < 0 ? 0 : timeoutMs) != 0;
}
