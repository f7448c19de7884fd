// The SDL display's translation of keys and cursor shapes, on made-up SDL events.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "platform/backends/sdl/SdlInput.h"

namespace {

using Kind = TDisplayEvent::Kind;

// Builds the event by hand, so no window or SDL start-up is needed. The state is derived from the
// type so that the two can't disagree, and fields not set here stay zero through the empty
// initialiser.
SDL_KeyboardEvent Key(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = 0,
                      Uint8 repeat = 0) {
    SDL_KeyboardEvent e{};
    e.type = type;
    e.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.repeat = repeat;
    e.keysym.scancode = scancode;
    e.keysym.sym = sym;
    e.keysym.mod = mod;
    return e;
}

// One key as a position on the keyboard (Scancode), the symbol the layout puts there (Sym) and the
// code expected for the pair. The two inputs are separate because they can disagree.
struct TKeyCase {
    SDL_Scancode Scancode;
    SDL_Keycode Sym;
    uint32_t VirtualKey;
};

class VirtualKeyTest : public ::testing::TestWithParam<TKeyCase> {};

TEST_P(VirtualKeyTest, MapsToTheWindowsCode) {
    const TKeyCase& c = GetParam();
    SDL_Keysym k{};
    k.scancode = c.Scancode;
    k.sym = c.Sym;
    EXPECT_EQ(VirtualKeyOf(k), c.VirtualKey);
}

// SDL's name with only its letters and digits kept, or the code in hex where none are left.
std::string NamePart(const char* sdlName, SDL_Keycode code) {
    // GoogleTest takes only letters, digits and underscores in a parameter's name, so spaces and
    // punctuation have to go: "Left Shift" becomes "LeftShift". "&" leaves nothing and becomes
    // "U26" from its code 0x26.
    std::string part;
    // SDL's names are UTF-8, whose bytes may be negative as plain char; isalnum is undefined for
    // those, hence the cast.
    for (const char* c = sdlName; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) part += *c;
    if (!part.empty()) return part;
    // Room for "U", the eight hex digits of a 32-bit code and the terminator.
    char hex[16];
    std::snprintf(hex, sizeof hex, "U%X", unsigned(code));
    return hex;
}

// The position's name ("KeypadEnter", "Digit0"), and the layout's key where it differs ("QAsA").
std::string KeyCaseName(const TKeyCase& c) {
    const std::string position = NamePart(SDL_GetScancodeName(c.Scancode), 0);
    const std::string key = NamePart(SDL_GetKeyName(c.Sym), c.Sym);
    const std::string name = key == position ? position : position + "As" + key;
    // Position 1 with the ampersand on it gives "1AsU26" and so "Digit1AsU26". Names must stay
    // unique within the suite, which is why the position and a differing key both go in.
    return std::isdigit(static_cast<unsigned char>(name[0])) ? "Digit" + name : name;
}

// Left and right modifiers share one code, and keypad Enter shares Return's, while keypad digits
// keep codes apart from the main row's.
INSTANTIATE_TEST_SUITE_P(
    Keys, VirtualKeyTest,
    ::testing::Values(TKeyCase{SDL_SCANCODE_A, SDLK_a, 'A'}, TKeyCase{SDL_SCANCODE_Z, SDLK_z, 'Z'},
                      // A layout that puts another letter on a position goes by the letter.
                      TKeyCase{SDL_SCANCODE_Q, SDLK_a, 'A'}, TKeyCase{SDL_SCANCODE_0, SDLK_0, '0'},
                      TKeyCase{SDL_SCANCODE_9, SDLK_9, '9'},
                      // ... and a position without a Latin letter keeps the position's.
                      TKeyCase{SDL_SCANCODE_W, SDL_Keycode(0x3C9), 'W'},
                      TKeyCase{SDL_SCANCODE_1, SDLK_AMPERSAND, '1'},
                      TKeyCase{SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, VK_ESCAPE},
                      TKeyCase{SDL_SCANCODE_RETURN, SDLK_RETURN, VK_RETURN},
                      TKeyCase{SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, VK_RETURN},
                      TKeyCase{SDL_SCANCODE_SPACE, SDLK_SPACE, VK_SPACE},
                      TKeyCase{SDL_SCANCODE_F1, SDLK_F1, VK_F1},
                      TKeyCase{SDL_SCANCODE_F10, SDLK_F10, VK_F10},
                      TKeyCase{SDL_SCANCODE_F12, SDLK_F12, 0x7B},
                      TKeyCase{SDL_SCANCODE_F13, SDLK_F13, 0x7C},
                      TKeyCase{SDL_SCANCODE_LEFT, SDLK_LEFT, VK_LEFT},
                      TKeyCase{SDL_SCANCODE_DOWN, SDLK_DOWN, VK_DOWN},
                      TKeyCase{SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, VK_SHIFT},
                      TKeyCase{SDL_SCANCODE_RCTRL, SDLK_RCTRL, VK_CONTROL},
                      TKeyCase{SDL_SCANCODE_LALT, SDLK_LALT, VK_MENU},
                      TKeyCase{SDL_SCANCODE_KP_0, SDLK_KP_0, VK_NUMPAD0},
                      TKeyCase{SDL_SCANCODE_KP_7, SDLK_KP_7, VK_NUMPAD0 + 7},
                      TKeyCase{SDL_SCANCODE_MUTE, SDLK_MUTE, VK_OEM_UNASSIGNED_KEY}),
    [](const testing::TestParamInfo<TKeyCase>& i) { return KeyCaseName(i.param); });

// Flags is compared whole, so a flag that is set without being listed fails the case too.
struct TKindCase {
    const char* Name;
    SDL_KeyboardEvent Event;
    Kind What;
    uint32_t Flags;
};

class KeyEventTest : public ::testing::TestWithParam<TKindCase> {};

TEST_P(KeyEventTest, KindAndFlags) {
    const TDisplayEvent e = KeyEventOf(GetParam().Event);
    // Compared as int so that a mismatch is reported as two readable numbers.
    EXPECT_EQ(int(e.What), int(GetParam().What));
    EXPECT_EQ(e.Flags, GetParam().Flags);
    // Stays 1 even for the auto-repeat case: a held key is told apart by PreviouslyDown, not by
    // this count.
    EXPECT_EQ(e.Repeat, 1u);
}

// Alt turns a key press into SysKeyDown, and F10 is one even without Alt, so its flags stay 0.
// Ctrl held together with Alt makes it a plain KeyDown again, but AltDown remains set. A release
// carries PreviouslyDown as well as Released.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyEventTest,
    ::testing::Values(
        TKindCase{"Plain", Key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a), Kind::KeyDown, 0},
        TKindCase{"Repeat", Key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 0, 1), Kind::KeyDown,
                  KeyFlags::PreviouslyDown},
        TKindCase{"WithAlt", Key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_LALT), Kind::SysKeyDown,
                  KeyFlags::AltDown},
        TKindCase{"AltItself", Key(SDL_KEYDOWN, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT),
                  Kind::SysKeyDown, KeyFlags::AltDown},
        TKindCase{"F10", Key(SDL_KEYDOWN, SDL_SCANCODE_F10, SDLK_F10), Kind::SysKeyDown, 0},
        TKindCase{"AltGrIsCtrlAlt",
                  Key(SDL_KEYDOWN, SDL_SCANCODE_E, SDLK_e, KMOD_RALT | KMOD_LCTRL), Kind::KeyDown,
                  KeyFlags::AltDown},
        TKindCase{"ShiftOrCtrl", Key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT | KMOD_RCTRL),
                  Kind::KeyDown, 0},
        TKindCase{"Extended", Key(SDL_KEYDOWN, SDL_SCANCODE_RIGHT, SDLK_RIGHT), Kind::KeyDown,
                  KeyFlags::Extended},
        TKindCase{"Release", Key(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a), Kind::KeyUp,
                  KeyFlags::PreviouslyDown | KeyFlags::Released}),
    [](const auto& info) { return std::string(info.param.Name); });

