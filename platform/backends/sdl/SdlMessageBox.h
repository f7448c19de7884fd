#pragma once

#include <SDL_messagebox.h>

// SDL's message box, made safe to leave by a signal.
//
// SDL shows the box in a child process (X11) or a helper program (zenity on Wayland) and waits
// for it without regard for signals. While the box is up, SIGTERM and SIGINT kill that process,
// which takes the box off the screen, and count as the answer No; later boxes are not shown.

// From the first call on, every process this one forks gets SIGKILL when this one ends, however
// it ends (SIGKILL included), so that no box or helper outlives the program. Call it before
// anything forks; later calls do nothing.
void TieChildProcesses();

enum class TBoxOutcome {
    Answered,     // `chosen` holds the button's id (-1: closed without a button)
    Failed,       // SDL could not show it: SDL_GetError() says why
    Interrupted,  // a signal ended it, or one did before
};

TBoxOutcome ShowSdlMessageBox(const SDL_MessageBoxData& data, int& chosen);
