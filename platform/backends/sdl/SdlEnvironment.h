#pragma once

#include <string>

// What the process's environment decides before SDL starts its video subsystem.

// Leaves a running session bus to be found as usual; with none (DBUS_SESSION_BUS_ADDRESS unset
// and no $XDG_RUNTIME_DIR/bus) sets DBUS_SESSION_BUS_ADDRESS to "disabled:", so that SDL's
// D-Bus use never starts a bus of its own (libdbus would run dbus-launch, whose daemon
// outlives the program). What SDL would have used the bus for (input methods, screen-saver
// inhibition) needs a bus that is there; an auto-started one serves nobody.
void KeepOffAutoStartedSessionBus();

// Why SDL can reach no windowing system, when that is plain before it starts: DISPLAY is not
// set, no Wayland socket is there and no driver was asked for (SDL_VIDEODRIVER). Empty
// otherwise, when SDL decides.
std::string PlainlyNoDisplay();

// True iff SDL_VIDEODRIVER names `driver` (case ignored; a comma-separated list may).
bool VideoDriverAskedFor(const std::string& driver);
