/*
 * Carries changes of the screen to the compositor through two shared buffers, or through a colour
 * layer when the screen has a single colour. Changed adds an area to three regions: what was not
 * shown yet and what each buffer lacks. Show does nothing while a frame callback is awaited;
 * otherwise it picks a free buffer, fills in what that one lacks and commits it with damage for
 * what was not shown. FrameDone ends the wait, and the next Show call goes on from there.
 */
#include "platform/backends/wayland/Presenter.h"

#include <algorithm>
#include <cstring>

namespace {

// More damaged rectangles than this are committed as their bounding box.
constexpr int MaxDamageRects = 32;

RECT BoxRect(const pixman_box32_t& b) {
    return RECT{b.x1, b.y1, b.x2, b.y2};
}

bool Empty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Copies the boxes of area from screen into pixels of the same size, rows `stride` apart.
void CopyDirect(const TSurface& screen, const PixmanRegion& area, Pixel* pixels, int stride) {
    int count = 0;
    const pixman_box32_t* boxes = area.Boxes(count);
    if (count == 0) return;
    // The bounds span all rows between the first and last box, so one call settles the rows for
    // every box.
    const RECT bounds = area.Bounds();
    // Only the rows copied need what they hold pending written.
    const Pixel* settled = screen.SettleRows(bounds.top, bounds.bottom);
    for (int i = 0; i < count; ++i) {
        const pixman_box32_t& b = boxes[i];
        // Box ends are exclusive: x1 = 10 and x2 = 14 copy four pixels. Strides count pixels, not
        // bytes.
        const size_t bytes = size_t(b.x2 - b.x1) * sizeof(Pixel);
        for (int y = b.y1; y < b.y2; ++y)
            std::memcpy(pixels + ptrdiff_t(y) * stride + b.x1,
                        settled + ptrdiff_t(y) * screen.Stride() + b.x1, bytes);
    }
}

}  // namespace

TOutputPresenter::TOutputPresenter(TWaylandConnection& connection, TOutputSurface& surface)
    : Connection(connection), Target(surface), Layer(connection, surface.Surface()) {}

void TOutputPresenter::Changed(const PixmanRegion& area) {
    Unshown.Union(area);
    Lacks[0].Union(area);
    Lacks[1].Union(area);
}

void TOutputPresenter::Reset(const TSurface& screen) {
    // The buffers have the old size. New ones start blank and get a full copy, which makes the
    // lists of what they lack pointless.
    for (TShmBuffer& b : Buffers) b.Drop();
    Blank = {true, true};
    Lacks[0].Clear();
    Lacks[1].Clear();
    ScreenW = screen.Width();
    ScreenH = screen.Height();
    Scaler.reset();
    // No scaler means the buffer has the screen's size and pixels are copied one to one.
    if (Target.BufferWidth() != ScreenW || Target.BufferHeight() != ScreenH)
        Scaler.emplace(ScreenW, ScreenH, Target.BufferWidth(), Target.BufferHeight());
    // The new size needs a full commit, and Whole also keeps Show from taking the colour path
    // before a buffer of that size was shown.
    Whole = true;
    ShowsScreen = false;
}

void TOutputPresenter::Show(const TSurface& screen) {
    if (!Target.Configured() || Frame) return;
    // TakeResized stands first so that its flag is always cleared here; behind a changed screen
    // size it would be skipped and cause a second reset.
    if (Target.TakeResized() || screen.Width() != ScreenW || screen.Height() != ScreenH)
        Reset(screen);
    // Areas noted before the screen shrank may lie outside it now.
    Unshown.IntersectRect(screen.Bounds());
    if (!Waiting()) return;
    if (const std::optional<Pixel>& colour = screen.UniformColour(); colour && !Whole) {
        if (ShowColour(*colour)) return;
    }
    const int i = FreeBuffer();
    // Nothing is cleared on this return, so the changes are still there for the next call.
    if (i < 0 || !Fill(i, screen)) return;  // it waits for a release
    Commit(i);
}

RECT TOutputPresenter::PictureArea() const {
    const int bw = Target.BufferWidth(), bh = Target.BufferHeight();
    const int lw = Target.LogicalWidth(), lh = Target.LogicalHeight();
    if (!Scaler) return RECT{0, 0, lw, lh};
    // The placement in buffer pixels, in surface coordinates rounded outward: a seam of the
    // old picture would show more than a line of colour over the black.
    const TMirrorPlacement& p = Scaler->Placement();
    // With 1920 buffer pixels over 1280 surface units, 101 goes down to 67 and up to 68. The
    // 64-bit product keeps large sizes from overflowing.
    auto down = [](int v, int from, int to) { return int(int64_t(v) * to / from); };
    auto up = [](int v, int from, int to) { return int((int64_t(v) * to + from - 1) / from); };
    return RECT{down(p.Left, bw, lw), down(p.Top, bh, lh), up(p.Right, bw, lw),
                up(p.Bottom, bh, lh)};
}

