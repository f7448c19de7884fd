// Temporary: a plain box until the shared failure box is merged. Weak, so the real one wins.
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdio>

#include "platform/backends/shared/FailureBox.h"

__attribute__((weak))
TFailureBox::TFailureBox(std::string caption, std::string text, TMessageBoxButtons buttons)
    : Caption(std::move(caption)), Text(std::move(text)), Buttons(buttons), W(320), H(120) {}

// The band goes over the top 20 rows of the first fill, so the order of the two fills matters.
__attribute__((weak)) void TFailureBox::Draw(TSurface& surface) const {
    surface.FillRect(RECT{0, 0, W, H}, 0xc0c0c0);
    surface.FillRect(RECT{0, 0, W, 20}, 0x000080);
}

// With YesNo buttons, y or Return gives Yes and n or Escape gives No; with other buttons all four
// give Ok. Any other key gives no result.
__attribute__((weak)) std::optional<TMessageBoxResult> TFailureBox::Key(uint32_t keysym, bool) {
    const bool yesNo = Buttons == TMessageBoxButtons::YesNo;
    // Shift turns XKB_KEY_y into XKB_KEY_Y, a different keysym, so both are compared.
    if (keysym == XKB_KEY_y || keysym == XKB_KEY_Y || keysym == XKB_KEY_Return)
        return yesNo ? TMessageBoxResult::Yes : TMessageBoxResult::Ok;
    if (keysym == XKB_KEY_n || keysym == XKB_KEY_N || keysym == XKB_KEY_Escape)
        return yesNo ? TMessageBoxResult::No : TMessageBoxResult::Ok;
    return std::nullopt;
}

__attribute__((weak)) std::optional<TMessageBoxResult> TFailureBox::Pointer(int, int, bool) {
    return std::nullopt;
}

__attribute__((weak)) void WriteBoxToStandardError(const std::string& caption,
                                                   const std::string& text) {
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
    // Gets the text out even where standard error was given a buffer and the process ends abruptly
    // afterwards.
    std::fflush(stderr);
}
