/*
 * Hands out one cached window fixture, rebuilt on a size change, which invalidates references from
 * earlier calls, and measures table phrases.
 */
#include "bench/World.h"

#include <cstring>

TWindowFixture& TWorlds::Get(int width, int height) {
    if (!Current || Current->Screen().Width() != width || Current->Screen().Height() != height) {
        // Destroyed first, because make_unique would otherwise construct the new fixture while the
        // old one still exists.
        Current.reset();
        Current = std::make_unique<TWindowFixture>(width, height);
        Current->FirstPaint();
    }
    SorvelWindow& w = Current->Window();
    // A reused fixture can still have a phrase running or folding disabled.
    w.TextActive = false;
    Current->Screen().Fold().Enable(true);
    return *Current;
}

std::string SizeName(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

SIZE PhraseSize(const Phrase& p) {
    LOGFONT lf;
    lf.lfHeight = p.Height;
    lf.lfItalic = p.Italic;
    std::memcpy(lf.lfFaceName, p.Face.data(), p.Face.size());
    const std::string text(p.Text);
    return TextSize(lf, text.c_str());
}

const Phrase& WidestPhrase() {
    const Phrase* widest = &PhraseTable[0];
    for (const Phrase& p : PhraseTable)
        if (PhraseSize(p).cx > PhraseSize(*widest).cx) widest = &p;
    // On equal widths the earliest entry wins.
    return *widest;
}
