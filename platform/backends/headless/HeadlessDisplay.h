#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backends/Display.h"
#include "platform/backends/shared/KeyMap.h"

// A clock that moves only when told to: whole-program runs take virtual time, so a schedule
// cycle of many minutes runs in seconds and the same run gives the same events every time.
class TVirtualClock : public TClock {
public:
    int64_t NowMs() override { return Now; }
    void AdvanceTo(int64_t t) {
        if (t > Now) Now = t;
    }
    void Advance(int64_t ms) { Now += ms; }

private:
    int64_t Now = 0;
};

// The key a script means by a virtual key: its keysym on a US layout (lower-case letters) and
// its position where it has one, pressed, with Alt held when alt. A virtual key no key of
// that layout gives (VK_OEM_UNASSIGNED_KEY and codes with no key here) is a key with neither
// a keysym nor a position, which the rule reads as VK_OEM_UNASSIGNED_KEY.
TKeyInput ScriptedKey(uint32_t virtualKey, bool alt = false);

// A display with an in-memory screen of any size, a virtual clock and scripted input.
//
// Waiting moves the virtual clock straight to the next scripted input or the deadline,
// whichever is first; handlers take no virtual time. Failure boxes are answered from a
// script (No when it runs out) and recorded. When nothing at all is left to wait for (no
// deadline and no scripted input), the display reports a close request and marks the run
// as stalled, so a test never hangs.
class THeadlessDisplay : public TDisplay {
public:
    struct TBox {
        std::string Caption;
        std::string Text;
        TMessageBoxButtons Buttons;
        TMessageBoxResult Answer;
        int64_t AtMs;
    };

    THeadlessDisplay(int width, int height);

    // Script: input that arrives at virtual time atMs. A key is given as a windowing system
    // reports it and becomes an event by the real displays' rule (KeyEventOf).
    void KeyAt(int64_t atMs, const TKeyInput& key);
    // A press of the key with this virtual key (ScriptedKey), with or without Alt held.
    void KeyAt(int64_t atMs, uint32_t virtualKey, bool alt = false);
    void CloseAt(int64_t atMs);
    void ExposeAt(int64_t atMs, const RECT& area);
    // Runs probe when the clock reaches atMs, before anything due at that moment.
    void ProbeAt(int64_t atMs, std::function<void()> probe);
    // Answers for the next failure boxes, in order.
    void AnswerBoxes(std::initializer_list<TMessageBoxResult> answers);
    // Makes OpenWindow fail as a display without a window would.
    void FailOpenWindow() { OpenFails = true; }

    // Called on every Present, with the virtual time (for tests that look at every frame).
    std::function<void(THeadlessDisplay&)> OnPresent;

    int ScreenWidth() override { return Width; }
    int ScreenHeight() override { return Height; }
    void OpenWindow() override;
    void CloseWindow() override { WindowOpen = false; }
    TSurface* Screen() override { return Surface.get(); }
    TClock& Clock() override { return VirtualClock; }
    std::optional<TDisplayEvent> WaitEvent(std::optional<int64_t> deadlineMs) override;
    void Present() override;
    void SetCursor(const TCursorShape* shape) override;
    TMessageBoxResult MessageBox(const std::string& caption, const std::string& text,
                                 TMessageBoxButtons buttons) override;

    TVirtualClock& VirtualTime() { return VirtualClock; }
    bool IsWindowOpen() const { return WindowOpen; }
    bool Stalled() const { return StalledRun; }
    const std::vector<TBox>& Boxes() const { return BoxLog; }
    // The cursor shown now (null: the standard arrow) and how often it was set.
    const TCursorShape* CurrentCursor() const { return Cursor ? &*Cursor : nullptr; }
    int CursorChanges() const { return CursorSets; }
    long Presents() const { return PresentCount; }

private:
    struct TScripted {
        int64_t At;
        uint64_t Order;
        std::optional<TDisplayEvent> Event;
        std::function<void()> Probe;
    };
    void Schedule(TScripted item);

    int Width;
    int Height;
    std::unique_ptr<TSurface> Surface;
    TVirtualClock VirtualClock;
    std::deque<TScripted> Script;  // sorted by (At, Order)
    uint64_t NextOrder = 0;
    std::deque<TMessageBoxResult> Answers;
    std::vector<TBox> BoxLog;
    std::optional<TCursorShape> Cursor;
    int CursorSets = 0;
    long PresentCount = 0;
    bool WindowOpen = false;
    bool OpenFails = false;
    bool StalledRun = false;
};
