#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drawing/Colour.h"

class TSurface;

// An 8-bit RGB picture, rows top to bottom without padding: 3 * Width * Height bytes.
struct TRgbImage {
    int Width = 0;   // pixels
    int Height = 0;  // pixels
    std::vector<uint8_t> Rgb;

    TRgbImage(int width, int height);
    void Set(int x, int y, COLORREF color);
    // The pixel at (x, y) as a COLORREF (0x00BBGGRR).
    COLORREF At(int x, int y) const;
};

// A copy of every pixel of the surface.
TRgbImage CopySurface(const TSurface& surface);

// Reads a PNG file of any kind into image (8-bit RGB, composed on black where it has alpha).
// Returns an empty string, or what went wrong.
std::string ReadPng(const std::string& path, TRgbImage& image);

// Writes the picture as a PNG file: with a palette when it has at most 256 colours (the frames
// of a run usually do: a background colour and the shades of a phrase on it), as RGB
// otherwise. Returns an empty string, or what went wrong.
std::string WritePng(const std::string& path, const TRgbImage& image);
