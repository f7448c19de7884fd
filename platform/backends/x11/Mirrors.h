#pragma once

#include <pixman.h>
#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/backends/shared/MirrorGeometry.h"
#include "platform/backends/x11/Hold.h"
#include "platform/backends/x11/Monitors.h"
#include "platform/backends/x11/PixelFormat.h"
#include "platform/backends/x11/Presenter.h"

class TX11Connection;
class TSurface;

// The windows that show the animation again on every monitor but the one it runs on, scaled
// with the aspect kept and centred on black (see MirrorGeometry.h), and on the main monitor
// too when its size is no longer the animation's. Each mirror has its own pixels and shows
// the rectangles of the screen that each present shows.
//
// A change of the monitors reuses the mirrors that keep their size (moved where needed) and
// makes new ones only for the others; what a mirror had (its window, graphics context and
// shared memory) goes with it, so no X resource grows with monitor changes.
//
// Under mutter (GNOME on Xorg, GNOME Shell's Xwayland) the mirrors are windows of an ARGB
// visual with opaque pixels: they show exactly the same colours, and mutter, which shadows
// opaque windows only, casts no shadow from a mirror onto the window beside it. Under any
// other window manager they take the root's visual: blending a window with alpha costs a
// compositor more, and without one the server would blend it itself.
class TX11Mirrors {
public:
    TX11Mirrors(TX11Connection& x, TX11Hold& hold, const TPixelFormat& format)
        : X(x), Hold(hold), Format(format) {}
    ~TX11Mirrors();
    TX11Mirrors(const TX11Mirrors&) = delete;
    TX11Mirrors& operator=(const TX11Mirrors&) = delete;

    // Follows the monitors that want a mirror; true iff a mirror is new (and must be drawn).
    bool Follow(const std::vector<TMonitor>& monitors, uint32_t cursor);
    // Shows the boxes of screen (just presented) on every mirror, and every mirror that is new
    // or was exposed whole. colour: the screen is one colour (its pixels may be unwritten).
    void Show(const TSurface& screen, const pixman_box32_t* boxes, int count,
              const std::optional<Pixel>& colour);
    // Handles an Expose of a mirror's window; true iff it was one.
    bool Exposed(xcb_window_t window);
    void SetCursor(uint32_t cursor);
    size_t Count() const { return All.size(); }
    // True iff a mirror waits to be drawn whole.
    bool WantWhole() const;
    // Every mirror window, in order.
    std::vector<xcb_window_t> Windows() const;

private:
    struct TMirror {
        TMonitor Monitor;
        xcb_window_t Window = 0;
        std::unique_ptr<TX11Presenter> Presenter;
        std::unique_ptr<TMirrorScaler> Scaler;
        int SourceW = 0;  // the screen size the scaler was made for
        int SourceH = 0;
        bool Whole = true;  // to be drawn whole at the next present
    };
    std::unique_ptr<TMirror> Make(const TMonitor& m, uint32_t cursor);
    void Drop(TMirror& m);
    // Chooses the mirrors' visual, once, when the first is made.
    void ChooseVisual();

    TX11Connection& X;
    TX11Hold& Hold;
    TPixelFormat Format;
    std::vector<std::unique_ptr<TMirror>> All;
    bool VisualChosen = false;
    std::optional<TX11Hold::TVisual> Argb;  // the ARGB visual and its colormap, when taken
    TPixelFormat ArgbFormat;
};
