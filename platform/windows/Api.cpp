// The platform's free functions: screen metrics, timers and messages of the GUI thread.
#include "platform/Process.h"
#include "platform/backends/Display.h"
#include "platform/windows/Application.h"
#include "platform/windows/Messages.h"

int GetSystemMetrics(int index) {
    TDisplay* display = CurrentDisplay();
    if (!display) return 0;
    switch (index) {
        case SM_CXSCREEN:
            return display->ScreenWidth();
        case SM_CYSCREEN:
            return display->ScreenHeight();
        default:
            return 0;
    }
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT periodMs, TIMERPROC callback) {
    TApplication* app = CurrentApplication();
    if (!app || callback || !app->Queue().Window(window)) return 0;
    return app->Queue().Timers().Set(window, id, periodMs);
}

bool KillTimer(HWND window, UINT_PTR id) {
    TApplication* app = CurrentApplication();
    return app && app->Queue().Timers().Kill(window, id);
}

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    TApplication* app = CurrentApplication();
    if (!app) return false;
    app->Queue().Post(MSG{window, message, wParam, lParam});
    return true;
}

void PostQuitMessage(int status) {
    if (TApplication* app = CurrentApplication()) app->Queue().PostQuit(status);
}
