/*
 * Follows the animation window from frame to frame to time each crossing and picture the wanted
 * phrases. Look opens a span when a new phrase appears and closes it when the phrase ends or
 * another replaces it. A phrase leaves Pending once its picture has been tried, and the last one
 * to leave schedules the key that ends the run.
 */
#include "tools/frames/PhraseCatcher.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "tools/frames/FrameRun.h"
#include "tools/frames/RgbImage.h"

TPhraseCatcher::TPhraseCatcher(std::string outputDir, std::vector<std::string> phrases)
    : OutputDir(std::move(outputDir)), Pending(std::move(phrases)) {}

std::string TPhraseCatcher::FileName(const std::string& text) {
    std::string name = "phrase";
    bool gap = true;
    for (const char c : text) {
        // Skipped without setting gap, so an apostrophe does not split a word.
        if (c == '\'') continue;
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap) name += '-';
            name += char(std::tolower(static_cast<unsigned char>(c)));
            gap = false;
        } else {
            gap = true;
        }
    }
    return name + ".png";
}

void TPhraseCatcher::Look(THeadlessDisplay& display) {
    SorvelWindow* w = TFrameRun::Animation();
    const int64_t now = display.VirtualTime().NowMs();
    if (!w || !w->TextActive) {
        if (Crossing) Spans.back().EndMs = now;
        Crossing.reset();
        return;
    }
    // The first frame of a crossing is presented right after the phrase start, while TextX
    // is still minus the phrase's width.
    if (!Crossing || Crossing->Text != w->Text) {
        if (Crossing) Spans.back().EndMs = now;
        Crossing = TCrossing{w->Text, -w->TextX};
        Spans.push_back(TSpan{w->Text, now, -1});
    }

    const auto wanted = std::find(Pending.begin(), Pending.end(), Crossing->Text);
    // Comes after the span bookkeeping, so crossings of phrases nobody asked for are still timed.
    if (wanted == Pending.end()) return;
    // After an advance, the phrase's column c stands at x = TextX - 1 + c.
    if (w->TextX - 1 + Crossing->Width / 2 < w->ScreenWidth / 2) return;

    // A phrase 300 pixels wide on a 640-pixel screen gets here once TextX reaches 171 (170 + 150 =
    // 320); left is then 170.
    const int left = w->TextX - 1;
    if (left < 0 || left + Crossing->Width > w->ScreenWidth || w->TextY < 0 ||
        w->TextY + w->TextFont.lfHeight > w->ScreenHeight)
        std::fprintf(stderr,
                     "note: \"%s\" is not whole on a %dx%d screen (%d pixels wide at x %d, "
                     "%d high at y %d)\n",
                     w->Text, w->ScreenWidth, w->ScreenHeight, Crossing->Width, left,
                     w->TextFont.lfHeight, w->TextY);
    const std::string path = OutputDir + "/" + FileName(Crossing->Text);
    const std::string error = WritePng(path, CopySurface(*display.Screen()));
    // Only the first error is kept.
    if (!error.empty() && WriteError.empty()) WriteError = error;
    Written.push_back(TCapture{Crossing->Text, path, now});
    Pending.erase(wanted);
    if (Pending.empty()) display.KeyAt(now + 1, EndKey);
}
