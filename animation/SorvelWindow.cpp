/*
 * Runs the animation as a small state machine driven by three timers. The first Paint starts the
 * colour and schedule timers, and EvTimer then routes their ids to steps that draw straight on the
 * screen. ScheduleStep swaps those two timers for the scroll timer when a phrase starts, and
 * EndPhrase swaps them back. TextActive records the phase, so a colour tick that arrives during a
 * crossing paints around the phrase and also advances it.
 */
#include "animation/SorvelWindow.h"

#include <cstring>

SorvelWindow::SorvelWindow(TWindow* parent) : TWindow(parent, nullptr, nullptr) {
    ScreenWidth = GetSystemMetrics(SM_CXSCREEN);
    ScreenHeight = GetSystemMetrics(SM_CYSCREEN);
    Attr.Style = WS_CHILD | WS_VISIBLE | WS_MAXIMIZE | WS_DLGFRAME;
    ClientWidth = ScreenWidth + 10;
    ClientHeight = ScreenHeight + 20;
    Attr.W = ClientWidth;
    Attr.H = ClientHeight;
    ColorInterval = 200;
    ScheduleInterval = 1000;
    ScrollInterval = 1;
    WheelIndex = 0;
    WheelSize = 2401;
    TextStep = 100;
    TextY = ScreenHeight - 100;
    BuildWheel();
    ScheduleTick = 0;
    ScheduleEnd = 190;
    TextFont = LOGFONT{};
    TextFont.lfHeight = 72;
    TextFont.lfWidth = 0;
    ColorTimer = 1;
    ScheduleTimer = 2;
    ScrollTimer = 3;
    FirstPaint = true;
    TextActive = false;
    Text[0] = '\0';
    TextX = 0;
}

SorvelWindow::~SorvelWindow() = default;

void SorvelWindow::BuildWheel() {
    // The new entries start uninitialised and FillWheel writes all 2401 of them, so WheelSize must
    // be set before this runs.
    Wheel.reset(new WheelEntry[size_t(WheelSize)]);
    FillWheel(Wheel.get(), WheelSize);
}

int32_t SorvelWindow::TextLength() const {
    return int32_t(strnlen(Text, sizeof Text));
}

void SorvelWindow::Paint(TDC& dc, bool, RECT& rect) {
    // Setting the timers again on a repaint during a phrase would restart the colour and schedule
    // ticks that the crossing paused.
    if (FirstPaint) {
        SetTimer(GetHandle(), ColorTimer, ColorInterval, nullptr);
        SetTimer(GetHandle(), ScheduleTimer, ScheduleInterval, nullptr);
        SetCursor(GetModule(), BlankCursorId);
    }
    FirstPaint = false;
    rect = RECT{0, 0, ClientWidth, ClientHeight};
    {
        TBrush red(0x000000FF);
        dc.SelectObject(red);
    }
    TRegion region(rect);
    dc.PaintRgn(region);
}

void SorvelWindow::EvTimer(UINT id) {
    TScreenDC dc;
    const RECT screen{0, 0, ScreenWidth, ScreenHeight};
    // The labels repeat the timer ids assigned in the constructor; change both together.
    switch (id) {
        case 1:
            ColorStep(dc, screen);
            // A colour tick during a phrase goes on as a scroll tick.
            if (TextActive) ScrollStep(dc);
            break;
        case 2:
            ScheduleStep(dc, screen);
            break;
        case 3:
            ScrollStep(dc);
            break;
        default:
            break;
    }
}

void SorvelWindow::ColorStep(TDC& dc, const RECT& screen) {
    // Entry 2400 repeats the red of entry 0, so the wrap shows red for two ticks in a row.
    if (++WheelIndex >= WheelSize) WheelIndex = 0;
    const COLORREF color = PackColor(Wheel[WheelIndex]);
    {
        TBrush brush(color);
        dc.SelectObject(brush);
    }
    dc.SetBkColor(color);
    TRegion background(screen);
    if (TextActive) ExcludePhrase(dc, background);
    dc.PaintRgn(background);
}

void SorvelWindow::EvKeyDown(UINT, UINT, UINT) {
    KillTimer(GetHandle(), ColorTimer);
    KillTimer(GetHandle(), ScheduleTimer);
    KillTimer(GetHandle(), ScrollTimer);
    CloseWindow(0);
}
