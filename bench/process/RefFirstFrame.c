/* The least an SDL2 program does to show a red screen: a borderless window at the bounds of
 * the primary display, its surface filled red and shown once; then it waits for a key or
 * for SECONDS (default 10) to pass.
 *
 *   sorvel_ref_first_frame [SECONDS]
 */
#include <SDL.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? atof(argv[1]) : 10;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Rect b;
    if (SDL_GetDisplayBounds(0, &b) != 0) return 1;
    SDL_Window* w = SDL_CreateWindow("", b.x, b.y, b.w, b.h, SDL_WINDOW_BORDERLESS);
    if (!w) return 1;
    SDL_Surface* s = SDL_GetWindowSurface(w);
    if (!s) return 1;
    SDL_FillRect(s, NULL, SDL_MapRGB(s->format, 255, 0, 0));
    SDL_UpdateWindowSurface(w);
    const Uint32 end = SDL_GetTicks() + (Uint32)(seconds * 1000);
    SDL_Event e;
    while (SDL_GetTicks() < end) {
        if (SDL_WaitEventTimeout(&e, 50) && (e.type == SDL_KEYDOWN || e.type == SDL_QUIT)) break;
    }
    SDL_DestroyWindow(w);
    SDL_Quit();
    return 0;
}
