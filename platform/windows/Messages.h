#pragma once

#include <cstdint>

#include "platform/windows/Keys.h"

// Window handles, messages and constants of the platform, with their usual values.
struct HWND__;
using HWND = HWND__*;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, uint32_t);

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_PARENTNOTIFY = 0x0210;

// Hit-test code of WM_SETCURSOR for the client area.
constexpr UINT HTCLIENT = 1;

constexpr uint32_t WS_CHILD = 0x40000000;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t WS_MAXIMIZE = 0x01000000;
constexpr uint32_t WS_DLGFRAME = 0x00400000;
constexpr uint32_t WS_CAPTION = 0x00C00000;
constexpr uint32_t WS_SYSMENU = 0x00080000;
constexpr uint32_t WS_THICKFRAME = 0x00040000;
constexpr uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr uint32_t WS_EX_APPWINDOW = 0x00040000;

constexpr int SW_SHOWDEFAULT = 10;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

struct MSG {
    HWND hwnd = nullptr;
    UINT message = WM_NULL;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

constexpr uint16_t LOWORD(LPARAM v) {
    return uint16_t(uintptr_t(v) & 0xFFFF);
}
constexpr uint16_t HIWORD(LPARAM v) {
    return uint16_t((uintptr_t(v) >> 16) & 0xFFFF);
}
constexpr LPARAM MAKELPARAM(uint16_t lo, uint16_t hi) {
    return LPARAM(uint32_t(lo) | (uint32_t(hi) << 16));
}

// Screen size in pixels from the display: SM_CXSCREEN or SM_CYSCREEN; 0 for anything else
// or when there is no display.
int GetSystemMetrics(int index);

// Window timers of the message thread (see Timers.h). The callback must be null: ticks
// arrive as WM_TIMER messages of the window. Return 0 / false on failure.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT periodMs, TIMERPROC callback);
bool KillTimer(HWND window, UINT_PTR id);

bool PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int status);
