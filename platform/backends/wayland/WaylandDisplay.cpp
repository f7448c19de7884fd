#include "platform/backends/wayland/WaylandDisplay.h"

#include <algorithm>
#include <cstdio>

#include "platform/Except.h"

namespace {

// Round trips waited at most for an output's mode or a surface's first configure: the
// compositor sends them in answer to the requests, so one or two are the rule.
constexpr int MostRoundtrips = 8;

TDisplayEvent CloseEvent() {
    TDisplayEvent e;
    e.What = TDisplayEvent::Kind::Close;
    return e;
}

}  // namespace

TWaylandDisplay::TWaylandDisplay(std::unique_ptr<TWaylandConnection> connection)
    : Connection(std::move(connection)) {
    Connection->SetOutputsListener(this);
    Connection->SetInputSink(this);
}

TWaylandDisplay::~TWaylandDisplay() {
    Views.clear();
    ScreenCursor.reset();
    Arrow.reset();
    Connection->SetOutputsListener(nullptr);
    Connection->SetInputSink(nullptr);
}

TWaylandOutput* TWaylandDisplay::MainOutput() const {
    for (const auto& output : Connection->Outputs())
        if (output->Ready()) return output.get();
    return nullptr;
}

void TWaylandDisplay::MeasureScreen() {
    if (Measured) return;
    for (int i = 0; i < MostRoundtrips && !MainOutput() && !Connection->Outputs().empty(); ++i)
        Connection->Roundtrip();
    if (TWaylandOutput* main = MainOutput()) {
        Width = main->DeviceWidth();
        Height = main->DeviceHeight();
    }
    Measured = true;
}

int TWaylandDisplay::ScreenWidth() {
    MeasureScreen();
    return Width;
}

int TWaylandDisplay::ScreenHeight() {
    MeasureScreen();
    return Height;
}

void TWaylandDisplay::OpenWindow() {
    if (Open) return;
    MeasureScreen();
    if (Width <= 0 || Height <= 0) throw TXWindow(TXWindow::IDS_WINDOWCREATEFAIL);
    if (!Surface) Surface.emplace(Width, Height);
    Surface->Damage.SetRect(Surface->Bounds());
    Open = true;
    for (const auto& output : Connection->Outputs())
        if (output->Ready()) AddView(*output);
    // The first frame waits for the surfaces' sizes.
    auto configured = [this] {
        return std::all_of(Views.begin(), Views.end(),
                           [](const TView& v) { return v.Surface->Configured(); });
    };
    for (int i = 0; i < MostRoundtrips && !configured(); ++i) Connection->Roundtrip();
    AfterDispatch();
}

void TWaylandDisplay::AddView(TWaylandOutput& output) {
    TView view;
    view.Surface = std::make_unique<TOutputSurface>(*Connection, output, Views.empty() && !Box);
    view.Presenter = std::make_unique<TOutputPresenter>(*Connection, *view.Surface);
    Views.push_back(std::move(view));
    Connection->Flush();
}

void TWaylandDisplay::CloseWindow() {
    if (!Open) return;
    // The chord that ended the program stays ours until it is up.
    const int64_t until = Monotonic.NowMs() + THeldKeys::HandOverLimitMs;
    while (!Held.AllUp() && KeyboardOnUs() && Monotonic.NowMs() < until) {
        if (Connection->Wait(&Signals, until, Monotonic) == TWaitResult::Signal) break;
    }
    Open = false;
    HandBackAtMs.reset();
    Views.clear();
    Retired.clear();
    Connection->Flush();
}

void TWaylandDisplay::OutputChanged(TWaylandOutput& output) {
    if (!Open) return;
    for (TView& view : Views) {
        if (&view.Surface->Output() != &output) continue;
        view.Surface->OutputChanged();
        return;
    }
    if (output.Ready()) AddView(output);
}

void TWaylandDisplay::OutputRemoving(TWaylandOutput& output) {
    const bool first = !Views.empty() && &Views.front().Surface->Output() == &output;
    const auto gone = std::stable_partition(
        Views.begin(), Views.end(), [&](const TView& v) { return &v.Surface->Output() != &output; });
    for (auto view = gone; view != Views.end(); ++view) {
        view->Presenter.reset();
        Retired.push_back(view->Surface->Retire());
    }
    Views.erase(gone, Views.end());
    // The keyboard was the first surface's: the next one asks for it.
    if (first && !Views.empty() && !Box) {
        Views.front().Surface->SetKeyboardInteractivity(true);
        wl_surface_commit(Views.front().Surface->Surface());
    }
}

