/*
 * Runs a program against a scripted display in virtual time. The scripting calls put events and
 * probes into one queue sorted by time, and WaitEvent takes them from its front, moving the clock
 * to each item's time or to the caller's deadline. Message boxes take their answers from a
 * separate queue and are logged with the virtual time.
 */
#include "platform/backends/headless/HeadlessDisplay.h"

#include <algorithm>

#include "platform/Except.h"

THeadlessDisplay::THeadlessDisplay(int width, int height) : Width(width), Height(height) {}

void THeadlessDisplay::Schedule(TScripted item) {
    item.Order = NextOrder++;
    // Order breaks ties, so items for the same moment come out in the order they were scheduled:
    // times 50, 20, 50 are delivered as 20, first 50, second 50.
    auto at = std::upper_bound(Script.begin(), Script.end(), item,
                               [](const TScripted& a, const TScripted& b) {
                                   return a.At != b.At ? a.At < b.At : a.Order < b.Order;
                               });
    Script.insert(at, std::move(item));
}

void THeadlessDisplay::KeyAt(int64_t atMs, const TKeyInput& key) {
    Schedule(TScripted{atMs, 0, KeyEventOf(key), {}});
}

void THeadlessDisplay::KeyAt(int64_t atMs, uint32_t virtualKey, bool alt) {
    KeyAt(atMs, ScriptedKey(virtualKey, alt));
}

void THeadlessDisplay::CloseAt(int64_t atMs) {
    TDisplayEvent e;
    e.What = TDisplayEvent::Kind::Close;
    Schedule(TScripted{atMs, 0, e, {}});
}

void THeadlessDisplay::ExposeAt(int64_t atMs, const RECT& area) {
    TDisplayEvent e;
    e.What = TDisplayEvent::Kind::Expose;
    e.Area = area;
    Schedule(TScripted{atMs, 0, e, {}});
}

void THeadlessDisplay::ProbeAt(int64_t atMs, std::function<void()> probe) {
    Schedule(TScripted{atMs, 0, std::nullopt, std::move(probe)});
}

void THeadlessDisplay::AnswerBoxes(std::initializer_list<TMessageBoxResult> answers) {
    Answers.insert(Answers.end(), answers.begin(), answers.end());
}

void THeadlessDisplay::OpenWindow() {
    if (OpenFails || Width <= 0 || Height <= 0) throw TXWindow(TXWindow::IDS_WINDOWCREATEFAIL);
    // Opening again after CloseWindow keeps the same surface and its pixels.
    if (!Surface) Surface = std::make_unique<TSurface>(Width, Height);
    WindowOpen = true;
}

std::optional<TDisplayEvent> THeadlessDisplay::WaitEvent(std::optional<int64_t> deadlineMs) {
    for (;;) {
        if (Script.empty() && !deadlineMs) {
            StalledRun = true;
            TDisplayEvent e;
            e.What = TDisplayEvent::Kind::Close;
            return e;
        }
        // An item due exactly at the deadline wins. With a deadline of 100, an item at 100 is
        // returned, while one at 101 stays queued and the clock stops at 100.
        if (!Script.empty() && (!deadlineMs || Script.front().At <= *deadlineMs)) {
            TScripted item = std::move(Script.front());
            Script.pop_front();
            // AdvanceTo ignores earlier times, so an item scheduled in the past is delivered late
            // without turning the clock back.
            VirtualClock.AdvanceTo(item.At);
            if (item.Probe) {
                // The item has already left the queue, so a probe can schedule more input; the
                // loop then looks at the script and deadline afresh.
                item.Probe();
                continue;
            }
            return item.Event;
        }
        VirtualClock.AdvanceTo(*deadlineMs);
        return std::nullopt;
    }
}

void THeadlessDisplay::Present() {
    ++PresentCount;
    // Called before the damage is cleared, so the callback can still see what changed.
    if (OnPresent) OnPresent(*this);
    if (Surface) Surface->Damage.Clear();
}

void THeadlessDisplay::SetCursor(const TCursorShape* shape) {
    ++CursorSets;
    if (shape)
        Cursor = *shape;
    else
        Cursor.reset();
}

TMessageBoxResult THeadlessDisplay::MessageBox(const std::string& caption, const std::string& text,
                                               TMessageBoxButtons buttons) {
    TMessageBoxResult answer =
        buttons == TMessageBoxButtons::Ok ? TMessageBoxResult::Ok : TMessageBoxResult::No;
    // Only a YesNo box uses up a scripted answer; an Ok box leaves the queue as it is.
    if (buttons == TMessageBoxButtons::YesNo && !Answers.empty()) {
        answer = Answers.front();
        Answers.pop_front();
    }
    BoxLog.push_back(TBox{caption, text, buttons, answer, VirtualClock.NowMs()});
    return answer;
}
