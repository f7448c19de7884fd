// The process: the display of this run, then the platform's start-up, which runs the program.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/Process.h"
#include "platform/StandardStreams.h"
#include "platform/backends/OpenDisplay.h"
#include "platform/windows/Application.h"

namespace {

// The main thread's stack: its top (near main's frame) and how far down it may grow.
uintptr_t StackTop = 0;
uintptr_t StackLimit = 0;
char StackMessage[192];
size_t StackMessageLength = 0;

// A fault inside the stack's reach is the stack running out: said in one line, then the
// process ends as the fault would have ended it.
void OnSegmentationFault(int signal, siginfo_t* info, void*) {
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    constexpr uintptr_t Slack = 1 << 20;  // the guard pages and the frame that ran over
    if (StackMessageLength && at < StackTop && at + StackLimit + Slack >= StackTop)
        (void)!write(2, StackMessage, StackMessageLength);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// Installs OnSegmentationFault on a stack of its own, when the stack's limit is small enough
// to be the likely cause of a fault (a few hundred KiB); costs nothing otherwise.
void NameAStackThatRunsOut() {
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur >= (rlim_t(1) << 20))
        return;
    int here = 0;
    StackTop = reinterpret_cast<uintptr_t>(&here);
    StackLimit = uintptr_t(limit.rlim_cur);
    StackMessageLength = size_t(std::snprintf(
        StackMessage, sizeof StackMessage,
        "sorvel: the stack ran out: its limit (ulimit -s) is %lu KiB; Sorvel needs 128 KiB\n",
        static_cast<unsigned long>(limit.rlim_cur / 1024)));
    static char alternate[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternate;
    stack.ss_size = sizeof alternate;
    if (sigaltstack(&stack, nullptr) != 0) return;
    struct sigaction action {};
    action.sa_sigaction = OnSegmentationFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
    OpenMissingStandardStreams();
    NameAStackThatRunsOut();
    std::unique_ptr<TDisplay> display = OpenDisplay();
    SetCurrentDisplay(display.get());
    const int status = OwlStart(argc, argv);
    SetCurrentDisplay(nullptr);
    // -1 (a failure the user did not resume from) reaches the shell as 255.
    return status;
}
