// How long a program takes from its exec to a full red screen on an X server.
//
//   sorvel_first_red DISPLAY PROGRAM [ARGS...]
//
// Starts PROGRAM with DISPLAY set, reads five pixels of the screen (the corners and the
// centre) every millisecond until all are red, prints the milliseconds since the exec, then
// ends the program with SIGTERM and waits for it. Exits 1 when the screen was not red within
// 10 s or the program ended first.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

double Seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool Red(Display* dpy, Window root, int x, int y) {
    XImage* image = XGetImage(dpy, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const bool red = (XGetPixel(image, 0, 0) & 0xFFFFFF) == 0xFF0000;
    XDestroyImage(image);
    return red;
}

void End(pid_t child) {
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DISPLAY PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    Display* dpy = XOpenDisplay(argv[1]);
    if (!dpy) {
        std::fprintf(stderr, "cannot open display %s\n", argv[1]);
        return 2;
    }
    const int screen = DefaultScreen(dpy);
    const int w = DisplayWidth(dpy, screen), h = DisplayHeight(dpy, screen);
    const Window root = RootWindow(dpy, screen);
    const int points[5][2] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2}};

    const double start = Seconds();
    const pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        setenv("DISPLAY", argv[1], 1);
        unsetenv("WAYLAND_DISPLAY");
        execv(argv[2], argv + 2);
        _exit(127);
    }
    while (Seconds() - start < 10) {
        bool all = true;
        for (const auto& p : points) all = all && Red(dpy, root, p[0], p[1]);
        if (all) {
            std::printf("%.1f\n", (Seconds() - start) * 1000);
            End(child);
            XCloseDisplay(dpy);
            return 0;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "%s ended before the screen was red\n", argv[2]);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::fprintf(stderr, "the screen was not red within 10 s\n");
    End(child);
    return 1;
}
