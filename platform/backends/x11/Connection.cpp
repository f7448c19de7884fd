/*
 * Opens the connection to the X server, hands out its replies and events, and decides what an X
 * error does to the program. Open sends the start-up requests together; Atoms collects its replies
 * on first use, and OnXwayland looks for its own without waiting. Errors that a caller did not ask
 * to see go through Judge, which drops them, notes that the host window is gone or ends the
 * process. Reads, flushes and waits also look for a failed connection, so callers need not test
 * for one.
 */
#include "platform/backends/x11/Connection.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// Error codes and a request opcode as the X core protocol numbers them.
constexpr uint8_t BadWindow = 3;
constexpr uint8_t BadMatch = 8;
constexpr uint8_t BadDrawable = 9;
constexpr uint8_t SetInputFocus = 42;

// The order must match `slots` in TX11Connection::Atoms, which pairs names and replies by index.
// The assertion there compares only the counts, so two swapped names would compile and give wrong
// atoms.
const char* const AtomNames[] = {"_NET_WM_PID",
                                 "WM_PROTOCOLS",
                                 "WM_DELETE_WINDOW",
                                 "_SORVEL_SCREEN",
                                 "_NET_WM_NAME",
                                 "UTF8_STRING",
                                 "_NET_WM_STATE",
                                 "_NET_WM_STATE_SKIP_TASKBAR",
                                 "_NET_WM_STATE_SKIP_PAGER",
                                 "_NET_ACTIVE_WINDOW",
                                 "_NET_SUPPORTING_WM_CHECK"};

// The table is indexed by the core error code, 0 to 17; any higher code gets the general text.
const char* ErrorName(uint8_t code) {
    static const char* const names[] = {
        "Success",   "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",
        "BadCursor", "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",
        "BadColor",  "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};
    return code < sizeof names / sizeof names[0] ? names[code] : "an extension's error";
}

// The local display number of a display name such as ":1", ":1.0" or "unix:1"; -1 for a
// name that reaches the server another way.
int LocalDisplayNumber(const std::string& name) {
    // The last colon separates host and display: "unix:1.0" gives host "unix" and number 1, while
    // "localhost:10.0" gives -1 because of its host.
    size_t colon = name.rfind(':');
    if (colon == std::string::npos) return -1;
    const std::string host = name.substr(0, colon);
    if (!host.empty() && host != "unix") return -1;
    int number = 0;
    size_t i = colon + 1;
    if (i >= name.size()) return -1;
    for (; i < name.size() && name[i] != '.'; ++i) {
        // The limit is tested before the next digit is added, so number stays at or below 99999 *
        // 10 + 9 = 999999 and cannot overflow.
        if (name[i] < '0' || name[i] > '9' || number > 99999) return -1;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

// True iff something accepts connections on the local X socket of display `number`.
bool LocalServerListens(int number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    // Linux X servers may listen on an abstract socket, whose name starts with a zero byte, as
    // well as on a file. Offset 1 leaves that zero in place, and the length counts it because
    // abstract names are not ended by a zero. The path has at most 16 + 6 characters, which fits
    // sun_path.
    for (bool abstract : {true, false}) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.c_str(), path.size());
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size());
        const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
        close(fd);
        if (accepted) return true;
    }
    return false;
}

// The errno left by the connection attempt may come from a later step, so a descriptor is also
// tried for directly. If /dev/null opens, descriptors were not the trouble.
bool DescriptorsExhausted(int connectErrno) {
    if (connectErrno == EMFILE || connectErrno == ENFILE) return true;
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return errno == EMFILE || errno == ENFILE;
}

// Goes from certain causes to likely ones. Descriptors come before the socket probe, which needs
// one itself and would otherwise report that nobody listens. A server that accepts a bare
// connection although XCB failed has most likely refused the client's authorisation.
std::string WhyNotConnected(const std::string& name, int code, int connectErrno) {
    switch (code) {
        case XCB_CONN_CLOSED_PARSE_ERR:
            return "DISPLAY (\"" + name + "\") is no X display name";
        case XCB_CONN_CLOSED_INVALID_SCREEN:
            return "the X server " + name + " has no such screen";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT:
            return "no memory is left for a connection to the X server " + name;
        default:
            break;
    }
    if (DescriptorsExhausted(connectErrno))
        return "no file descriptor is left for a connection to the X server " + name +
               " (the process has as many open as its limit allows, see ulimit -n)";
    const int number = LocalDisplayNumber(name);
    if (number >= 0 && LocalServerListens(number))
        return "the X server " + name +
               " refused the connection (authorisation refused: no cookie it accepts in "
               "XAUTHORITY or ~/.Xauthority)";
    std::string why = "cannot connect to the X server " + name;
    if (connectErrno != 0) why += std::string(" (") + std::strerror(connectErrno) + ")";
    return why;
}

