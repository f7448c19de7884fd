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

// The phrase of tick on its way: the phrase start ran, as a schedule tick makes it.
void StartPhrase(SorvelWindow& w, int tick);

// Width and height of the window's phrase in its font, as the scroll step measures it.
SIZE PhraseSize(SorvelWindow& w);
SIZE PhraseSize(const Phrase& p);

// The phrase that is widest in its font, in pixels.
const Phrase& WidestPhrase();
