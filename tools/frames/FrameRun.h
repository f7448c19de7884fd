#pragma once

#include "animation/SorvelWindow.h"
#include "platform/backends/headless/HeadlessDisplay.h"

// The real program (OwlStart, OwlMain, SorvelApp) on an in-memory screen of width x height
// pixels with a virtual clock. Script the display (probes, the key that ends the run) first,
// then Run. One run at a time: the display is the process's display while the object lives.
class TFrameRun {
public:
    TFrameRun(int width, int height);
    ~TFrameRun();
    TFrameRun(const TFrameRun&) = delete;
    TFrameRun& operator=(const TFrameRun&) = delete;

    // Runs the program to its end; returns the status OwlStart returned (0 after a key).
    int Run();
    // True when the run ended because nothing was left to wait for, not through a key.
    bool Stalled() const { return Display.Stalled(); }

    // The animation window of the running program, or null outside a run.
    static SorvelWindow* Animation();

    THeadlessDisplay Display;
};

// The key that ends a run (VK_SPACE).
constexpr uint32_t EndKey = 0x20;
