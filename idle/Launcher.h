#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "idle/Bus.h"
#include "idle/IdleSource.h"
#include "idle/Inhibitors.h"
#include "idle/InstanceLock.h"

namespace sorvel_idle {

// Starts the display after each idle spell and waits for it to end.
//
//   Waiting     the source counts the delay; when it runs out the display starts, unless
//               something inhibits idle: then Inhibited.
//   Running     the display runs; nothing else starts. When it ends, Waiting if there was input
//               since the source last reported idle, else AfterRun.
//   AfterRun    waits for input; then Waiting.
//   Inhibited   the delay ran out while inhibited. Input: Waiting. The last inhibitor gone: a
//               whole delay is counted again from then (Countdown), as if the inhibit had been
//               input all along.
//   Countdown   input: Waiting; the delay over: starts the display, or Inhibited again.
class Launcher : public IdleListener {
public:
    // program: the display program's path; delaySeconds: the delay, in seconds.
    Launcher(std::string program, std::uint32_t delaySeconds);
    ~Launcher() override;

    // Finds an idle source; false (with the reasons printed) when there is none.
    bool Open();
    // Runs until SIGTERM or SIGINT (0) or until the idle source is lost (1).
    int Run();

    void Idle() override;
    void Active() override;

private:
    enum class State { Waiting, Running, AfterRun, Inhibited, Countdown };

    void IdleOver();
    void Released();
    void StartDisplay();
    void Reap();
    void StopDisplay();
    void ArmCountdown(bool on);

    std::string program_;
    std::uint32_t delaySeconds_;
    State state_ = State::Waiting;
    bool userIdle_ = false;
    pid_t child_ = -1;
    int signalFd_ = -1;
    int timerFd_ = -1;
    InstanceLock lock_;
    std::unique_ptr<Bus> bus_;
    std::unique_ptr<Inhibitors> inhibitors_;
    std::unique_ptr<IdleSource> source_;
};

}  // namespace sorvel_idle
