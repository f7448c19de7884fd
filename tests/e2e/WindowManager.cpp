/*
 * Provides the desktop a test runs its program in: the environment and, if the case has a command,
 * a window manager as a child process. The constructor blocks until the manager is announced, has
 * ended or the wait runs out, and keeps a failure as text, so callers must read Error() before
 * going on.
 */
#include "tests/e2e/WindowManager.h"

#include <signal.h>

#include "tests/e2e/DesktopClient.h"
#include "tests/e2e/ProcessTable.h"
#include "tests/e2e/SorvelOnX.h"

namespace e2e {

TEnvironment SessionEnvironment(const std::string& display) {
    TEnvironment env = ProgramEnvironment({"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
    env.Set["DISPLAY"] = display;
    env.Set["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";
    env.Set["NO_AT_BRIDGE"] = "1";
    return env;
}

// Built once and kept until the process ends, so test parameters can hold pointers to the entries.
const std::vector<TWindowManagerCase>& WindowManagerCases() {
    // xfwm4 keeps its settings behind a session bus and ends without one.
    static const std::vector<TWindowManagerCase> cases = {
        {"NoWindowManager", {}},
        {"Openbox", {"/usr/bin/openbox", "--sm-disable"}},
        {"Xfwm4Compositing",
         {"/usr/bin/dbus-run-session", "--", "/usr/bin/xfwm4", "--compositor=on",
          "--sm-client-disable"}},
    };
    return cases;
}

TWindowManager::TWindowManager(const std::string& display, const TWindowManagerCase& which) {
    // Leaves Manager null and Why empty, which counts as success.
    if (which.Command.empty()) return;
    Manager = std::make_unique<TChildProcess>(
        which.Command[0], std::vector<std::string>(which.Command.begin() + 1, which.Command.end()),
        SessionEnvironment(display), SIGKILL);
    TDesktopClient desk(display);
    if (!Eventually([&] { return desk.WindowManagerRunning() || !Manager->Running(); }))
        Why = std::string(which.Name) + " did not announce itself";
    else if (!Manager->Running())
        Why = std::string(which.Name) + " ended: " + Manager->Output();
}

TWindowManager::~TWindowManager() {
    if (!Manager) return;
    // A launcher such as dbus-run-session ends its helpers once its child has ended.
    for (pid_t child : ProcessTable::ChildrenOf(Manager->Pid())) kill(child, SIGTERM);
    // Comes after the loop because children of an ended launcher get another parent and could no
    // longer be found by its pid.
    Manager->Stop(SIGTERM, std::chrono::seconds(10));
}

}  // namespace e2e