// Null when the number is past the last screen; Open turns that into a reason.
xcb_screen_t* ScreenNumber(const xcb_setup_t* setup, int number) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    for (int i = 0; it.rem; xcb_screen_next(&it), ++i)
        if (i == number) return it.data;
    return nullptr;
}

}  // namespace

// The host is looked at before the program's own windows, so an id that is both counts as the
// host. Host 0 means none and must not match an error whose resource id is 0.
TErrorVerdict TErrorPolicy::Judge(const xcb_generic_error_t& error) const {
    // The focus given to a window of ours (the only windows it is ever given to) that another
    // client has just unmapped: it is mapped again and given the focus then.
    if (error.error_code == BadMatch && error.major_code == SetInputFocus)
        return TErrorVerdict::Drop;
    const bool goneWindow = error.error_code == BadWindow || error.error_code == BadDrawable;
    if (!goneWindow) return TErrorVerdict::Fatal;
    if (Host && error.resource_id == Host) return TErrorVerdict::HostGone;
    if (std::find(OwnWindows.begin(), OwnWindows.end(), error.resource_id) != OwnWindows.end())
        return TErrorVerdict::Drop;
    return TErrorVerdict::Fatal;
}

std::string DescribeError(const xcb_generic_error_t& e) {
    // The longest text these formats can give is about 230 characters, so it is not cut.
    char text[320];
    std::snprintf(text, sizeof text,
                  "X Error of failed request:  %s (code %u)\n"
                  "  Major opcode of failed request:  %u\n"
                  "  Minor opcode of failed request:  %u\n"
                  "  Resource id in failed request:  0x%x\n"
                  "  Serial number of failed request:  %u\n",
                  ErrorName(e.error_code), unsigned(e.error_code), unsigned(e.major_code),
                  unsigned(e.minor_code), unsigned(e.resource_id), unsigned(e.full_sequence));
    return text;
}

std::unique_ptr<TX11Connection> TX11Connection::Open(std::string& reason) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        reason = "DISPLAY is not set";
        return nullptr;
    }
    int screen = 0;
    // Cleared so that an errno left by earlier code is not reported as the cause.
    errno = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screen);
    const int connectErrno = errno;
    // xcb_connect returns an object even on failure, which still has to be given to
    // xcb_disconnect.
    if (const int code = xcb_connection_has_error(c)) {
        reason = WhyNotConnected(name, code, connectErrno);
        xcb_disconnect(c);
        return nullptr;
    }
    // The object owns the connection from here, so the return below closes it through the
    // destructor.
    std::unique_ptr<TX11Connection> x(new TX11Connection(c, screen, name));
    if (!x->Scr) {
        reason = "the X server " + x->DisplayName + " has no screen " + std::to_string(screen);
        return nullptr;
    }
    // Everything the first frame needs goes out together, and is answered together.
    xcb_prefetch_extension_data(c, &xcb_randr_id);
    xcb_prefetch_extension_data(c, &xcb_shm_id);
    for (const char* atom : AtomNames)
        x->AtomCookies.push_back(xcb_intern_atom(c, 0, uint16_t(std::strlen(atom)), atom));
    // The first call that waits. It also sends what is buffered, so the atom requests must stand
    // before it to share the round trip. XCB owns both replies; they are not freed here.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(c, &xcb_randr_id);
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    x->Randr = randr && randr->present;
    x->RandrEvent = x->Randr ? randr->first_event : 0;
    x->Shm = shm && shm->present;
    if (x->Randr) {
        // Before anything else is asked of RandR: the server keeps the first selection a
        // client makes, and every change of a monitor must come.
        xcb_discard_reply(c, xcb_randr_query_version(c, 1, 6).sequence);
        xcb_randr_select_input(
            c, x->Root(),
            XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY |
                XCB_RANDR_NOTIFY_MASK_PROVIDER_CHANGE | XCB_RANDR_NOTIFY_MASK_PROVIDER_PROPERTY |
                XCB_RANDR_NOTIFY_MASK_RESOURCE_CHANGE);
    }
    // A connection lost by now ends the process; it does not come back as a reason.
    x->CheckAlive();
    return x;
}

// Scr may be null here. Open refuses such an object, which is why Root can use Scr untested.
TX11Connection::TX11Connection(xcb_connection_t* c, int screen, std::string name)
    : C(c), Scr(ScreenNumber(xcb_get_setup(c), screen)), DisplayName(std::move(name)) {}

TX11Connection::~TX11Connection() {
    xcb_disconnect(C);
}

