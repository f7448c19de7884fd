#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/backends/Display.h"
#include "platform/windows/Keys.h"

// The virtual-key code of an SDL key: letters and digits by the symbol the keyboard layout
// gives them (as the original platform's layouts do), every other key by its position.
uint32_t VirtualKeyOf(const SDL_Keysym& key);

// An SDL_KEYDOWN or SDL_KEYUP event in the platform's terms. A press with Alt held (and Ctrl
// not held, so that AltGr combinations stay ordinary keys), and F10, are system keys. An
// auto-repeated press has the previous-state flag.
TDisplayEvent KeyEventOf(const SDL_KeyboardEvent& key);

// The two bit planes SDL_CreateCursor takes for a cursor shape, rows of Width / 8 bytes with
// the leftmost pixel in the high bit. Width is the shape's width rounded up to a multiple of 8
// (SDL requires it); the added columns are transparent.
struct TSdlCursorBits {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Data;
    std::vector<uint8_t> Mask;
};
TSdlCursorBits CursorBitsOf(const TCursorShape& shape);
// True when every pixel is transparent: the cursor shows nothing at all.
bool ShowsNothing(const TSdlCursorBits& bits);
