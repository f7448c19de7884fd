#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What XCB hands out with malloc: events, errors and replies, each freed once.
struct TXcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using TXcbPtr = std::unique_ptr<T, TXcbFree>;
using TXcbEvent = TXcbPtr<xcb_generic_event_t>;

// What the display does with an X error that arrives on its connection.
enum class TErrorVerdict {
    Drop,      // it only says that a window of the program's own has gone
    HostGone,  // it names the saver's host window, which has been destroyed
    Fatal,     // any other: the program ends, as Xlib's own handler ends a program
};

// Which windows an error may name without ending the program.
struct TErrorPolicy {
    std::vector<xcb_window_t> OwnWindows;  // made by the program; they may go before a request
    xcb_window_t Host = 0;                 // the saver's window, 0: none

    TErrorVerdict Judge(const xcb_generic_error_t& error) const;
};

// The error in the words Xlib's default handler uses, one fact a line.
std::string DescribeError(const xcb_generic_error_t& error);

// The one connection of the X11 display to its X server: the handles, the atoms the display
// names, which extensions the server has, and the one place where X errors are judged.
//
// Replies and events are read only through this object. When the server goes away, it writes
// "X connection to NAME broken (explicit kill or server shutdown)." to standard error and ends
// the process with status 1, as Xlib does; an error that is not dropped ends it the same way
// after its description.
class TX11Connection {
public:
    // Connects to the server DISPLAY names; on failure null, with the reason in a few words.
    // The requests whose answers the display needs first are sent here and not waited for.
    static std::unique_ptr<TX11Connection> Open(std::string& reason);
    ~TX11Connection();
    TX11Connection(const TX11Connection&) = delete;
    TX11Connection& operator=(const TX11Connection&) = delete;

    xcb_connection_t* Get() const { return C; }
    const xcb_setup_t* Setup() const { return xcb_get_setup(C); }
    xcb_screen_t* Screen() const { return Scr; }
    xcb_window_t Root() const { return Scr->root; }
    int Descriptor() const { return xcb_get_file_descriptor(C); }
    // DISPLAY as it was given.
    const std::string& Name() const { return DisplayName; }

    struct TAtoms {
        xcb_atom_t NetWmPid = 0;
        xcb_atom_t WmProtocols = 0;
        xcb_atom_t WmDeleteWindow = 0;
        xcb_atom_t Marker = 0;  // _SORVEL_SCREEN: a window of a copy of the program
        xcb_atom_t NetWmName = 0;
        xcb_atom_t Utf8String = 0;
        xcb_atom_t NetWmState = 0;
        xcb_atom_t NetWmStateSkipTaskbar = 0;
        xcb_atom_t NetWmStateSkipPager = 0;
        xcb_atom_t NetActiveWindow = 0;
        xcb_atom_t NetSupportingWmCheck = 0;
    };
    // The atoms, read once (their requests went with Open).
    const TAtoms& Atoms();

    bool HasShm() const { return Shm; }
    bool HasRandr() const { return Randr; }
    // Told the name of a monitor the server lists (the first time only), the connection
    // asks what it is called, and tells from it whether the server is Xwayland, where a
    // Wayland compositor decides which X client gets the keys: nothing until the answer has
    // come (it is not waited for), false when no monitor was named.
    void NoteMonitorName(xcb_atom_t name);
    std::optional<bool> OnXwayland();
    uint8_t RandrFirstEvent() const { return RandrEvent; }

    // The next event the connection has already read, without reading; errors among them are
    // judged and handled here. Null when none is queued.
    TXcbEvent Queued();
    // Reads what the server has sent (never waits), then as Queued.
    TXcbEvent Read();
    // Sends what is buffered.
    void Flush();
    // Ends the process when the connection has failed.
    void CheckAlive();
    [[noreturn]] void Broken();

    // Waits for the reply of a request; null when the request failed (its error is given to
    // `error` when asked for, otherwise judged as any other).
    template <typename R, typename Cookie, typename F>
    TXcbPtr<R> Reply(F f, Cookie cookie, TXcbPtr<xcb_generic_error_t>* error = nullptr) {
        xcb_generic_error_t* e = nullptr;
        R* r = f(C, cookie, &e);
        Settle(e, error);
        return TXcbPtr<R>(r);
    }
    // Waits for a request sent with a check; false when the server refused it (the error is
    // not judged: the caller takes the refusal).
    bool Check(xcb_void_cookie_t cookie);

    void NoteOwnWindow(xcb_window_t window);
    void WatchHost(xcb_window_t window) { Policy.Host = window; }
    // True once an error named the host window.
    bool HostGone() const { return HostNamed; }

    // A request was refused in a way that ends nothing; tests look at it.
    const TErrorPolicy& ErrorPolicy() const { return Policy; }
    void Judge(const xcb_generic_error_t& error);

private:
    TX11Connection(xcb_connection_t* c, int screen, std::string name);
    void Settle(xcb_generic_error_t* e, TXcbPtr<xcb_generic_error_t>* error);
    TXcbEvent Filter(xcb_generic_event_t* event);

    xcb_connection_t* C;
    xcb_screen_t* Scr = nullptr;
    std::string DisplayName;
    bool Shm = false;
    bool Randr = false;
    std::optional<xcb_get_atom_name_cookie_t> XwaylandAnswer;
    std::optional<bool> Xwayland;
    uint8_t RandrEvent = 0;
    TAtoms Names;
    bool NamesRead = false;
    std::vector<xcb_intern_atom_cookie_t> AtomCookies;
    TErrorPolicy Policy;
    bool HostNamed = false;
};
