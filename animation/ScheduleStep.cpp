#include <cstring>

#include "animation/PhraseTable.h"
#include "animation/SorvelWindow.h"

namespace {

// Copies s and its NUL into a buffer of capacity bytes; the table's texts are checked to fit
// when the program is built, so nothing is ever cut here.
template <size_t N>
void CopyWithNul(char (&buffer)[N], std::string_view s) {
    const size_t n = s.size() < N ? s.size() : N - 1;
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
}

}  // namespace

void SorvelWindow::ScheduleStep(TDC& dc, const RECT& screen) {
    dc.SetBkColor(PackColor(Wheel[WheelIndex]));

    if (const Phrase* phrase = FindPhrase(ScheduleTick)) {
        CopyWithNul(Text, phrase->Text);
        TextY = ScreenHeight - phrase->BottomOffset;
        TextFont.lfHeight = phrase->Height;
        TextFont.lfItalic = phrase->Italic;
        CopyWithNul(TextFont.lfFaceName, phrase->Face);
        TextStep = phrase->Step;
    } else {
        Text[0] = '\0';
    }

    if (++ScheduleTick > ScheduleEnd) ScheduleTick = 0;

    if (Text[0] == '\0') return;

    // The phrase starts: the colours pause, the screen takes the current colour and the
    // phrase waits just left of the screen for the scroll timer.
    TextActive = true;
    KillTimer(GetHandle(), ScheduleTimer);
    KillTimer(GetHandle(), ColorTimer);
    {
        TFont font(TextFont);
        dc.SelectObject(font);
    }
    {
        TBrush brush(dc.GetBkColor());
        dc.SelectObject(brush);
    }
    {
        TRegion region(screen);
        dc.PaintRgn(region);
    }
    SIZE size{};
    dc.GetTextExtentPointA(Text, TextLength(), &size);
    TextX = -size.cx;
    SetTimer(GetHandle(), ScrollTimer, ScrollInterval, nullptr);
}
