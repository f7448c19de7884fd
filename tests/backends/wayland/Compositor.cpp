/*
 * Runs headless sway and weston servers as child processes, each in a scratch folder of its own,
 * and runs client programs against them. Sway and Weston start from Scratch, launch a server and
 * poll for its socket; sway's outputs are then also matched to the order in which it announces
 * them. A step that fails leaves its reason in Why, and the object is returned all the same, so a
 * caller checks Failure() before using it. Clients get their environment from ClientEnv, and their
 * standard output is collected through TChild.
 */
#include "tests/backends/wayland/Compositor.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

void Nap() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// A steady clock, so a change of the system time neither shortens nor stretches the limits below.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool Root() {
    return geteuid() == 0;
}

// The ids used when the user database has no entry named nobody.
struct TNobody {
    uid_t Uid = 65534;
    gid_t Gid = 65534;
};

TNobody Nobody() {
    TNobody who;
    // getpwnam returns storage that a later lookup may overwrite, so the ids are copied out at
    // once.
    if (const passwd* p = getpwnam("nobody")) {
        who.Uid = p->pw_uid;
        who.Gid = p->pw_gid;
    }
    return who;
}

// A file that cannot be opened reads as an empty string, so Log() works before the server has
// written anything.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first entry of dir whose name starts with prefix and that is a socket.
std::string FindSocket(const std::string& dir, const std::string& prefix) {
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            struct stat st;
            // rfind with position 0 matches only at the start of the name. The socket test passes
            // over the lock file, such as wayland-0.lock, that lies beside a Wayland socket and
            // has the same prefix.
            if (name.rfind(prefix, 0) == 0 && stat((dir + "/" + name).c_str(), &st) == 0 &&
                S_ISSOCK(st.st_mode)) {
                found = name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

// The current modes of the outputs of the compositor at socket (a path), in the order it
// announces them; empty when it cannot be reached.
std::vector<TCompositor::TSize> AnnouncedOutputSizes(const std::string& socket) {
    // Outputs and Sizes run in parallel: entry i of one belongs to entry i of the other. The
    // listeners reach both through their data pointer.
    struct TProbe {
        std::vector<wl_output*> Outputs;
        std::vector<TCompositor::TSize> Sizes;
    } probe;
    wl_display* display = wl_display_connect(socket.c_str());
    if (!display) return {};
    // libwayland keeps the pointer to a listener rather than a copy, so both listeners are static.
    static const wl_output_listener outputEvents = [] {
        wl_output_listener l{};
        l.geometry = [](void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                        const char*, int32_t) {};
        l.mode = [](void* data, wl_output* output, uint32_t flags, int32_t w, int32_t h, int32_t) {
            auto* p = static_cast<TProbe*>(data);
            // An output may announce several modes, and only the one in use gives its size.
            if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
            for (size_t i = 0; i < p->Outputs.size(); ++i)
                if (p->Outputs[i] == output) p->Sizes[i] = {w, h};
        };
        l.done = [](void*, wl_output*) {};
        l.scale = [](void*, wl_output*, int32_t) {};
        return l;
    }();
    static const wl_registry_listener registryEvents{
        [](void* data, wl_registry* registry, uint32_t name, const char* interface,
           uint32_t version) {
            if (std::strcmp(interface, wl_output_interface.name) != 0) return;
            auto* p = static_cast<TProbe*>(data);
            // Version 2 is the highest whose events this listener handles. Later versions add
            // events that would find a null handler here, and libwayland aborts on those.
            auto* output = static_cast<wl_output*>(wl_registry_bind(
                registry, name, &wl_output_interface, std::min(version, uint32_t(2))));
            p->Outputs.push_back(output);
            // Keeps the two lists the same length until the mode event arrives. An output that
            // sends no current mode stays 0x0.
            p->Sizes.push_back({0, 0});
            wl_output_add_listener(output, &outputEvents, p);
        },
        [](void*, wl_registry*, uint32_t) {}};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryEvents, &probe);
    // The first round trip delivers the globals and binds the outputs. Their mode events answer
    // those binds, so they are certain to be in only after the second.
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);
    for (wl_output* output : probe.Outputs) wl_output_destroy(output);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return probe.Sizes;
}

// A folder for the compositor's user, mode 0700.
bool MakeOwnedDir(const std::string& path) {
    // Fails too when the folder already exists, so a folder made by someone else is not taken
    // over.
    if (mkdir(path.c_str(), 0700) != 0) return false;
    if (Root()) {
        const TNobody who = Nobody();
        if (chown(path.c_str(), who.Uid, who.Gid) != 0) return false;
    }
    return true;
}

}  // namespace