// The first call may wait for the server; later ones return the stored names.
const TX11Connection::TAtoms& TX11Connection::Atoms() {
    if (NamesRead) return Names;
    xcb_atom_t* slots[] = {&Names.NetWmPid,
                           &Names.WmProtocols,
                           &Names.WmDeleteWindow,
                           &Names.Marker,
                           &Names.NetWmName,
                           &Names.Utf8String,
                           &Names.NetWmState,
                           &Names.NetWmStateSkipTaskbar,
                           &Names.NetWmStateSkipPager,
                           &Names.NetActiveWindow,
                           &Names.NetSupportingWmCheck};
    static_assert(std::size(slots) == std::size(AtomNames));
    for (size_t i = 0; i < AtomCookies.size(); ++i) {
        auto reply = Reply<xcb_intern_atom_reply_t>(xcb_intern_atom_reply, AtomCookies[i]);
        *slots[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    // A reply can be taken only once, so the used cookies are dropped.
    AtomCookies.clear();
    NamesRead = true;
    return Names;
}

void TX11Connection::NoteMonitorName(xcb_atom_t name) {
    if (XwaylandAnswer || Xwayland || name == XCB_ATOM_NONE) return;
    XwaylandAnswer = xcb_get_atom_name(C, name);
}

std::optional<bool> TX11Connection::OnXwayland() {
    if (Xwayland) return Xwayland;
    // Not stored, so a monitor named later can still change the answer.
    if (!XwaylandAnswer) return false;
    void* answer = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (!xcb_poll_for_reply(C, XwaylandAnswer->sequence, &answer, &error)) return std::nullopt;
    // The poll has used up the cookie; from here the answer is kept in Xwayland.
    XwaylandAnswer.reset();
    TXcbPtr<xcb_get_atom_name_reply_t> reply(static_cast<xcb_get_atom_name_reply_t*>(answer));
    // The error is freed without being judged: a refused name leaves `name` empty and the answer
    // false.
    std::free(error);
    // Xwayland names its outputs XWAYLAND0, XWAYLAND1 and so on.
    const std::string_view name =
        reply ? std::string_view(xcb_get_atom_name_name(reply.get()),
                                 size_t(xcb_get_atom_name_name_length(reply.get())))
              : std::string_view();
    // "XWAYLAND0" gives true, "HDMI-1" false.
    Xwayland = name.substr(0, 8) == "XWAYLAND";
    return Xwayland;
}

void TX11Connection::Broken() {
    std::fprintf(stderr, "X connection to %s broken (explicit kill or server shutdown).\n",
                 DisplayName.c_str());
    std::fflush(stderr);
    // exit does not unwind the stack, so destructors of locals up the call chain do not run.
    std::exit(1);
}

void TX11Connection::CheckAlive() {
    if (xcb_connection_has_error(C)) Broken();
}

void TX11Connection::Flush() {
    if (xcb_flush(C) <= 0) Broken();
}

void TX11Connection::Judge(const xcb_generic_error_t& error) {
    switch (Policy.Judge(error)) {
        case TErrorVerdict::Drop:
            return;
        case TErrorVerdict::HostGone:
            // Never set back; callers learn of it through HostGone.
            HostNamed = true;
            return;
        case TErrorVerdict::Fatal:
            std::fputs(DescribeError(error).c_str(), stderr);
            std::fflush(stderr);
            std::exit(1);
    }
}

// Takes over `e`: it goes to the caller's pointer, or is judged and freed. With no error the
// caller's pointer is emptied, so an old error is not read as this request's.
void TX11Connection::Settle(xcb_generic_error_t* e, TXcbPtr<xcb_generic_error_t>* error) {
    if (e) {
        if (error)
            error->reset(e);
        else {
            Judge(*e);
            std::free(e);
        }
    } else if (error) {
        error->reset();
    }
    CheckAlive();
}

bool TX11Connection::Check(xcb_void_cookie_t cookie) {
    xcb_generic_error_t* e = xcb_request_check(C, cookie);
    // Comes before the result is used, since a broken connection also gives a null error, which
    // would read as success.
    CheckAlive();
    std::free(e);
    return e == nullptr;
}

// Ids stay listed after their windows are destroyed, as an error for one can arrive later.
void TX11Connection::NoteOwnWindow(xcb_window_t window) {
    auto& own = Policy.OwnWindows;
    if (window && std::find(own.begin(), own.end(), window) == own.end()) own.push_back(window);
}

// Response type 0 marks an error among the events. Each is judged and the next queued entry taken,
// so with two dropped errors before an expose the caller gets the expose, not a null that looks
// like an empty queue.
TXcbEvent TX11Connection::Filter(xcb_generic_event_t* event) {
    while (event && event->response_type == 0) {
        Judge(*reinterpret_cast<xcb_generic_error_t*>(event));
        std::free(event);
        event = xcb_poll_for_queued_event(C);
    }
    return TXcbEvent(event);
}

TXcbEvent TX11Connection::Queued() {
    return Filter(xcb_poll_for_queued_event(C));
}

TXcbEvent TX11Connection::Read() {
    xcb_generic_event_t* event = xcb_poll_for_event(C);
    // Null means either that nothing has come or that the connection failed; this tells them
    // apart.
    if (!event) CheckAlive();
    return Filter(event);
}
