#include "platform/windows/MessageQueue.h"

#include "platform/windows/Window.h"

TMessageQueue::TMessageQueue(TDisplay& display) : Screen(display), TimerService(display.Clock()) {}

void TMessageQueue::Post(const MSG& msg) {
    // Before the storage would grow, the messages already taken make room.
    if (Posted.size() == Posted.capacity() && PostedHead > 0) {
        Posted.erase(Posted.begin(), Posted.begin() + ptrdiff_t(PostedHead));
        PostedHead = 0;
    }
    Posted.push_back(msg);
}

void TMessageQueue::PostQuit(int status) {
    if (QuitPosted) return;
    QuitPosted = true;
    Post(MSG{nullptr, WM_QUIT, WPARAM(status), 0});
}

MSG TMessageQueue::TakePosted() {
    const MSG msg = Posted[PostedHead++];
    if (PostedHead == Posted.size()) {
        Posted.clear();
        PostedHead = 0;
    }
    return msg;
}

bool TMessageQueue::Get(MSG& msg) {
    // A wait that ran to its deadline has just found the display with nothing to give, so the
    // pass after it goes straight to the timers (most wakes are a timer's).
    bool displayAsked = false;
    for (;;) {
        if (PostedHead < Posted.size()) {
            msg = TakePosted();
            if (msg.message == WM_QUIT) {
                Status = int(msg.wParam);
                return false;
            }
            return true;
        }
        if (!displayAsked) {
            if (auto event = Screen.WaitEvent(Screen.Clock().NowMs())) {
                Translate(*event);
                continue;
            }
        }
        displayAsked = false;
        if (TakePaint(msg)) return true;
        Ticks.clear();
        TimerService.CollectDue(Ticks);
        if (!Ticks.empty()) {
            for (const auto& tick : Ticks) Post(MSG{tick.Window, WM_TIMER, tick.Id, 0});
            continue;
        }
        Screen.Present();
        if (auto event = Screen.WaitEvent(TimerService.NextDeadline()))
            Translate(*event);
        else
            displayAsked = true;
    }
}

bool TMessageQueue::TakePaint(MSG& msg) {
    for (const auto& [handle, window] : Windows) {
        if (!window->UpdateRegion().Empty()) {
            msg = MSG{reinterpret_cast<HWND>(handle), WM_PAINT, 0, 0};
            return true;
        }
    }
    return false;
}

void TMessageQueue::Translate(const TDisplayEvent& event) {
    HWND target = FocusWindow ? FocusWindow : MainWindow;
    const LPARAM keyParam = MAKELPARAM(uint16_t(event.Repeat), uint16_t(event.Flags));
    switch (event.What) {
        case TDisplayEvent::Kind::KeyDown:
            Post(MSG{target, WM_KEYDOWN, event.VirtualKey, keyParam});
            break;
        case TDisplayEvent::Kind::SysKeyDown:
            Post(MSG{target, WM_SYSKEYDOWN, event.VirtualKey, keyParam});
            break;
        case TDisplayEvent::Kind::KeyUp:
            Post(MSG{target, WM_KEYUP, event.VirtualKey, keyParam});
            break;
        case TDisplayEvent::Kind::Close:
            if (MainWindow) Post(MSG{MainWindow, WM_CLOSE, 0, 0});
            break;
        case TDisplayEvent::Kind::Expose:
            for (const auto& [handle, window] : Windows) {
                const RECT s = window->ScreenRect();
                RECT r = event.Area;
                r.left -= s.left;
                r.right -= s.left;
                r.top -= s.top;
                r.bottom -= s.top;
                window->InvalidateRect(r);
            }
            break;
    }
}

LRESULT TMessageQueue::Dispatch(const MSG& msg) {
    if (msg.message == WM_TIMER) TimerService.Delivered(msg.hwnd, msg.wParam);
    TWindow* window = Window(msg.hwnd);
    if (!window) return 0;
    return window->HandleMessage(msg.message, msg.wParam, msg.lParam);
}

LRESULT TMessageQueue::Send(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam) {
    TWindow* window = Window(handle);
    return window ? window->HandleMessage(msg, wParam, lParam) : 0;
}

HWND TMessageQueue::Register(TWindow* window) {
    const uintptr_t handle = NextHandle++;
    Windows.emplace(handle, window);
    return reinterpret_cast<HWND>(handle);
}

void TMessageQueue::Unregister(HWND handle) {
    Windows.erase(reinterpret_cast<uintptr_t>(handle));
    TimerService.KillAll(handle);
    if (FocusWindow == handle) FocusWindow = nullptr;
    if (MainWindow == handle) MainWindow = nullptr;
}

TWindow* TMessageQueue::Window(HWND handle) const {
    auto it = Windows.find(reinterpret_cast<uintptr_t>(handle));
    return it == Windows.end() ? nullptr : it->second;
}

HWND TMessageQueue::SetFocus(HWND window) {
    HWND old = FocusWindow;
    if (window && !Window(window)) return nullptr;
    FocusWindow = window;
    if (window && window != old) Send(window, WM_SETFOCUS, WPARAM(old), 0);
    return old;
}
