#pragma once

#include <memory>
#include <string>

#include "animation/PhraseTable.h"
#include "tests/support/Harness.h"

// The animation window on a headless screen of one size, kept from one benchmark to the
// next so that a figure and its reference run on the same pixels. Only one can exist at a
// time (the display and the application are the process's), so asking for another size, or
// for none, replaces it.
class TWorlds {
public:
    // The window of a width x height screen, painted once and in the colour-cycling state.
    TWindowFixture& Get(int width, int height);
    void Release() { Current.reset(); }

private:
    std::unique_ptr<TWindowFixture> Current;
};

// "1920x1080".
std::string SizeName(int width, int height);

// Width and height of a phrase of the table in its font (PhraseSize of the harness measures
// the window's current one).
SIZE PhraseSize(const Phrase& p);

// The phrase that is widest in its font, in pixels.
const Phrase& WidestPhrase();
