#pragma once

#include <functional>
#include <string>
#include <vector>

#include "animation/SorvelWindow.h"
#include "platform/Process.h"
#include "platform/backends/headless/HeadlessDisplay.h"
#include "platform/drawing/GdiObjects.h"
#include "platform/windows/Application.h"

// A whole program on the headless display: the real OwlStart / OwlMain / SorvelApp, an
// in-memory screen and virtual time. Script input on Display, then Run.
class TProgramRun {
public:
    TProgramRun(int width, int height);
    ~TProgramRun();

    // Runs the program to its end; returns the status OwlStart returned.
    int Run();

    // Called after every message the loop dispatched, with the animation window.
    void OnEachMessage(std::function<void(const MSG&, SorvelWindow&)> observer);

    // The animation window of the running program (valid inside probes and observers).
    static SorvelWindow* Animation();
    static bool TimerRunning(SorvelWindow& w, int id);

    THeadlessDisplay Display;

private:
    std::function<void(const MSG&, SorvelWindow&)> Observer;
};

// An application with its frame and animation window created, but no message loop: tests
// call the handlers directly. The display's clock is moved by hand.
class TWindowFixture {
public:
    TWindowFixture(int width, int height);
    ~TWindowFixture();

    SorvelWindow& Window() { return *Animation; }
    TSurface& Screen() { return *Display.Screen(); }
    bool TimerRunning(int id) const;
    // Delivers the paint that the window's creation asked for.
    void FirstPaint();
    // Starts the phrase of `tick` on the fixture's own screen: the first paint, three colour
    // steps, then the schedule tick of `tick`.
    void StartPhrase(int tick);

    THeadlessDisplay Display;
    TApplication* App = nullptr;
    SorvelWindow* Animation = nullptr;
};

// Width and cell height of text in font, measured the plain way on a DC of its own.
SIZE TextSize(const LOGFONT& font, const char* text);
// The same for the window's current phrase in its own font.
SIZE PhraseSize(const SorvelWindow& w);

// The first pixel of surface whose colour differs from color, as "(x, y) = 0x..." text, or
// empty when every pixel in rect has that colour.
std::string FirstPixelNot(const TSurface& surface, const RECT& rect, COLORREF color);
