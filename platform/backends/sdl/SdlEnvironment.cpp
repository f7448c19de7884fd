/*
 * Decides from environment variables and socket files what SDL will find when its video starts.
 * The checks only stat a socket and never connect, so a socket file with no listener still counts
 * as there. KeepOffAutoStartedSessionBus is the one function here that changes the environment, so
 * it has to run before libdbus looks for its bus.
 */
#include "platform/backends/sdl/SdlEnvironment.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {

// A variable set to an empty string counts as unset.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

bool IsSocket(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The directory libwayland and libdbus look in, when it is usable (an absolute path).
std::string RuntimeDir() {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    return dir && dir[0] == '/' ? dir : "";
}

bool WaylandReachable() {
    if (Set("WAYLAND_SOCKET")) return true;  // a connection handed down by a launcher
    // A relative name is looked up in the runtime directory: wayland-1 with /run/user/1000 becomes
    // /run/user/1000/wayland-1.
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const std::string display = name && *name ? name : "wayland-0";
    if (display[0] == '/') return IsSocket(display);
    const std::string dir = RuntimeDir();
    return !dir.empty() && IsSocket(dir + "/" + display);
}

}  // namespace

void KeepOffAutoStartedSessionBus() {
    if (Set("DBUS_SESSION_BUS_ADDRESS")) return;
    const std::string dir = RuntimeDir();
    if (!dir.empty() && IsSocket(dir + "/bus")) return;  // libdbus finds the user's bus there
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

std::string PlainlyNoDisplay() {
    if (Set("SDL_VIDEODRIVER") || Set("DISPLAY") || WaylandReachable()) return {};
    return "DISPLAY is not set and no Wayland compositor was found";
}

bool VideoDriverAskedFor(const std::string& driver) {
    const char* list = std::getenv("SDL_VIDEODRIVER");
    if (!list) return false;
    const std::string all(list);
    size_t start = 0;
    // For "x11,wayland" the items start at 0 and 4; start then becomes 12, past the length 11, and
    // the loop ends.
    while (start <= all.size()) {
        size_t end = all.find(',', start);
        if (end == std::string::npos) end = all.size();
        const std::string item = all.substr(start, end - start);
        if (!item.empty() && strcasecmp(item.c_str(), driver.c_str()) == 0) return true;
        start = end + 1;
    }
    return false;
}