TChild::TChild(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               bool asNobody) {
    char name[] = "/tmp/sorvel-child-output.XXXXXX";
    OutputFd = mkostemp(name, O_CLOEXEC);
    // The file lives on through its descriptors alone, so no name is left to clean up. The
    // descriptor is closed on exec, but the copy that dup2 puts on standard output is not.
    if (OutputFd >= 0) unlink(name);
    const TNobody who = Nobody();
    const pid_t parent = getpid();
    Id = fork();
    // The parent leaves here, also when fork failed with -1. Everything below runs in the child,
    // which must end in exec or _exit and never return into the test.
    if (Id != 0) return;
    // The child: nothing blocked, dies with the test, its output to the file.
    sigset_t none;
    sigemptyset(&none);
    // A signal mask survives both fork and exec. If the test has SIGTERM blocked for its display,
    // the child would inherit that and ignore the SIGTERM of Stop().
    sigprocmask(SIG_SETMASK, &none, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Had the parent ended before prctl ran, no signal would follow. A changed parent id shows
    // that case.
    if (getppid() != parent) _exit(127);
    if (OutputFd >= 0) dup2(OutputFd, STDOUT_FILENO);
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, STDIN_FILENO);
    if (asNobody && Root()) {
        // The order matters: once setuid has given up root, the groups can no longer be changed.
        if (setgroups(0, nullptr) != 0 || setgid(who.Gid) != 0 || setuid(who.Uid) != 0) _exit(126);
    }
    std::vector<char*> args, vars;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& v : env) vars.push_back(const_cast<char*>(v.c_str()));
    vars.push_back(nullptr);
    // The program is looked up on the PATH this process had at the fork, not on the one in env.
    // The call returns only on failure, and _exit then skips the exit handlers and buffered output
    // copied from the test.
    execvpe(args[0], args.data(), vars.data());
    _exit(127);
}

TChild::~TChild() {
    Stop();
    if (OutputFd >= 0) close(OutputFd);
}

bool TChild::Ended() {
    // Once reaped, the pid may be given to another process, so it must not be waited for or
    // signalled again.
    if (Reaped) return true;
    // After a failed fork Id is -1, and kill with -1 addresses every process the caller may
    // signal. Counting the child as ended makes Stop() return before that.
    if (Id <= 0) return Reaped = true;
    if (waitpid(Id, &Status, WNOHANG) == Id) Reaped = true;
    return Reaped;
}

// Polls every 20 ms. A child that outlasts the limit is not stopped here but keeps running until
// Stop() or the destructor.
int TChild::Wait(int64_t limitMs) {
    const int64_t until = NowMs() + limitMs;
    while (!Ended() && NowMs() < until) Nap();
    if (!Reaped || !WIFEXITED(Status)) return -1;
    return WEXITSTATUS(Status);
}

// Gives the child 10 s to end on SIGTERM so that it can clean up. SIGKILL cannot be caught, so the
// waitpid after it may block.
void TChild::Stop() {
    if (Ended()) return;
    kill(Id, SIGTERM);
    const int64_t until = NowMs() + 10000;
    while (!Ended() && NowMs() < until) Nap();
    if (Ended()) return;
    kill(Id, SIGKILL);
    waitpid(Id, &Status, 0);
    Reaped = true;
}

std::string TChild::Output() const {
    std::string out;
    if (OutputFd < 0) return out;
    char chunk[65536];
    ssize_t n;
    off_t at = 0;
    // The child's standard output shares this descriptor's file offset. pread keeps its own
    // position, so reading while the child still runs does not move the place where it writes
    // next.
    while ((n = pread(OutputFd, chunk, sizeof chunk, at)) > 0) {
        out.append(chunk, size_t(n));
        at += n;
    }
    return out;
}

std::unique_ptr<TCompositor> TCompositor::Scratch(const std::string& name) {
    // The constructor is private, which rules out make_unique.
    std::unique_ptr<TCompositor> c(new TCompositor);
    std::string root = "/tmp/sorvel-wltest-" + name + ".XXXXXX";
    if (!mkdtemp(root.data())) {
        c->Why = "no scratch folder";
        return c;
    }
    // Set only once the folder exists, because the destructor removes whatever Root names.
    c->Root = root;
    // mkdtemp makes the folder 0700 for the test's user. A server running as nobody must be able
    // to pass through it to runtime/ and home/, which stay 0700.
    chmod(root.c_str(), 0755);
    c->Runtime = c->Root + "/runtime";
    if (!MakeOwnedDir(c->Runtime) || !MakeOwnedDir(c->Root + "/home")) c->Why = "no runtime folder";
    return c;
}

