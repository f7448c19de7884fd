/*
 * Reads the processor time, parent and command line of processes from the text files Linux keeps
 * under /proc. CpuTime and ChildrenOf both go through StatFields, which splits the one-line stat
 * file, while CommandLine reads a file of its own. Nothing is kept between calls, so a process
 * that ends before its file is read gives an empty result or is left out, not an error.
 */
#include "tests/e2e/ProcessTable.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace ProcessTable {

namespace {

struct TDirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using TDir = std::unique_ptr<DIR, TDirCloser>;

// The fields of /proc/PID/stat after the command name, which may itself hold spaces and
// parentheses: fields[0] is the state (field 3 of proc(5)), fields[1] the parent (field 4).
std::optional<std::vector<std::string>> StatFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return std::nullopt;
    // The last ')' ends the name whatever the name holds: "7 (a) b) S 1" gives "S" and "1".
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(text.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    return fields;
}

}  // namespace

std::optional<std::chrono::milliseconds> CpuTime(pid_t pid) {
    const auto fields = StatFields(pid);
    // utime and stime are fields 14 and 15 of proc(5), in clock ticks.
    if (!fields || fields->size() < 13) return std::nullopt;
    // Field n of proc(5) sits at index n - 3, hence 11 and 12 here and the 13 entries required
    // above.
    const long long ticks = std::atoll((*fields)[11].c_str()) + std::atoll((*fields)[12].c_str());
    const long perSecond = sysconf(_SC_CLK_TCK);
    // Multiplying before dividing keeps fractions of a second: 250 ticks at 100 per second are
    // 2500 ms.
    return std::chrono::milliseconds(ticks * 1000 / (perSecond > 0 ? perSecond : 100));
}

std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    TDir proc(opendir("/proc"));
    if (!proc) return children;
    while (const dirent* entry = readdir(proc.get())) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Skips entries whose name is not wholly a number, such as "self" or "meminfo".
        if (end == entry->d_name || *end != '\0') continue;
        const auto fields = StatFields(pid_t(pid));
        if (fields && fields->size() > 1 && std::atol((*fields)[1].c_str()) == parent)
            children.push_back(pid_t(pid));
    }
    return children;
}

std::string CommandLine(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    for (char& c : text)
        if (c == '\0') c = ' ';
    return text;
}

}  // namespace ProcessTable