// The flags are laid out as the high word of the message parameter, so shifting by 16 puts them in
// place: PreviouslyDown is 1 << 14 and AltDown 1 << 13. The 64-bit casts keep the shifts clear of
// overflow.
TEST(KeyFlagsTest, PreviousStateIsBit30OfTheKeyMessageParameter) {
    EXPECT_EQ(uint64_t(KeyFlags::PreviouslyDown) << 16, uint64_t(1) << 30);
    EXPECT_EQ(uint64_t(KeyFlags::AltDown) << 16, uint64_t(1) << 29);
}

// Nothing checks the pixel count against the size; callers must pass w * h values.
TCursorShape Shape(int w, int h, std::vector<uint8_t> pixels) {
    TCursorShape s;
    s.Width = w;
    s.Height = h;
    s.Pixels = std::move(pixels);
    return s;
}

TEST(CursorBitsTest, EachPixelKindHasItsDataAndMaskBits) {
    using P = TCursorShape;
    const auto bits = CursorBitsOf(Shape(8, 1,
                                         {P::Black, P::White, P::Transparent, P::Inverted, P::Black,
                                          P::Black, P::Transparent, P::White}));
    ASSERT_EQ(bits.Width, 8);
    ASSERT_EQ(bits.Height, 1);
    // Leftmost pixel in the high bit.
    EXPECT_EQ(bits.Data, (std::vector<uint8_t>{0b10011100}));
    // Read with the data byte, this gives each kind its pair of data and mask: Black 1 and 1,
    // White 0 and 1, Transparent 0 and 0, Inverted 1 and 0. The fourth pixel, Inverted, is thus
    // set in the data but clear here.
    EXPECT_EQ(bits.Mask, (std::vector<uint8_t>{0b11001101}));
}