std::unique_ptr<TCompositor> TCompositor::Sway(const std::vector<TSize>& outputs) {
    std::unique_ptr<TCompositor> c = Scratch("sway");
    if (!c->Why.empty()) return c;
    {
        // The enclosing block closes the file, so the configuration is fully written before sway
        // starts and reads it.
        std::ofstream conf(c->Root + "/sway.conf");
        conf << "xwayland disable\n";
        // Outputs are numbered from 1 and placed 10000 apart so that they do not overlap: the
        // first at x = 0, the second at x = 10000.
        for (size_t i = 0; i < outputs.size(); ++i)
            conf << "output HEADLESS-" << i + 1 << " mode " << outputs[i].Width << "x"
                 << outputs[i].Height << " position " << 10000 * i << " 0\n";
    }
    const std::vector<std::string> env{
        "PATH=/usr/bin:/bin",
        "HOME=" + c->Root + "/home",
        "XDG_RUNTIME_DIR=" + c->Runtime,
        "WLR_BACKENDS=headless",
        "WLR_LIBINPUT_NO_DEVICES=1",
        "WLR_RENDERER=pixman",
        "WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs.size()),
    };
    // exec replaces the shell, so the child's pid and its signals belong to sway itself. The shell
    // opens the log as nobody, hence its place in home/, which that user owns.
    c->Server = std::make_unique<TChild>(
        std::vector<std::string>{
            "sh", "-c",
            "exec sway -c '" + c->Root + "/sway.conf' >'" + c->Root + "/home/log' 2>&1"},
        env, true);
    if (!c->WaitForSocket(true)) return c;
    // The outputs take their modes from the configuration once sway runs.
    const int64_t until = NowMs() + 60000;
    // Searches the JSON text for each width given. The comma and line end are part of the search
    // text, so a width of 640 does not match an output that is 6400 wide.
    for (;;) {
        std::string out;
        c->SwayMsg({"-t", "get_outputs", "-r"}, &out);
        size_t found = 0;
        for (const TSize& s : outputs)
            if (out.find("\"width\": " + std::to_string(s.Width) + ",\n") != std::string::npos)
                ++found;
        if (found == outputs.size()) break;
        if (NowMs() > until) {
            c->Why = "sway did not take the outputs' modes: " + out + c->Log();
            return c;
        }
        Nap();
    }
    // The first size goes to the output sway announces first, the second to the next, and so
    // on: sway 1.7 announces HEADLESS-1 first, sway 1.10 HEADLESS-2. The modes are given again
    // in that order where it differs.
    for (size_t i = 0; i < outputs.size(); ++i)
        c->OutputNames.push_back("HEADLESS-" + std::to_string(i + 1));
    const std::string socket = c->Runtime + "/" + c->Socket;
    const std::vector<TSize> announced = AnnouncedOutputSizes(socket);
    // Example: given 640x480 and 1000x500, but announced as 1000x500 and 640x480, names becomes
    // HEADLESS-2, HEADLESS-1. HEADLESS-2 is then set to 640x480 at x = 0 and HEADLESS-1 to
    // 1000x500 at x = 10000. A single output has no order to put right.
    if (outputs.size() > 1 && announced != outputs) {
        std::vector<std::string> names;
        // Each given size is used once, so two outputs of equal size still get two different
        // names.
        std::vector<bool> taken(outputs.size(), false);
        for (const TSize& a : announced) {
            for (size_t j = 0; j < outputs.size(); ++j) {
                if (!taken[j] && outputs[j] == a) {
                    taken[j] = true;
                    names.push_back(c->OutputNames[j]);
                    break;
                }
            }
        }
        // Fewer names than outputs means that an announced size matched none still free, or that
        // too few were announced.
        if (names.size() != outputs.size()) {
            c->Why = "sway announced other outputs than it was given: " + c->Log();
            return c;
        }
        c->OutputNames = names;
        for (size_t i = 0; i < outputs.size(); ++i) {
            c->SwayMsg({"output", names[i], "mode",
                        std::to_string(outputs[i].Width) + "x" + std::to_string(outputs[i].Height),
                        "position", std::to_string(10000 * i), "0"});
        }
        // Asks again until the announced list equals the given one. A failed connection yields an
        // empty list and counts as not yet. The limit is still the one set before the first loop,
        // so both loops share its 60 s.
        while (AnnouncedOutputSizes(socket) != outputs) {
            if (NowMs() > until) {
                c->Why = "sway did not take the outputs' modes in the order it announces them: " +
                         c->Log();
                return c;
            }
            Nap();
        }
    }
    return c;
}