void TWaylandDisplay::QueueClose() {
    if (CloseQueued) return;
    CloseQueued = true;
    Queued.push_back(CloseEvent());
}

void TWaylandDisplay::AfterDispatch() {
    if (Open) {
        bool ended = false;
        for (const TView& view : Views) {
            if (view.Surface->CloseRequested()) QueueClose();
            if (view.Surface->LayerClosed()) ended = true;
        }
        if (ended) {
            // A layer surface also ends when its output goes: the output's removal, sent
            // with it, drops the surface in this round trip. One that stays was sent away.
            Connection->Roundtrip();
            for (const TView& view : Views)
                if (view.Surface->LayerClosed()) QueueClose();
        }
    }
    ShowWaiting();
    if (BoxShown) BoxShown->Update();
    // Every event read so far has been dispatched: none that names these waits any more.
    Retired.clear();
}

void TWaylandDisplay::ShowWaiting() {
    if (!Open || !Surface) return;
    const int64_t now = Monotonic.NowMs();
    for (TView& view : Views) view.Presenter->Show(*Surface, now);
}

std::optional<TDisplayEvent> TWaylandDisplay::WaitEvent(std::optional<int64_t> deadlineMs) {
    for (;;) {
        if (!Queued.empty()) {
            const TDisplayEvent event = Queued.front();
            Queued.pop_front();
            return event;
        }
        // A deadline that has passed asks only for what is there: the socket was read a moment
        // ago (the wait that just ended), so it is not read again for every such call.
        if (const int64_t now = Monotonic.NowMs();
            deadlineMs && *deadlineMs <= now && now - ReadAtMs < ReadAgainMs) {
            if (HandBackAtMs && now >= *HandBackAtMs) AskKeyboardBack();
            return std::nullopt;
        }
        std::optional<int64_t> until = deadlineMs;
        auto sooner = [&until](std::optional<int64_t> at) {
            if (at && (!until || *at < *until)) until = at;
        };
        sooner(HandBackAtMs);
        if (Open)
            for (const TView& view : Views) sooner(view.Presenter->WakeAtMs());
        // A short sleep (the animation's next step is near) is not cut short by the
        // compositor: frame callbacks, buffer releases and input that come meanwhile are read
        // together when it ends, so a step of the animation costs one wake, not three. After
        // a commit, whose answer comes a moment later, a longer sleep is not cut short either.
        if (until) {
            const bool answerDue =
                Open && std::any_of(Views.begin(), Views.end(),
                                    [](const TView& v) { return v.Presenter->AwaitsFrame(); });
            const int64_t left = *until - Monotonic.NowMs();
            if (left > 0 && left <= (answerDue ? QuietAfterCommitMs : QuietSleepMs) &&
                Connection->Sleep(&Signals, *until, Monotonic) == TWaitResult::Signal)
                return CloseEvent();
        }
        const TWaitResult result = Connection->Wait(&Signals, until, Monotonic);
        ReadAtMs = Monotonic.NowMs();
        AfterDispatch();
        if (result == TWaitResult::Signal) return CloseEvent();
        if (!Queued.empty()) continue;
        const int64_t now = Monotonic.NowMs();
        if (HandBackAtMs && now >= *HandBackAtMs) AskKeyboardBack();
        if (result == TWaitResult::TimedOut && deadlineMs && now >= *deadlineMs)
            return std::nullopt;
    }
}

void TWaylandDisplay::Present() {
    if (!Surface) return;
    PixmanRegion& damage = Surface->Damage;
    if (!Open) {
        damage.Clear();
        return;
    }
    damage.IntersectRect(Surface->Bounds());
    if (!damage.Empty())
        for (TView& view : Views) view.Presenter->Changed(damage);
    damage.Clear();
    ShowWaiting();
}

bool TWaylandDisplay::AllShown() const {
    return std::all_of(Views.begin(), Views.end(), [](const TView& v) {
        return v.Surface->Configured() && !v.Presenter->Waiting();
    });
}

bool TWaylandDisplay::IsOurs(wl_surface* surface) const {
    if (!surface) return false;
    if (BoxShown && BoxShown->Surface() == surface) return true;
    return std::any_of(Views.begin(), Views.end(),
                       [&](const TView& v) { return v.Surface->Surface() == surface; });
}

bool TWaylandDisplay::KeyboardOnUs() const {
    return std::any_of(Connection->Seats().begin(), Connection->Seats().end(),
                       [&](const auto& seat) { return IsOurs(seat->KeyboardFocus()); });
}

