/*
 * Runs the program, or only its windows, against an in-memory display, and measures text and
 * pixels for the tests. Both fixtures make their display the current one and clear the GDI failure
 * record when they start and again when they end, so neither a display nor a failure carries over
 * into the next test. TProgramRun drives the real message loop, while TWindowFixture calls the
 * window's handlers itself.
 */
#include "tests/support/Harness.h"

#include <cstdio>
#include <cstring>

#include "shell/ProgramEntry.h"

TProgramRun::TProgramRun(int width, int height) : Display(width, height) {
    SetCurrentDisplay(&Display);
    gdi::ClearFailures();
}

TProgramRun::~TProgramRun() {
    SetCurrentDisplay(nullptr);
    gdi::ClearFailures();
}

SorvelWindow* TProgramRun::Animation() {
    return RunningAnimation();
}

bool TProgramRun::TimerRunning(SorvelWindow& w, int id) {
    return CurrentApplication()->Queue().Timers().Running(w.GetHandle(), UINT_PTR(id));
}

void TProgramRun::OnEachMessage(std::function<void(const MSG&, SorvelWindow&)> observer) {
    Observer = std::move(observer);
}

int TProgramRun::Run() {
    if (Observer) {
        // The hook goes in through a probe at time 0 because it needs the current application,
        // which is looked up while the program runs and not before RunProgram.
        Display.ProbeAt(0, [this] {
            CurrentApplication()->AfterDispatch = [this](const MSG& msg) {
                // Messages dispatched while there is no animation window are not reported.
                if (SorvelWindow* w = Animation()) Observer(msg, *w);
            };
        });
    }
    return RunProgram();
}

namespace {
// The application of a fixture; it runs no loop.
class TFixtureApp : public TApplication {};
}  // namespace

TWindowFixture::TWindowFixture(int width, int height) : Display(width, height) {
    SetCurrentDisplay(&Display);
    gdi::ClearFailures();
    App = new TFixtureApp;
    Animation = new SorvelWindow(nullptr);
    auto* frame = new TFrameWindow(nullptr, nullptr, Animation, true, nullptr);
    App->SetMainWindow(frame);
    frame->Create();
    App->Queue().SetMainWindow(frame->GetHandle());
}

TWindowFixture::~TWindowFixture() {
    // The application goes first, while its display is still the current one.
    delete App;
    SetCurrentDisplay(nullptr);
    gdi::ClearFailures();
}

bool TWindowFixture::TimerRunning(int id) const {
    return App->Queue().Timers().Running(Animation->GetHandle(), UINT_PTR(id));
}

void TWindowFixture::FirstPaint() {
    Animation->HandleMessage(WM_PAINT);
}

void TWindowFixture::StartPhrase(int tick) {
    FirstPaint();
    for (int i = 0; i < 3; ++i) Animation->EvTimer(1);
    // Set before the schedule timer's handler runs, so that this call handles the chosen tick.
    Animation->ScheduleTick = tick;
    Animation->EvTimer(2);
}

std::string FirstPixelNot(const TSurface& surface, const RECT& rect, COLORREF color) {
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            if (surface.ColorAt(x, y) != color) {
                // Holds the longest result: two 11-character numbers, two 8-digit colours and 22
                // fixed characters make 60.
                char buf[96];
                std::snprintf(buf, sizeof buf, "(%d, %d) = 0x%06X, expected 0x%06X", x, y,
                              surface.ColorAt(x, y), color);
                return buf;
            }
    return "";
}

SIZE TextSize(const LOGFONT& font, const char* text) {
    // One pixel is enough, since the surface only carries the DC and nothing is drawn.
    TSurface probe(1, 1);
    TSurfaceDC dc(probe);
    TFont selected(font);
    dc.SelectObject(selected);
    SIZE size{};
    dc.GetTextExtentPointA(text, int(std::strlen(text)), &size);
    return size;
}

SIZE PhraseSize(const SorvelWindow& w) {
    return TextSize(w.TextFont, w.Text);
}
