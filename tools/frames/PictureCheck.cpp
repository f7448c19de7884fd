// sorvel-picture-check: says whether a picture that sorvel-frames wrote shows what it should.
//
//   sorvel-picture-check --phrase PNG TOP HEIGHT WHEEL_INDEX
//       a phrase half-way across the screen, in its band (screen rows TOP to TOP + HEIGHT - 1,
//       TOP may be negative) on the wheel's colour WHEEL_INDEX: every pixel outside the band
//       has that colour; every pixel inside it lies between that colour and black (black
//       glyphs, smoothed on the background); the ink (the pixels that are not the background)
//       includes black, spans at least a third of the band's rows and reaches the middle
//       quarter of the picture's columns
//   sorvel-picture-check --wheel PNG
//       the wheel strip: 2401 columns, each one colour from top to bottom, column i the
//       wheel's entry i, with red, yellow, green, cyan, blue, magenta and red again at
//       columns 0, 800, 1050, 1300, 1600, 2000 and 2400
//
// Prints what it found and exits with 0, or names the first thing wrong and exits with 1;
// exits with 2 on wrong arguments.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "animation/Wheel.h"
#include "tools/frames/RgbImage.h"

namespace {

constexpr int WheelEntries = 2401;

int Usage() {
    std::fputs(
        "usage: sorvel-picture-check --phrase PNG TOP HEIGHT WHEEL_INDEX\n"
        "       sorvel-picture-check --wheel PNG\n",
        stderr);
    return 2;
}

std::optional<long> ParseNumber(const char* text, long low, long high) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) return std::nullopt;
    return value;
}

std::string Hex(COLORREF c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

std::string At(int x, int y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

int Fail(const std::string& path, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), what.c_str());
    return 1;
}

std::vector<WheelEntry> Wheel() {
    std::vector<WheelEntry> wheel(WheelEntries);
    FillWheel(wheel.data(), WheelEntries);
    return wheel;
}

// True iff every channel of c lies between black and the same channel of background (one
// step of rounding above it allowed): a black glyph's pixel smoothed onto that background.
bool BetweenBlackAnd(COLORREF c, COLORREF background) {
    return GetRValue(c) <= GetRValue(background) + 1 && GetGValue(c) <= GetGValue(background) + 1 &&
           GetBValue(c) <= GetBValue(background) + 1;
}

int CheckPhrase(const std::string& path, int top, int height, int wheelIndex) {
    TRgbImage picture(0, 0);
    if (const std::string error = ReadPng(path, picture); !error.empty()) return Fail(path, error);
    const COLORREF background = PackColor(Wheel()[size_t(wheelIndex)]);
    const int first = std::max(top, 0);
    const int end = std::min(top + height, picture.Height);
    if (first >= end) return Fail(path, "the band lies wholly off the picture");

    int inkTop = -1, inkBottom = -1;  // rows
    bool black = false;
    bool middle = false;
    const int middleLeft = picture.Width * 3 / 8, middleRight = picture.Width * 5 / 8;
    for (int y = 0; y < picture.Height; ++y) {
        const bool inBand = y >= first && y < end;
        for (int x = 0; x < picture.Width; ++x) {
            const COLORREF c = picture.At(x, y);
            if (c == background) continue;
            if (!inBand)
                return Fail(path, "pixel " + At(x, y) + " outside the band (rows " +
                                      std::to_string(top) + " to " +
                                      std::to_string(top + height - 1) + ") is " + Hex(c) +
                                      ", not the background " + Hex(background));
            if (!BetweenBlackAnd(c, background))
                return Fail(path, "pixel " + At(x, y) + " in the band is " + Hex(c) +
                                      ", which is not black ink on the background " +
                                      Hex(background));
            if (inkTop < 0) inkTop = y;
            inkBottom = y;
            black = black || c == RGB(0, 0, 0);
            middle = middle || (x >= middleLeft && x < middleRight);
        }
    }
    if (inkTop < 0) return Fail(path, "no ink in the band: the phrase is not there");
    if (!black) return Fail(path, "no black pixel: the phrase is not drawn in black");
    if ((inkBottom - inkTop + 1) * 3 < end - first)
        return Fail(path, "the ink spans rows " + std::to_string(inkTop) + " to " +
                              std::to_string(inkBottom) + ", less than a third of the band");
    if (!middle) return Fail(path, "no ink in the middle of the picture: not half-way across");
    std::printf("%s: ink in rows %d to %d of the band %d to %d on %s\n", path.c_str(), inkTop,
                inkBottom, top, top + height - 1, Hex(background).c_str());
    return 0;
}

int CheckWheel(const std::string& path) {
    TRgbImage strip(0, 0);
    if (const std::string error = ReadPng(path, strip); !error.empty()) return Fail(path, error);
    if (strip.Width != WheelEntries || strip.Height < 1)
        return Fail(path, "the strip is " + std::to_string(strip.Width) + "x" +
                              std::to_string(strip.Height) + ", not 2401 columns wide");
    struct TLandmark {
        int Column;
        COLORREF Colour;
    };
    for (const TLandmark& l : {TLandmark{0, RGB(255, 0, 0)}, TLandmark{800, RGB(255, 255, 0)},
                               TLandmark{1050, RGB(0, 255, 0)}, TLandmark{1300, RGB(0, 255, 255)},
                               TLandmark{1600, RGB(0, 0, 255)}, TLandmark{2000, RGB(255, 0, 255)},
                               TLandmark{2400, RGB(255, 0, 0)}}) {
        if (strip.At(l.Column, 0) != l.Colour)
            return Fail(path, "column " + std::to_string(l.Column) + " is " +
                                  Hex(strip.At(l.Column, 0)) + ", not " + Hex(l.Colour));
    }
    const std::vector<WheelEntry> wheel = Wheel();
    for (int x = 0; x < strip.Width; ++x) {
        const COLORREF want = PackColor(wheel[size_t(x)]);
        for (int y = 0; y < strip.Height; ++y)
            if (strip.At(x, y) != want)
                return Fail(path, "pixel " + At(x, y) + " is " + Hex(strip.At(x, y)) +
                                      ", not wheel entry " + std::to_string(x) + " " + Hex(want));
    }
    std::printf("%s: the 2401 wheel entries, one column each, %d rows high\n", path.c_str(),
                strip.Height);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--wheel") return CheckWheel(args[1]);
    if (args.size() == 5 && args[0] == "--phrase") {
        const auto top = ParseNumber(argv[3], -100000, 100000);
        const auto height = ParseNumber(argv[4], 1, 100000);
        const auto index = ParseNumber(argv[5], 0, WheelEntries - 1);
        if (!top || !height || !index) return Usage();
        return CheckPhrase(args[1], int(*top), int(*height), int(*index));
    }
    return Usage();
}