void TWaylandDisplay::KeyboardEntered(wl_surface*) {
    if (KeyboardOnUs()) HandBackAtMs.reset();
}

void TWaylandDisplay::KeyboardLeft(wl_surface*) {
    if (KeyboardOnUs()) return;
    // What is held now is released elsewhere.
    Held.Clear();
    if (Open && !Box && Connection->LayerShell() && !Views.empty())
        HandBackAtMs = Monotonic.NowMs() + HandBackAfterMs;
}

void TWaylandDisplay::SetViewsKeyboard(bool exclusive) {
    for (TView& view : Views) {
        if (&view == &Views.front()) view.Surface->SetKeyboardInteractivity(exclusive);
        view.Surface->SetOnOverlay(exclusive);
        wl_surface_commit(view.Surface->Surface());
    }
    Connection->Flush();
}

void TWaylandDisplay::AskKeyboardBack() {
    HandBackAtMs.reset();
    if (!Open || Box || KeyboardOnUs() || Views.empty() || !Views.front().Surface->Configured())
        return;
    // Giving the keyboard up and asking for it again makes a compositor that let another
    // window take it (KWin) hand it back.
    TOutputSurface& first = *Views.front().Surface;
    first.SetKeyboardInteractivity(false);
    wl_surface_commit(first.Surface());
    first.SetKeyboardInteractivity(true);
    wl_surface_commit(first.Surface());
    Connection->Flush();
    HandBackAtMs = Monotonic.NowMs() + HandBackAgainMs;
}

void TWaylandDisplay::Key(const TKeyInput& key) {
    Held.Note(key);
    // Keys held when the keyboard came were pressed elsewhere: noted, not handled.
    if (key.Repeat) return;
    if (Box) {
        if (key.Pressed && !Answer) Answer = Box->Key(key.Keysym, key.Shift);
        if (BoxShown) BoxShown->Touch();
        return;
    }
    if (Open) Queued.push_back(KeyEventOf(key));
}

const TCursorImage* TWaylandDisplay::CursorFor(wl_surface* surface) {
    const bool box = BoxShown && BoxShown->Surface() == surface;
    if (!box && ScreenCursor) return ScreenCursor.get();
    if (!Arrow)
        Arrow = std::make_unique<TCursorImage>(Connection->Compositor(), Connection->Shm(),
                                               ArrowShape());
    return Arrow.get();
}

void TWaylandDisplay::PointerButton(wl_surface* surface, int x, int y, bool pressed) {
    if (!Box || !BoxShown || BoxShown->Surface() != surface || Answer) return;
    Answer = Box->Pointer(x, y, pressed);
    BoxShown->Touch();
}

void TWaylandDisplay::SetCursor(const TCursorShape* shape) {
    ScreenCursor =
        shape ? std::make_unique<TCursorImage>(Connection->Compositor(), Connection->Shm(), *shape)
              : nullptr;
    for (const auto& seat : Connection->Seats()) seat->RefreshCursor();
    Connection->Flush();
}

TMessageBoxResult TWaylandDisplay::MessageBox(const std::string& caption, const std::string& text,
                                              TMessageBoxButtons buttons) {
    WriteBoxToStandardError(caption, text);
    const TMessageBoxResult unanswered =
        buttons == TMessageBoxButtons::YesNo ? TMessageBoxResult::No : TMessageBoxResult::Ok;
    if (!MainOutput()) {
        // A box on no output would wait for an answer no one can give.
        std::fputs("(no failure box is shown: the compositor has no output)\n", stderr);
        std::fflush(stderr);
        return unanswered;
    }
    TFailureBox box(caption, text, buttons);
    TBoxSurface shown(*Connection, MainOutput(), box);
    Box = &box;
    BoxShown = &shown;
    Answer.reset();
    HandBackAtMs.reset();
    // The box takes the keyboard and the overlay layer; the program's surfaces give them up
    // meanwhile.
    if (Open) SetViewsKeyboard(false);
    while (!Answer) {
        shown.Update();
        const TWaitResult result = Connection->Wait(&Signals, std::nullopt, Monotonic);
        if (result == TWaitResult::Signal || shown.Closed()) Answer = unanswered;
        AfterDispatch();
    }
    Box = nullptr;
    BoxShown = nullptr;
    if (Open) SetViewsKeyboard(true);
    for (const auto& seat : Connection->Seats()) seat->RefreshCursor();
    return *Answer;
}
