#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/ChildProcess.h"

class TDesktopClient;

namespace e2e {

// The environment of a program of a desktop session on `display`: no Wayland, no session bus
// started on its behalf (libdbus would launch one that outlives the test), no accessibility bus.
TEnvironment SessionEnvironment(const std::string& display);

// A window manager the end-to-end tests run beside the program.
struct TWindowManagerCase {
    const char* Name;
    std::vector<std::string> Command;  // empty: none
};

// No window manager, openbox, and xfwm4 with its compositor on (a compositing manager sends
// no VisibilityNotify).
const std::vector<TWindowManagerCase>& WindowManagerCases();

// A window manager started on a test's server for the test's length; waits until it has
// announced itself. Error() is empty once it runs (or when none was asked for).
class TWindowManager {
public:
    TWindowManager(const std::string& display, const TWindowManagerCase& which);
    ~TWindowManager();
    TWindowManager(const TWindowManager&) = delete;
    TWindowManager& operator=(const TWindowManager&) = delete;

    const std::string& Error() const { return Why; }

private:
    std::unique_ptr<TChildProcess> Manager;
    std::string Why;
};

}  // namespace e2e
