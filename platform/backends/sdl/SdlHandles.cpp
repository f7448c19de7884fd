#include "platform/backends/sdl/SdlHandles.h"

#include <SDL.h>

#include <cstdlib>

#include "platform/backends/sdl/X11Monitors.h"

TSdlVideo::TSdlVideo() {
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // SDL 2.26 lists the RandR outputs of screen 0 first and puts every window on screen 0.
    // Without RandR it knows only the screen DISPLAY names (the X11 display reads the
    // monitors itself).
    if (ScreenOfDisplayName(std::getenv("DISPLAY")) > 0)
        SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
    Ok = SDL_Init(SDL_INIT_VIDEO) == 0;
    if (!Ok) Why = SDL_GetError();
}

TSdlVideo::~TSdlVideo() {
    SDL_Quit();
}

void TSdlWindowDeleter::operator()(SDL_Window* window) const {
    SDL_DestroyWindow(window);
}

void TSdlCursorDeleter::operator()(SDL_Cursor* cursor) const {
    SDL_FreeCursor(cursor);
}
