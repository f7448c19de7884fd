#pragma once

#include <memory>
#include <string>

#include "platform/backends/Display.h"

// The display of this run, chosen once at start:
//  1. Wayland, when WAYLAND_DISPLAY (or wayland-0 in XDG_RUNTIME_DIR, or WAYLAND_SOCKET)
//     reaches a compositor that offers wl_shm and xdg-shell or the layer shell;
//  2. otherwise X11, when DISPLAY reaches an X server;
//  3. otherwise a display that shows nothing: its ScreenWidth/Height read 0, OpenWindow
//     throws TXWindow, and standard error gets "sorvel: no display: ..." with the reason
//     each of the two gave, then every failure box's text.
std::unique_ptr<TDisplay> OpenDisplay();

// Each backend's way in, written in its own folder: the display when it can start there,
// otherwise nothing, with `reason` saying why in a few words for the "no display" line
// ("WAYLAND_DISPLAY is not set and wayland-0 is not there", "DISPLAY is not set").
std::unique_ptr<TDisplay> OpenWaylandDisplay(std::string& reason);
std::unique_ptr<TDisplay> OpenX11Display(std::string& reason);
// The display that shows nothing (shared/NoDisplay.cpp), given the whole reason.
std::unique_ptr<TDisplay> MakeNoDisplay(const std::string& reason);
