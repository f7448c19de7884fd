#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>

#include "idle/IdleSource.h"

namespace sorvel_idle {

// Idle time from the X server's MIT-SCREEN-SAVER extension.
//
// The server's own saver timer is the one thing that honours both ways players keep a screen
// awake on X11: XResetScreenSaver (which also resets the idle time QueryInfo reports) and
// XScreenSaverSuspend (which QueryInfo does not show at all). So, as xss-lock does, the source
// sets the server's saver timeout to the delay and reads the saver's notify events: On is the
// delay without input, Off is input again. It registers an external saver of its own (a 1x1
// input-only window) so that the server shows nothing itself when its saver turns on, and it
// puts the server's saver settings back as they were when it ends.
class X11Idle : public IdleSource {
public:
    // Null (and why in *why) when there is no X server or it lacks the extension.
    static std::unique_ptr<X11Idle> Open(std::uint32_t delaySeconds, IdleListener& listener,
                                         std::string* why);
    ~X11Idle() override;

    std::string Name() const override { return "X11 MIT-SCREEN-SAVER"; }
    int Fd() const override { return xcb_get_file_descriptor(connection_); }
    bool Prepare() override;
    bool Dispatch() override;

private:
    X11Idle(xcb_connection_t* connection, IdleListener& listener)
        : connection_(connection), listener_(listener) {}
    bool Start(std::uint32_t delaySeconds, std::string* why);

    xcb_connection_t* connection_;
    IdleListener& listener_;
    xcb_window_t root_ = 0;
    std::uint8_t notifyEvent_ = 0;
    bool settingsChanged_ = false;
    bool idle_ = false;
    // The server's saver settings before this source changed them.
    std::int16_t oldTimeout_ = 0;
    std::int16_t oldInterval_ = 0;
    std::uint8_t oldBlanking_ = 0;
    std::uint8_t oldExposures_ = 0;
};

}  // namespace sorvel_idle
