#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// What /proc tells about other processes of the machine.
namespace ProcessTable {

// Processor time (user and system) that process `pid` has used so far; nothing once it is
// gone (a zombie still answers).
std::optional<std::chrono::milliseconds> CpuTime(pid_t pid);

// The processes whose parent is `parent`, as far as they are still there.
std::vector<pid_t> ChildrenOf(pid_t parent);

// The process's command line with spaces between its words; empty when it is gone.
std::string CommandLine(pid_t pid);

}  // namespace ProcessTable
