#include "animation/SorvelWindow.h"

// The marquee. The phrase is never drawn whole: each advance shifts the band that holds it
// one pixel to the right on the screen itself and draws the phrase clipped to the one column
// the shift exposed at the band's left edge.

void SorvelWindow::ScrollStep(TDC& dc) {
    {
        TFont font(TextFont);
        dc.SelectObject(font);
    }
    dc.SetBkColor(PackColor(Wheel[WheelIndex]));
    SIZE size{};
    dc.GetTextExtentPointA(Text, TextLength(), &size);
    TRegion update;
    const RECT StripRect{0, TextY, ScreenWidth, TextY + size.cy};

    if (TextX >= ScreenWidth) {
        EndPhrase();
        return;
    }
    for (int32_t advance = 0; advance < TextStep; ++advance) {
        {
            TRegion strip(StripRect);
            dc.SelectClipRgn(strip);
        }
        RECT scratch;
        dc.ScrollDC(1, 0, StripRect, StripRect, &update, &scratch);
        dc.SelectClipRgn(update);
        dc.TextOut(TextX, TextY, Text, -1);
        ++TextX;
    }
}

void SorvelWindow::EndPhrase() {
    TextActive = false;
    KillTimer(GetHandle(), ScrollTimer);
    SetTimer(GetHandle(), ColorTimer, ColorInterval, nullptr);
    SetTimer(GetHandle(), ScheduleTimer, ScheduleInterval, nullptr);
}

void SorvelWindow::ExcludePhrase(TDC& dc, TRegion& background) {
    {
        TFont font(TextFont);
        dc.SelectObject(font);
    }
    SIZE size{};
    dc.GetTextExtentPointA(Text, TextLength(), &size);
    TRegion phrase(RECT{TextX, TextY, TextX + size.cx, TextY + size.cy});
    CombineRgn(background, background, phrase, RGN_DIFF);
}
