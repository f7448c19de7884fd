// sorvel-idle [DELAY]: starts the sorvel beside it after DELAY without keyboard or pointer
// input, again after each later idle spell, until SIGTERM or SIGINT.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "idle/Delay.h"
#include "idle/Launcher.h"

namespace {

// Used when no argument is given; ParseDelay's result replaces it otherwise.
constexpr std::uint32_t DefaultDelaySeconds = 5 * 60;

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: sorvel-idle [DELAY]\n"
                 "Starts sorvel after DELAY without keyboard or pointer input, and again after\n"
                 "each later idle spell. DELAY is in seconds, or with a unit: 90s, 5m, 1h\n"
                 "(1 s to 9 h; default 5m).\n");
}

// The sorvel in this program's own folder.
std::string DisplayProgram() {
    char path[4096];
    // readlink adds no terminating zero, so the length it returns is what bounds the string built
    // below.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    std::string self(path, static_cast<std::size_t>(length));
    // Keeps everything through the last slash, so /opt/bin/sorvel-idle gives /opt/bin/sorvel.
    return self.substr(0, self.rfind('/') + 1) + "sorvel";
}

}  // namespace

int main(int argc, char** argv) {
    std::uint32_t delay = DefaultDelaySeconds;
    // Tested before the delay is parsed, so a request for help prints to standard output and ends
    // with 0 instead of being reported as a bad delay.
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc > 2) {
        Usage(stderr);
        return 2;
    }
    if (argc == 2) {
        auto parsed = sorvel_idle::ParseDelay(argv[1]);
        if (!parsed) {
            std::fprintf(stderr, "sorvel-idle: \"%s\" is not a delay\n", argv[1]);
            Usage(stderr);
            return 2;
        }
        delay = *parsed;
    }

    std::string program = DisplayProgram();
    // Checked at the start, so a missing display program is reported now and not after the first
    // idle spell. An empty path skips access, which leaves errno as readlink set it.
    if (program.empty() || access(program.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "sorvel-idle: cannot find the display program %s: %s\n",
                     program.empty() ? "beside sorvel-idle" : program.c_str(),
                     std::strerror(errno));
        return 1;
    }

    sorvel_idle::Launcher launcher(program, delay);
    // Run is reached only after Open has succeeded; its result becomes the exit status.
    if (!launcher.Open()) return 1;
    return launcher.Run();
}
