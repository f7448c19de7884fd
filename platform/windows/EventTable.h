#pragma once

#include <span>

#include "platform/windows/Messages.h"

class TWindow;

// Response tables: which member function of a window class handles which message.
//
// Each class that handles messages has one static table of entries (message number,
// identifier that must also match - 0 for window messages -, and the routine that unpacks
// the message parameters and calls the handler). The class's Find searches its own table
// and then its base's; the first entry whose message and identifier match wins, and a
// message without an entry goes to default processing.
struct TEventEntry {
    UINT Message;
    UINT Id;
    LRESULT (*Dispatch)(TWindow& window, WPARAM wParam, LPARAM lParam);
};

// The entry of msg/id in table, or null.
const TEventEntry* FindEventEntry(std::span<const TEventEntry> table, UINT msg, UINT id);

// Unpacking routines, one per message shape. Each is a template on the handler, so an entry
// is a constant: EvKeyDown-style handlers get (key, repeat count, flags), EvTimer-style
// handlers get the timer identifier, and so on.
namespace dispatch {

template <class T, void (T::*Handler)(UINT, UINT, UINT)>
LRESULT KeyMessage(TWindow& w, WPARAM wParam, LPARAM lParam) {
    (static_cast<T&>(w).*Handler)(UINT(wParam), LOWORD(lParam), HIWORD(lParam));
    return 0;
}

template <class T, void (T::*Handler)(UINT)>
LRESULT TimerMessage(TWindow& w, WPARAM wParam, LPARAM) {
    (static_cast<T&>(w).*Handler)(UINT(wParam));
    return 0;
}

template <class T, void (T::*Handler)()>
LRESULT VoidMessage(TWindow& w, WPARAM, LPARAM) {
    (static_cast<T&>(w).*Handler)();
    return 0;
}

template <class T, void (T::*Handler)(HWND)>
LRESULT HwndMessage(TWindow& w, WPARAM wParam, LPARAM) {
    (static_cast<T&>(w).*Handler)(reinterpret_cast<HWND>(wParam));
    return 0;
}

// WM_PARENTNOTIFY: the event (low word of wParam) and the child's handle (lParam).
template <class T, void (T::*Handler)(UINT, HWND)>
LRESULT ParentNotifyMessage(TWindow& w, WPARAM wParam, LPARAM lParam) {
    (static_cast<T&>(w).*Handler)(LOWORD(LPARAM(wParam)), reinterpret_cast<HWND>(lParam));
    return 0;
}

// WM_SETCURSOR: the window under the pointer, the hit-test code and the mouse message.
template <class T, bool (T::*Handler)(HWND, UINT, UINT)>
LRESULT SetCursorMessage(TWindow& w, WPARAM wParam, LPARAM lParam) {
    return (static_cast<T&>(w).*Handler)(reinterpret_cast<HWND>(wParam), LOWORD(lParam),
                                         HIWORD(lParam));
}

}  // namespace dispatch

// Declares the response table of class cls and its look-up, in the public part of the class
// body; DEFINE_RESPONSE_TABLE in one source file defines both.
#define DECLARE_RESPONSE_TABLE(cls)                            \
    const TEventEntry* Find(UINT msg, UINT id) const override; \
    static const TEventEntry ResponseTable[]

#define DEFINE_RESPONSE_TABLE(cls, base, ...)                                           \
    const TEventEntry cls::ResponseTable[] = {__VA_ARGS__, TEventEntry{0, 0, nullptr}}; \
    const TEventEntry* cls::Find(UINT msg, UINT id) const {                             \
        if (const TEventEntry* e = FindEventEntry(ResponseTable, msg, id)) return e;    \
        return base::Find(msg, id);                                                     \
    }

#define EV_WM_KEYDOWN(cls, fn)                              \
    TEventEntry {                                           \
        WM_KEYDOWN, 0, &dispatch::KeyMessage<cls, &cls::fn> \
    }
#define EV_WM_TIMER(cls, fn)                                \
    TEventEntry {                                           \
        WM_TIMER, 0, &dispatch::TimerMessage<cls, &cls::fn> \
    }