std::unique_ptr<TCompositor> TCompositor::Weston(TSize output) {
    std::unique_ptr<TCompositor> c = Scratch("weston");
    if (!c->Why.empty()) return c;
    const std::vector<std::string> env{
        "PATH=/usr/bin:/bin",
        "HOME=" + c->Root + "/home",
        "XDG_RUNTIME_DIR=" + c->Runtime,
    };
    c->Server = std::make_unique<TChild>(
        std::vector<std::string>{
            "sh", "-c",
            "exec weston --backend=headless-backend.so --use-pixman --socket=sorvel-test "
            "--idle-time=0 --width=" +
                std::to_string(output.Width) + " --height=" + std::to_string(output.Height) +
                " >'" + c->Root + "/home/log' 2>&1"},
        env, true);
    // The result is not needed: on failure Why is already set, and the caller sees it through
    // Failure().
    c->WaitForSocket(false);
    return c;
}

bool TCompositor::WaitForSocket(bool needIpc) {
    const int64_t until = NowMs() + 60000;
    for (;;) {
        Socket = FindSocket(Runtime, "wayland-");
        // sway chooses a wayland- name itself, while weston was started with the name sorvel-test.
        if (Socket.empty()) Socket = FindSocket(Runtime, "sorvel-test");
        const std::string ipc = FindSocket(Runtime, "sway-ipc.");
        if (!Socket.empty() && (!needIpc || !ipc.empty())) {
            // Kept as a full path for SWAYSOCK. Socket stays a bare name, which clients look up in
            // XDG_RUNTIME_DIR.
            if (!ipc.empty()) SwaySocket = Runtime + "/" + ipc;
            return true;
        }
        // Checked after the sockets, so a server that ended without opening them is reported at
        // once with its log instead of after 60 s.
        if (Server->Ended()) {
            Why = "the compositor ended at start: " + Log();
            return false;
        }
        if (NowMs() > until) {
            Why = "the compositor opened no socket within 60 s: " + Log();
            return false;
        }
        Nap();
    }
}

std::string TCompositor::Log() const {
    return ReadFile(Root + "/home/log");
}

TCompositor::~TCompositor() {
    // The server is stopped before its folder is removed, so it cannot write there during the
    // removal.
    Server.reset();
    if (!Root.empty()) {
        const std::string rm = "rm -rf '" + Root + "'";
        if (std::system(rm.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", Root.c_str());
    }
}

void TCompositor::Kill() {
    if (Server) Server->Stop();
}

void TCompositor::UseInThisProcess() const {
    setenv("XDG_RUNTIME_DIR", Runtime.c_str(), 1);
    setenv("WAYLAND_DISPLAY", Socket.c_str(), 1);
    // libwayland prefers an inherited connection in WAYLAND_SOCKET to WAYLAND_DISPLAY, so a
    // leftover value would lead past this compositor.
    unsetenv("WAYLAND_SOCKET");
}

std::vector<std::string> TCompositor::ClientEnv() const {
    std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=" + Root + "/home",
                                 "XDG_RUNTIME_DIR=" + Runtime, "WAYLAND_DISPLAY=" + Socket};
    if (!SwaySocket.empty()) env.push_back("SWAYSOCK=" + SwaySocket);
    return env;
}

int TCompositor::Run(const std::vector<std::string>& argv, std::string* output) const {
    // Runs as the same user as the server, because the runtime folder is 0700 and closed to other
    // ordinary users. A client still running at the time limit is stopped when child goes out of
    // scope.
    TChild child(argv, ClientEnv(), true);
    const int status = child.Wait();
    if (output) *output = child.Output();
    return status;
}

std::unique_ptr<TChild> TCompositor::Start(const std::vector<std::string>& argv) const {
    return std::make_unique<TChild>(argv, ClientEnv(), true);
}

int TCompositor::SwayMsg(const std::vector<std::string>& args, std::string* output) const {
    std::vector<std::string> argv{"swaymsg"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv, output);
}

TImage TCompositor::Grab(const std::string& output) const {
    std::string ppm;
    TImage image;
    // image is filled in only after every check has passed, so each early return gives an image of
    // 0x0.
    if (Run({"grim", "-o", output, "-t", "ppm", "-"}, &ppm) != 0) return image;
    // P6, width, height, maximum, each followed by white space, then the pixels.
    std::istringstream header(ppm);
    std::string magic;
    int w = 0, h = 0, max = 0;
    header >> magic >> w >> h >> max;
    // A maximum of 255 means one byte per channel, which the size calculation below relies on.
    if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return image;
    // After the maximum is read the position is on the single white space byte before the pixels.
    // For "P6\n640 480\n255\n" that is 14, so the pixels start at 15 and the whole needs 15 + 640
    // * 480 * 3 = 921615 bytes.
    const size_t start = size_t(header.tellg()) + 1;
    if (ppm.size() < start + size_t(w) * size_t(h) * 3) return image;
    image.Width = w;
    image.Height = h;
    image.Rgb.assign(ppm.begin() + ptrdiff_t(start), ppm.begin() + ptrdiff_t(start) + w * h * 3);
    return image;
}
