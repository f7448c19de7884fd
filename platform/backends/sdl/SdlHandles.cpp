#include "platform/backends/sdl/SdlHandles.h"

#include <SDL.h>

#include <cstdlib>

#include "platform/backends/sdl/SdlEnvironment.h"
#include "platform/backends/sdl/SdlMessageBox.h"
#include "platform/backends/sdl/X11Errors.h"
#include "platform/backends/sdl/X11Monitors.h"

TSdlVideo::TSdlVideo() {
    TieChildProcesses();
    KeepOffAutoStartedSessionBus();
    // Before SDL's video starts, so SDL's own X error handler passes errors on to it.
    X11Errors::Install();
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    const std::string plain = PlainlyNoDisplay();
    // With no X server and no compositor named, only the console's KMS driver can serve;
    // SDL's Wayland probe would only print a misleading line about XDG_RUNTIME_DIR.
    if (!plain.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, "kmsdrm");
    // SDL 2.26 lists the RandR outputs of screen 0 first and puts every window on screen 0.
    // Without RandR it knows only the screen DISPLAY names (the X11 display reads the
    // monitors itself).
    if (ScreenOfDisplayName(std::getenv("DISPLAY")) > 0)
        SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
    Ok = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (!plain.empty()) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (!Ok) Why = plain.empty() ? std::string(SDL_GetError()) : plain;
}

TSdlVideo::~TSdlVideo() {
    SDL_Quit();
}

bool TSdlVideo::Restart() {
    if (!Ok) return false;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    Ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!Ok) Why = SDL_GetError();
    return Ok;
}

void TSdlWindowDeleter::operator()(SDL_Window* window) const {
    SDL_DestroyWindow(window);
}

void TSdlCursorDeleter::operator()(SDL_Cursor* cursor) const {
    SDL_FreeCursor(cursor);
}