// Shows the screen as one colour without writing a buffer. Only Unshown is cleared: both buffers
// still lack the change and catch up when they are next filled. On false, Show goes on with a
// buffer.
bool TOutputPresenter::ShowColour(Pixel colour) {
    // A subsurface is seen only while its parent shows a buffer.
    if (!Layer.Usable() || !ShowsScreen) return false;
    const RECT area = PictureArea();
    if (Empty(area) || !Layer.Show(colour, area)) return false;
    static const wl_callback_listener events{&FrameDone};
    Frame.reset(wl_surface_frame(Target.Surface()));
    wl_callback_add_listener(Frame.get(), &events, this);
    wl_surface_commit(Target.Surface());
    Connection.Flush();
    Unshown.Clear();
    return true;
}

int TOutputPresenter::FreeBuffer() {
    for (int i = 0; i < 2; ++i) {
        TShmBuffer& b = Buffers[size_t(i)];
        // The compositor may still read a busy buffer, so it must not be written. The first free
        // one wins, which leaves the second unmade until the first is held.
        if (b.Busy()) continue;
        if (!b.Made() && !b.Make(Connection.Shm(), Target.BufferWidth(), Target.BufferHeight(),
                                 WL_SHM_FORMAT_XRGB8888))
            return -1;
        return i;
    }
    return -1;
}

bool TOutputPresenter::Fill(int i, const TSurface& screen) {
    TShmBuffer& b = Buffers[size_t(i)];
    PixmanRegion& lacks = Lacks[size_t(i)];
    // A blank buffer holds nothing to build on, so it gets the whole screen, whatever its region
    // says.
    if (Blank[size_t(i)]) {
        if (Scaler)
            Scaler->CopyWhole(screen, b.Pixels(), b.Width());
        else
            CopyDirect(screen, PixmanRegion(screen.Bounds()), b.Pixels(), b.Width());
    } else if (Scaler) {
        int count = 0;
        const pixman_box32_t* boxes = lacks.Boxes(count);
        for (int k = 0; k < count; ++k)
            Scaler->Copy(screen, BoxRect(boxes[k]), b.Pixels(), b.Width());
    } else {
        CopyDirect(screen, lacks, b.Pixels(), b.Width());
    }
    // The buffer now matches the screen; only later calls of Changed add to its region again.
    lacks.Clear();
    Blank[size_t(i)] = false;
    return true;
}

void TOutputPresenter::Commit(int i) {
    TShmBuffer& b = Buffers[size_t(i)];
    wl_surface* surface = Target.Surface();
    wl_surface_attach(surface, b.Buffer(), 0, 0);
    // Coming back from the colour layer, the whole surface shows something new.
    if (Layer.Shown()) {
        // The buffer may lack nothing while the display still shows the colour, so damage limited
        // to Unshown would be too small.
        Layer.Hide();
        Whole = true;
    }
    int count = 0;
    const pixman_box32_t* boxes = Unshown.Boxes(count);
    if (Whole || count > MaxDamageRects) {
        // Unshown is in screen coordinates and has to go through the scaler, but the whole buffer
        // is already in buffer pixels. So 33 separate boxes become one mapped bounding box, while
        // 32 are sent one by one.
        RECT r = Whole ? RECT{0, 0, b.Width(), b.Height()} : Unshown.Bounds();
        if (!Whole && Scaler) r = Scaler->MirrorRectOf(r);
        if (!Empty(r)) DamageBuffer(surface, r.left, r.top, r.right - r.left, r.bottom - r.top);
    } else {
        for (int k = 0; k < count; ++k) {
            RECT r = BoxRect(boxes[k]);
            if (Scaler) r = Scaler->MirrorRectOf(r);
            if (!Empty(r)) DamageBuffer(surface, r.left, r.top, r.right - r.left, r.bottom - r.top);
        }
    }
    Target.PrepareCommit();
    static const wl_callback_listener events{&FrameDone};
    // The callback belongs to the commit that follows it, so it must be requested before that
    // commit.
    Frame.reset(wl_surface_frame(surface));
    wl_callback_add_listener(Frame.get(), &events, this);
    // From the commit on, the compositor may read the buffer; marking it first keeps FreeBuffer
    // from handing it out.
    b.MarkBusy();
    wl_surface_commit(surface);
    Connection.Flush();
    Unshown.Clear();
    Whole = false;
    ShowsScreen = true;
}

void TOutputPresenter::FrameDone(void* data, wl_callback*, uint32_t) {
    // Destroys the callback and, by emptying Frame, lets Show commit again.
    static_cast<TOutputPresenter*>(data)->Frame.reset();
}
