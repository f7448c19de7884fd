#include <cstdio>

#include "platform/Except.h"
#include "platform/backends/OpenDisplay.h"
#include "platform/backends/shared/FailureBox.h"
#include "platform/backends/shared/Wait.h"

namespace {

// The display of a run that reached no windowing system: it says so once, shows nothing, and
// writes every failure box's text to standard error. Signals keep their usual effect.
class TNoDisplay final : public TDisplay {
public:
    explicit TNoDisplay(std::string reason) : Reason(std::move(reason)) {
        std::fprintf(stderr,
                     "sorvel: no display: %s; start it inside an X11 or Wayland session, or set "
                     "DISPLAY to a running X server\n",
                     Reason.c_str());
        std::fflush(stderr);
    }

    int ScreenWidth() override { return 0; }
    int ScreenHeight() override { return 0; }
    void OpenWindow() override { throw TXWindow(TXWindow::IDS_WINDOWCREATEFAIL); }
    void CloseWindow() override {}
    TSurface* Screen() override { return nullptr; }
    TClock& Clock() override { return Monotonic; }

    // Nothing ever arrives: the deadline passes, and with none there is nothing to wait for,
    // so the loop is asked to close rather than sleep for ever.
    std::optional<TDisplayEvent> WaitEvent(std::optional<int64_t> deadlineMs) override {
        if (!deadlineMs) {
            TDisplayEvent close;
            close.What = TDisplayEvent::Kind::Close;
            return close;
        }
        WaitForInput(-1, nullptr, deadlineMs, Monotonic);
        return std::nullopt;
    }

    void Present() override {}
    void SetCursor(const TCursorShape*) override {}

    TMessageBoxResult MessageBox(const std::string& caption, const std::string& text,
                                 TMessageBoxButtons buttons) override {
        WriteBoxToStandardError(caption, text);
        std::fprintf(stderr, "(no message box could be shown: %s)\n", Reason.c_str());
        std::fflush(stderr);
        return buttons == TMessageBoxButtons::YesNo ? TMessageBoxResult::No : TMessageBoxResult::Ok;
    }

private:
    std::string Reason;
    TMonotonicClock Monotonic;
};

}  // namespace

std::unique_ptr<TDisplay> MakeNoDisplay(const std::string& reason) {
    return std::make_unique<TNoDisplay>(reason);
}
