#pragma once

#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Cursor;

// SDL's video subsystem for the life of the object: SDL_Init(SDL_INIT_VIDEO) on construction,
// SDL_Quit on destruction. Never throws; a failed start is kept as its reason. What SDL reads
// only while the video subsystem starts is settled first: the system's screen blanking stays
// allowed, as it is for any other program; no session bus is auto-started; every child
// process dies with this one; and with plainly no display the reason says so.
class TSdlVideo {
public:
    TSdlVideo();
    ~TSdlVideo();
    TSdlVideo(const TSdlVideo&) = delete;
    TSdlVideo& operator=(const TSdlVideo&) = delete;

    bool Started() const { return Ok; }
    // Stops and starts the video subsystem again, so that hints SDL reads once per start
    // (the framebuffer's) take effect; every window must be gone. False when it did not start.
    bool Restart();
    // What SDL said when it could not start; empty when it started.
    const std::string& Error() const { return Why; }

private:
    bool Ok = false;
    std::string Why;
};

struct TSdlWindowDeleter {
    void operator()(SDL_Window* window) const;
};
// A window made by SDL_CreateWindow, destroyed with SDL_DestroyWindow.
using TSdlWindow = std::unique_ptr<SDL_Window, TSdlWindowDeleter>;

struct TSdlCursorDeleter {
    void operator()(SDL_Cursor* cursor) const;
};
// A cursor made by SDL_CreateCursor, freed with SDL_FreeCursor. SDL's default cursor is not
// owned by anyone and is never put in one.
using TSdlCursor = std::unique_ptr<SDL_Cursor, TSdlCursorDeleter>;
