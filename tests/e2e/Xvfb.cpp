/*
 * Runs Xvfb for one test through StartXServer, which fills in the display name or the reason for
 * failure. The destructor stops the server with SIGTERM and leaves the cleanup to it, whereas Kill
 * uses SIGKILL and so has to remove the socket and lock file itself. Both do nothing when no
 * server was started.
 */
#include "tests/e2e/Xvfb.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/e2e/XServer.h"

TXvfb::TXvfb(int width, int height, int depth, const std::vector<std::string>& options)
    : ScreenWidth(width), ScreenHeight(height) {
    std::vector<std::string> args = {"-screen",
                                     "0",
                                     std::to_string(ScreenWidth) + "x" +
                                         std::to_string(ScreenHeight) + "x" + std::to_string(depth),
                                     "-nolisten",
                                     "tcp",
                                     "-br",
                                     "-noreset"};
    args.insert(args.end(), options.begin(), options.end());
    Server = StartXServer("/usr/bin/Xvfb", args, DisplayName, Why);
}

TXvfb::~TXvfb() {
    if (Server) Server->Stop(SIGTERM, std::chrono::seconds(10));
}

void TXvfb::Kill() {
    if (!Server || !Server->Running()) return;
    Server->Stop(SIGKILL, std::chrono::seconds(10));
    RemoveLeftovers();
}

// For the display ":99" the files are /tmp/.X99-lock and /tmp/.X11-unix/X99.
void TXvfb::RemoveLeftovers() {
    if (DisplayName.empty()) return;
    const std::string number = DisplayName.substr(1);
    // The lock file holds the owner's process id; another server's is left alone.
    const std::string lock = "/tmp/.X" + number + "-lock";
    // Stays -1 when there is no lock file; that matches no process id, so nothing is removed.
    pid_t owner = -1;
    std::ifstream(lock) >> owner;
    if (owner != Server->Pid()) return;
    std::remove(("/tmp/.X11-unix/X" + number).c_str());
    std::remove(lock.c_str());
}
