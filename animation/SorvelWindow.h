#pragma once

#include <cstdint>
#include <memory>

#include "animation/PhraseTable.h"
#include "animation/Wheel.h"
#include "platform/drawing/DC.h"
#include "platform/drawing/LogFont.h"
#include "platform/windows/Window.h"

// The window that does the program's work. It measures the screen once, builds the colour
// wheel, and on its first paint starts the colour timer (200 ms) and the schedule timer
// (1000 ms) and hides the pointer. Every timer event draws on a device context of the whole
// screen made for that event: colour ticks fill the screen with the next wheel colour,
// schedule ticks may start a phrase, scroll ticks move the phrase across. A key stops the
// timers and closes the window.
//
// The state is plain data, public because the schedule and the marquee read and write it
// directly; all pixel values are screen pixels, all periods milliseconds.
class SorvelWindow : public TWindow {
public:
    explicit SorvelWindow(TWindow* parent = nullptr);
    ~SorvelWindow() override;

    void Paint(TDC& dc, bool erase, RECT& rect) override;
    void EvTimer(UINT id);
    void EvKeyDown(UINT key, UINT repeatCount, UINT flags);

    // Next wheel colour over the whole screen (around the phrase while one crosses).
    void ColorStep(TDC& dc, const RECT& screen);
    // One position of the phrase schedule; may start a phrase.
    void ScheduleStep(TDC& dc, const RECT& screen);
    // TextStep one-pixel advances of the phrase, or the phrase's end once it has crossed.
    void ScrollStep(TDC& dc);

    DECLARE_RESPONSE_TABLE(SorvelWindow);

    std::unique_ptr<WheelEntry[]> Wheel;  // WheelSize entries, built at construction
    LOGFONT TextFont;                     // font of the current phrase
    char Text[TextBufferSize];            // the current phrase, NUL-terminated
    int32_t ColorInterval;                // ms
    int32_t ScheduleInterval;             // ms
    int32_t ScrollInterval;               // ms
    int32_t ScheduleTick;                 // 0..ScheduleEnd
    int32_t ScheduleEnd;                  // last position before the schedule wraps
    int32_t TextX;                        // left edge of the phrase at the next advance
    int32_t TextStep;                     // advances per scroll event
    int32_t TextY;                        // top edge of the phrase
    int32_t WheelSize;                    // entries of the wheel
    int32_t WheelIndex;                   // entry on the screen now, 0..WheelSize-1
    bool FirstPaint;                      // true until the first paint started the timers
    bool TextActive;                      // true while a phrase crosses the screen
    int32_t ColorTimer;                   // timer identifiers: 1, 2, 3
    int32_t ScheduleTimer;
    int32_t ScrollTimer;
    int32_t ClientWidth;   // width the window is created with, and that Paint fills
    int32_t ClientHeight;  // height the window is created with, and that Paint fills
    int32_t ScreenWidth;   // width of the area the timer steps paint
    int32_t ScreenHeight;  // height of the area the timer steps paint

private:
    void BuildWheel();
    // Takes the phrase's rectangle out of the background region of a colour step.
    void ExcludePhrase(TDC& dc, TRegion& background);
    void EndPhrase();
    int32_t TextLength() const;
};

// The cursor group that hides the pointer over the window.
constexpr uint16_t BlankCursorId = 123;