TEST(CursorBitsTest, WidthIsPaddedToWholeBytesWithTransparentPixels) {
    const auto bits = CursorBitsOf(Shape(10, 2, std::vector<uint8_t>(20, TCursorShape::Black)));
    ASSERT_EQ(bits.Width, 16);
    ASSERT_EQ(bits.Height, 2);
    // Each row starts on a new byte. Ten black pixels fill 0xFF and the top two bits of the next
    // byte, 0xC0; the six padding bits are clear in both planes, so the padding doesn't show.
    EXPECT_EQ(bits.Data, (std::vector<uint8_t>{0xFF, 0xC0, 0xFF, 0xC0}));
    EXPECT_EQ(bits.Mask, (std::vector<uint8_t>{0xFF, 0xC0, 0xFF, 0xC0}));
}

TEST(CursorBitsTest, BlankCursorHasNoBitSet) {
    const auto bits =
        CursorBitsOf(Shape(32, 32, std::vector<uint8_t>(32 * 32, TCursorShape::Transparent)));
    ASSERT_EQ(bits.Width, 32);
    // 32 rows of 32 / 8 = 4 bytes make 128.
    EXPECT_EQ(bits.Data, std::vector<uint8_t>(128, 0));
    EXPECT_EQ(bits.Mask, std::vector<uint8_t>(128, 0));
}

TEST(CursorBitsTest, OnlyAnAllTransparentShapeShowsNothing) {
    using P = TCursorShape;
    EXPECT_TRUE(ShowsNothing(CursorBitsOf(Shape(3, 2, std::vector<uint8_t>(6, P::Transparent)))));
    // White sets only a mask bit and Inverted only a data bit, so looking at one plane alone would
    // take one of them for blank.
    for (uint8_t visible : {uint8_t(P::Black), uint8_t(P::White), uint8_t(P::Inverted)}) {
        std::vector<uint8_t> pixels(6, P::Transparent);
        // The last pixel, column 2 of row 1, so a scan that stops after the first row or first
        // byte would miss it.
        pixels[5] = visible;
        EXPECT_FALSE(ShowsNothing(CursorBitsOf(Shape(3, 2, pixels)))) << int(visible);
    }
}

TEST(CursorBitsTest, EmptyShapeGivesNoBits) {
    // A zero size must not be padded up to a byte; the width stays 0.
    EXPECT_EQ(CursorBitsOf(Shape(0, 0, {})).Width, 0);
}

}  // namespace
