#pragma once

#include <string>

namespace sorvel_idle {

// What an idle source reports: the user has given no input for the whole delay, or has given
// input again after such a spell. Each call of Idle is followed by at most one call of Active
// before the next Idle.
class IdleListener {
public:
    virtual ~IdleListener() = default;
    virtual void Idle() = 0;
    virtual void Active() = 0;
};

// One way of learning of the user's idle time, made for one delay. The loop polls Fd (when it
// is not -1) for input and calls Dispatch when there is some, or when the poll reports an
// error on it; Prepare runs before every poll.
class IdleSource {
public:
    virtual ~IdleSource() = default;
    // The name users see in messages, e.g. "Wayland ext_idle_notifier_v1".
    virtual std::string Name() const = 0;
    virtual int Fd() const = 0;
    // Sends what is queued. False (with Error set) when the connection is gone.
    virtual bool Prepare() { return true; }
    // Reads and handles what arrived, calling the listener. False (with Error set) when the
    // connection is gone.
    virtual bool Dispatch() = 0;
    const std::string& Error() const { return error_; }

protected:
    std::string error_;
};

}  // namespace sorvel_idle
