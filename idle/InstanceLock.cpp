/*
 * Takes an flock without waiting on a per-display file and writes its own pid there, which a
 * second copy reads to say who holds the lock.
 */
#include "idle/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sorvel_idle {

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) close(fd_);
}

bool InstanceLock::Take(std::string* why) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return true;
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display) display = std::getenv("DISPLAY");
    std::string key = display && *display ? display : "none";
    // WAYLAND_DISPLAY may be an absolute path, and a slash would name a folder: /tmp/wl-1 becomes
    // _tmp_wl-1.
    for (char& c : key)
        if (c == '/') c = '_';
    std::string path = std::string(runtime) + "/sorvel-idle-" + key + ".lock";
    // The lock lasts while a descriptor from this open exists, so close-on-exec keeps the started
    // display from holding it after this program ends.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return true;  // A folder we cannot write to: go on without the lock.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        char pid[32] = {};
        ssize_t n = pread(fd_, pid, sizeof pid - 1, 0);
        std::string holder = n > 0 ? std::string(pid, static_cast<std::size_t>(n)) : "";
        while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' '))
            holder.pop_back();
        *why = "another sorvel-idle" + (holder.empty() ? "" : " (pid " + holder + ")") +
               " already runs for " + (display && *display ? display : "this session") +
               "; not starting a second";
        close(fd_);
        fd_ = -1;
        return false;
    }
    std::string pid = std::to_string(getpid()) + "\n";
    // Emptying the file first matters when the new pid is shorter: 99 written over 12345 would
    // leave a stray 45 behind.
    if (ftruncate(fd_, 0) == 0 && pwrite(fd_, pid.data(), pid.size(), 0) < 0) {
        // The pid is only for the message a second copy gives.
    }
    return true;
}

}  // namespace sorvel_idle
