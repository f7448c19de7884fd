// Watches a phrase cross the screen of an X server, and what the program that draws it costs
// meanwhile: from one row of the screen, read every few milliseconds, the x of the phrase's
// rightmost ink pixel; from /proc, the processor time of all the program's threads.
//
//   sorvel_xwatch DISPLAY PID ROW STEP [TIMEOUT-SECONDS [SERVER-PID]]
//
// ROW is a screen row that only the watched phrase inks; STEP its pixels per scroll event.
// The phrase's columns all move STEP pixels per event, so between two readings the events
// delivered are the distance the rightmost ink moved divided by STEP. The measured stretch
// runs from the first reading with ink 100 pixels or more from the left edge to the last
// one before the ink comes within 100 pixels of the right edge. The screen is read every
// 5 ms until the stretch starts, then every 50 ms, so that the watcher's own requests add
// little to the server's time. Prints the figures, or
// exits 1 when the phrase did not cross within the timeout (default 600 s). With SERVER-PID,
// the X server's processor time over the same stretch is printed too, and a last line holds
// the events and both times alone, for scripts: "events EVENTS program SECONDS server SECONDS
// from T0 to T1", T0 and T1 the stretch's ends in seconds of the realtime clock (the clock of
// strace -ttt, so that a trace can be cut to the stretch).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

struct TDisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using TDisplay = std::unique_ptr<Display, TDisplayCloser>;

struct TImageDestroyer {
    void operator()(XImage* i) const { XDestroyImage(i); }
};
using TImage = std::unique_ptr<XImage, TImageDestroyer>;

double Seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double WallSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Processor time of every thread of the process, in seconds (the first field of each
// thread's schedstat is its time on a processor in nanoseconds); nothing once it is gone.
std::optional<double> ProcessCpuSeconds(int pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return std::nullopt;
    double total = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
        unsigned long long ns = 0;
        if (stat >> ns) total += double(ns) / 1e9;
    }
    closedir(dir);
    return total;
}

// The x of the rightmost pixel of row that differs from the screen's top-left pixel (where
// no phrase ever is), or -1 when none does.
int RightmostInk(Display* dpy, int width, int row) {
    const Window root = DefaultRootWindow(dpy);
    TImage corner(XGetImage(dpy, root, 0, 0, 1, 1, AllPlanes, ZPixmap));
    TImage line(XGetImage(dpy, root, 0, row, unsigned(width), 1, AllPlanes, ZPixmap));
    if (!corner || !line) return -1;
    const unsigned long background = XGetPixel(corner.get(), 0, 0);
    for (int x = width - 1; x >= 0; --x)
        if (XGetPixel(line.get(), x, 0) != background) return x;
    return -1;
}

struct TReading {
    double At = 0;   // seconds
    int Ink = -1;    // x of the rightmost ink pixel
    double Cpu = 0;  // seconds of processor time
    double ServerCpu = 0;
    double Wall = 0;  // seconds of the realtime clock
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s DISPLAY PID ROW STEP [TIMEOUT-SECONDS [SERVER-PID]]\n",
                     argv[0]);
        return 2;
    }
    TDisplay dpy(XOpenDisplay(argv[1]));
    if (!dpy) {
        std::fprintf(stderr, "cannot open display %s\n", argv[1]);
        return 2;
    }
    const int pid = std::atoi(argv[2]), row = std::atoi(argv[3]), step = std::atoi(argv[4]);
    const double timeout = argc > 5 ? std::atof(argv[5]) : 600;
    const int server = argc > 6 ? std::atoi(argv[6]) : 0;
    const int width = DisplayWidth(dpy.get(), DefaultScreen(dpy.get()));
    constexpr int Margin = 100;  // pixels

    const double end = Seconds() + timeout;
    std::optional<TReading> first, last;
    while (Seconds() < end) {
        const int ink = RightmostInk(dpy.get(), width, row);
        const double at = Seconds(), wall = WallSeconds();
        const std::optional<double> cpu = ProcessCpuSeconds(pid);
        if (!cpu) {
            std::fprintf(stderr, "the program ended before the phrase crossed\n");
            return 1;
        }
        const TReading reading{at, ink, *cpu, server ? ProcessCpuSeconds(server).value_or(0) : 0,
                               wall};
        const bool inside = ink >= Margin && ink < width - Margin;
        if (!first && inside) first = reading;
        if (first && inside && ink >= first->Ink) last = reading;
        if (first && !inside) break;
        // Each reading is two requests the server answers, and the server's time is part of
        // the figures: once the crossing is seen, a reading every 50 ms keeps that cost to a
        // few microseconds an event. The events are counted from where the ink is, so the
        // stretch loses nothing by it.
        std::this_thread::sleep_for(std::chrono::milliseconds(first ? 50 : 5));
    }
    if (!first || !last || last->At <= first->At) {
        std::fprintf(stderr, "no crossing seen on row %d within %.0f s\n", row, timeout);
        return 1;
    }
    const double seconds = last->At - first->At;
    const double events = double(last->Ink - first->Ink) / step;
    const double cpu = last->Cpu - first->Cpu;
    std::printf(
        "crossing seen for %.2f s (x %d to %d): %.0f scroll events, %.1f per second; "
        "processor time %.3f s, %.2f%% of one core\n",
        seconds, first->Ink, last->Ink, events, events / seconds, cpu, 100 * cpu / seconds);
    if (server) {
        const double serverCpu = last->ServerCpu - first->ServerCpu;
        std::printf("X server processor time %.3f s, %.2f%% of one core\n", serverCpu,
                    100 * serverCpu / seconds);
        std::printf("events %.0f program %.6f server %.6f from %.6f to %.6f\n", events, cpu,
                    serverCpu, first->Wall, last->Wall);
    }
    return 0;
}
