#pragma once

typedef struct _XDisplay Display;

// Xlib reports every X error to one handler for the whole process, whichever connection it
// comes on, and its own handler ends the process. Two kinds of error say only that a window
// went away, and must not end it:
//
// - A window of the program's own that it has destroyed while a request about it was still on
//   its way. SDL wakes its own event wait with a message to its newest window, sent on a
//   second connection of its own; the program may destroy that window (a mirror of a monitor
//   that went away, every window at the end) before the server reads the message, and the
//   error then arrives when SDL closes that connection.
// - Another client's window that goes in the middle of a scan of the windows (TX11ErrorTrap).
//
// Every other error goes on to the handler that was there before.
namespace X11Errors {

// Puts the program's handler in place once; it must be there before SDL's video starts, so
// SDL's own handler passes errors on to it (and puts it back when SDL's video ends).
void Install();
// Notes a window the program made; errors naming it once it is gone are dropped.
void NoteOwnWindow(unsigned long window);

}  // namespace X11Errors

// While alive, errors of requests made on display from its making on that name a window or
// drawable that no longer exists are dropped; the requests report their failure as usual.
class TX11ErrorTrap {
public:
    explicit TX11ErrorTrap(Display* display);
    ~TX11ErrorTrap();
    TX11ErrorTrap(const TX11ErrorTrap&) = delete;
    TX11ErrorTrap& operator=(const TX11ErrorTrap&) = delete;

private:
    Display* Dpy;
    unsigned long FirstRequest;
    TX11ErrorTrap* Outer;
};
