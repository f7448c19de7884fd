#include "platform/backends/sdl/SdlHandles.h"

#include <SDL.h>

TSdlVideo::TSdlVideo() {
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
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
