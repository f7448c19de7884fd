#pragma once

#include <map>
#include <vector>

#include "platform/backends/Display.h"
#include "platform/windows/Messages.h"
#include "platform/windows/Timers.h"

class TWindow;

// The message queue of the GUI thread and the registry of its live windows.
//
// Get takes posted messages first, in order. When none is left it turns waiting input
// into messages, then a paint of the first window (in creation order) with something to
// repaint, then the ticks of the timers that are due. Only when there is nothing at all
// does it present the screen and sleep in the display until the next input or timer
// deadline: the loop never polls.
class TMessageQueue {
public:
    explicit TMessageQueue(TDisplay& display);
    TMessageQueue(const TMessageQueue&) = delete;
    TMessageQueue& operator=(const TMessageQueue&) = delete;

    TDisplay& Display() { return Screen; }
    TTimerService& Timers() { return TimerService; }

    void Post(const MSG& msg);
    void PostQuit(int status);

    // Waits for the next message; false when it is WM_QUIT (status in QuitStatus()).
    bool Get(MSG& msg);
    int QuitStatus() const { return Status; }

    // Delivers msg to its window; a message for a destroyed window is dropped.
    LRESULT Dispatch(const MSG& msg);

    HWND Register(TWindow* window);
    void Unregister(HWND handle);
    TWindow* Window(HWND handle) const;

    HWND Focus() const { return FocusWindow; }
    HWND SetFocus(HWND window);
    // The window that closes the program on a close request from the windowing system.
    void SetMainWindow(HWND window) { MainWindow = window; }

    // Sent messages are dispatched at once, like SendMessage.
    LRESULT Send(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    void Translate(const TDisplayEvent& event);
    bool TakePaint(MSG& msg);
    // The oldest posted message; Posted must hold one.
    MSG TakePosted();

    TDisplay& Screen;
    TTimerService TimerService;
    // Posted messages, oldest at PostedHead. The vector's storage is kept and reused, so the
    // steady state of the loop allocates nothing.
    std::vector<MSG> Posted;
    size_t PostedHead = 0;
    std::vector<TTimerService::TTick> Ticks;  // scratch, kept between passes
    std::map<uintptr_t, TWindow*> Windows;    // by handle, i.e. in creation order
    uintptr_t NextHandle = 0x100;
    HWND FocusWindow = nullptr;
    HWND MainWindow = nullptr;
    bool QuitPosted = false;
    int Status = 0;
};
