#include "bench/World.h"

#include <cstring>

TWindowFixture& TWorlds::Get(int width, int height) {
    if (!Current || Current->Screen().Width() != width || Current->Screen().Height() != height) {
        Current.reset();
        Current = std::make_unique<TWindowFixture>(width, height);
        Current->FirstPaint();
    }
    SorvelWindow& w = Current->Window();
    w.TextActive = false;
    Current->Screen().Fold().Enable(true);
    return *Current;
}

std::string SizeName(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

void StartPhrase(SorvelWindow& w, int tick) {
    w.ScheduleTick = tick;
    w.EvTimer(2);
}

namespace {
SIZE Measure(const LOGFONT& lf, const char* text) {
    TSurface probe(1, 1);
    TSurfaceDC dc(probe);
    TFont font(lf);
    dc.SelectObject(font);
    SIZE size{};
    dc.GetTextExtentPointA(text, int(std::strlen(text)), &size);
    return size;
}
}  // namespace

SIZE PhraseSize(SorvelWindow& w) {
    return Measure(w.TextFont, w.Text);
}

SIZE PhraseSize(const Phrase& p) {
    LOGFONT lf;
    lf.lfHeight = p.Height;
    lf.lfItalic = p.Italic;
    std::memcpy(lf.lfFaceName, p.Face.data(), p.Face.size());
    const std::string text(p.Text);
    return Measure(lf, text.c_str());
}

const Phrase& WidestPhrase() {
    const Phrase* widest = &PhraseTable[0];
    for (const Phrase& p : PhraseTable)
        if (PhraseSize(p).cx > PhraseSize(*widest).cx) widest = &p;
    return *widest;
}
