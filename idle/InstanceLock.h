#pragma once

#include <string>

namespace sorvel_idle {

// One sorvel-idle per display: a lock file in $XDG_RUNTIME_DIR named after WAYLAND_DISPLAY (or,
// without it, DISPLAY), held with flock for as long as the object lives. Without
// XDG_RUNTIME_DIR there is no lock.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False (and why in *why) when another sorvel-idle holds the lock.
    bool Take(std::string* why);

private:
    int fd_ = -1;
};

}  // namespace sorvel_idle
