/*
 * Keeps one window with its own pixel memory for each monitor passed to Follow, and repeats on it
 * what the main screen shows. Follow matches the wanted monitors against the mirrors at hand, and
 * Make and Drop create and tear down the rest. Show then scales the presented boxes into a
 * mirror's pixels through its scaler and hands them to its presenter. The Whole flag links the two
 * paths: a new mirror, an Expose or a change of screen size sets it, and the next Show draws that
 * mirror whole and clears it.
 */
#include "platform/backends/x11/Mirrors.h"

#include <cstdlib>
#include <string>

#include "platform/backends/x11/Connection.h"
#include "platform/backends/x11/Hold.h"
#include "platform/drawing/Surface.h"

namespace {

pixman_box32_t BoxOf(const RECT& r) {
    return pixman_box32_t{r.left, r.top, r.right, r.bottom};
}

// The name the window manager gives itself: _NET_WM_NAME of its _NET_SUPPORTING_WM_CHECK
// window; empty without one.
std::string WindowManagerName(TX11Connection& x) {
    xcb_connection_t* c = x.Get();
    const auto& atoms = x.Atoms();
    const auto wm = x.Reply<xcb_get_property_reply_t>(
        xcb_get_property_reply,
        xcb_get_property(c, 0, x.Root(), atoms.NetSupportingWmCheck, XCB_ATOM_WINDOW, 0, 1));
    // A property that is not set comes back with format 0 and no value, so the format and the
    // length are both checked before the window id is read out of the reply.
    if (!wm || wm->format != 32 || xcb_get_property_value_length(wm.get()) < 4) return {};
    const xcb_window_t manager = *static_cast<const xcb_window_t*>(xcb_get_property_value(wm.get()));
    // Taking the error through this pointer makes it ours to free. At most one of error and name
    // is set, and free accepts the null one.
    xcb_generic_error_t* error = nullptr;
    // The window of a manager that ended without taking it down is gone: no fault of ours.
    xcb_get_property_reply_t* name = xcb_get_property_reply(
        c, xcb_get_property(c, 0, manager, atoms.NetWmName, atoms.Utf8String, 0, 64), &error);
    std::free(error);
    // The property's bytes carry no terminating zero, so the text is built from the reply's
    // length. The request asks for 64 units of 32 bits, at most 256 bytes.
    std::string text;
    if (name && name->format == 8)
        text.assign(static_cast<const char*>(xcb_get_property_value(name)),
                    size_t(xcb_get_property_value_length(name)));
    std::free(name);
    return text;
}

}  // namespace

// The windows go before the colormap they were made with. Both steps use X and Hold, so the
// connection and the hold must outlive the mirrors.
TX11Mirrors::~TX11Mirrors() {
    for (auto& m : All) Drop(*m);
    if (Argb) xcb_free_colormap(X.Get(), Argb->Colormap);
}

void TX11Mirrors::ChooseVisual() {
    if (VisualChosen) return;
    // Set before any early return, so the questions to the server are asked once whatever the
    // outcome, and later mirrors get the same visual as the first.
    VisualChosen = true;
    // Without the surface's own pixel layout on the root, the mirrors keep Format and its
    // conversion.
    if (!Format.Identity()) return;
    // mutter, GNOME Shell's too, always composites, and shadows every opaque override-redirect
    // window; a window with alpha it shows as it is.
    const std::string manager = WindowManagerName(X);
    if (manager != "Mutter" && manager != "GNOME Shell") return;
    xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(X.Screen());
    for (; d.rem; xcb_depth_next(&d)) {
        if (d.data->depth != 32) continue;
        xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data);
        for (; v.rem; xcb_visualtype_next(&v)) {
            if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR) continue;
            std::string ignored;
            const auto f = TPixelFormat::Of(X.Setup(), *v.data, 32, ignored);
            // Only a visual with its colour bits where the surface has them will do: its pixels
            // then need no conversion, just their alpha bits set. The reason for a refusal is of
            // no use here.
            if (!f || !f->SurfaceColours()) continue;
            // With the surface's masks at depth 32 the alpha mask comes out as ~0x00FFFFFF =
            // 0xFF000000.
            ArgbFormat = f->Opaque();
            Argb = TX11Hold::TVisual{v.data->visual_id, 32, xcb_generate_id(X.Get())};
            // X refuses a window whose visual differs from its parent's unless it is given a
            // colormap of that visual, so this one is made before any mirror window.
            xcb_create_colormap(X.Get(), XCB_COLORMAP_ALLOC_NONE, Argb->Colormap, X.Root(),
                                Argb->Visual);
            return;
        }
    }
}

std::vector<xcb_window_t> TX11Mirrors::Windows() const {
    std::vector<xcb_window_t> windows;
    for (const auto& m : All) windows.push_back(m->Window);
    return windows;
}

// The visual is settled first because the window and its presenter must agree on it: the ARGB
// visual goes with ArgbFormat, the root's with Format. The Expose mask is what lets Exposed hear
// that the window needs drawing.
std::unique_ptr<TX11Mirrors::TMirror> TX11Mirrors::Make(const TMonitor& monitor, uint32_t cursor) {
    auto m = std::make_unique<TMirror>();
    m->Monitor = monitor;
    ChooseVisual();
    m->Window = Hold.MakeWindow(monitor, XCB_EVENT_MASK_EXPOSURE, cursor, Argb ? &*Argb : nullptr);
    m->Presenter = std::make_unique<TX11Presenter>(X, m->Window, Argb ? ArgbFormat : Format,
                                                   monitor.Width, monitor.Height);
    Hold.Map(m->Window);
    return m;
}

// The presenter goes first, while the window it draws on still exists; its destructor frees the
// graphics context made for that window.
void TX11Mirrors::Drop(TMirror& m) {
    m.Presenter.reset();
    Hold.Destroy(m.Window);
}

// Each wanted monitor takes the first unclaimed mirror of its size. If the mirrors are 1920x1080
// and 1280x1024 and the monitors come back in the other order at new positions, both windows are
// moved, none is made, and the result is false.
bool TX11Mirrors::Follow(const std::vector<TMonitor>& wanted, uint32_t cursor) {
    bool fresh = false;
    std::vector<std::unique_ptr<TMirror>> kept;
    std::vector<bool> taken(All.size(), false);
    for (const TMonitor& monitor : wanted) {
        // A mirror of the same size is moved rather than made again.
        std::unique_ptr<TMirror> mirror;
        for (size_t i = 0; i < All.size() && !mirror; ++i) {
            // A claimed entry of All is null after the move below, so taken[i] must be tested
            // before All[i] is read.
            if (taken[i] || All[i]->Monitor.Width != monitor.Width ||
                All[i]->Monitor.Height != monitor.Height)
                continue;
            taken[i] = true;
            mirror = std::move(All[i]);
        }
        if (mirror) {
            if (mirror->Monitor.X != monitor.X || mirror->Monitor.Y != monitor.Y) {
                Hold.Move(mirror->Window, monitor.X, monitor.Y);
                mirror->Monitor = monitor;
            }
            // The primary flag can change without a move, so it is copied outside the test of the
            // position.
            mirror->Monitor.Primary = monitor.Primary;
        } else {
            mirror = Make(monitor, cursor);
            fresh = true;
        }
        kept.push_back(std::move(mirror));
    }
    // What is still non-null here was claimed by no monitor.
    for (auto& m : All)
        if (m) Drop(*m);
    All = std::move(kept);
    return fresh;
}

bool TX11Mirrors::WantWhole() const {
    for (const auto& m : All)
        if (m->Whole) return true;
    return false;
}

bool TX11Mirrors::Exposed(xcb_window_t window) {
    for (auto& m : All) {
        if (m->Window != window) continue;
        // Nothing is drawn here: the window's content is lost, and the next Show repaints all of
        // it.
        m->Whole = true;
        return true;
    }
    return false;
}

void TX11Mirrors::SetCursor(uint32_t cursor) {
    for (auto& m : All) xcb_change_window_attributes(X.Get(), m->Window, XCB_CW_CURSOR, &cursor);
}

void TX11Mirrors::Show(const TSurface& screen, const pixman_box32_t* boxes, int count,
                       const std::optional<Pixel>& colour) {
    for (auto& mp : All) {
        TMirror& m = *mp;
        // The scaler is made at the first Show, when the screen's size is known, and again when
        // that size changes. The picture may then sit elsewhere in the window, so bars and picture
        // are both redrawn.
        if (!m.Scaler || m.SourceW != screen.Width() || m.SourceH != screen.Height()) {
            m.Scaler = std::make_unique<TMirrorScaler>(screen.Width(), screen.Height(),
                                                       m.Monitor.Width, m.Monitor.Height);
            m.SourceW = screen.Width();
            m.SourceH = screen.Height();
            m.Whole = true;
        }
        const TMirrorPlacement& p = m.Scaler->Placement();
        TX11Presenter& shown = *m.Presenter;
        if (m.Whole) {
            // A whole draw covers the boxes too, so they are not looked at for this mirror.
            m.Whole = false;
            // The bars are black, filled by the server.
            const pixman_box32_t bars[] = {
                {0, 0, m.Monitor.Width, p.Top},
                {0, p.Bottom, m.Monitor.Width, m.Monitor.Height},
                {0, p.Top, p.Left, p.Bottom},
                {p.Right, p.Top, m.Monitor.Width, p.Bottom},
            };
            // The four bars surround the picture without overlapping it. On a 1280x1024 monitor
            // with the picture from row 152 to 872, the first two are 152 rows each and the side
            // bars have no width, which Fill skips.
            shown.Fill(bars, 4, 0);
            const pixman_box32_t placed{p.Left, p.Top, p.Right, p.Bottom};
            if (colour) {
                shown.Fill(&placed, 1, *colour);
            } else {
                // Copy writes into the presenter's pixels, whose rows are Monitor.Width apart, and
                // the rectangle it returns is what gets put.
                const RECT r = m.Scaler->Copy(screen, RECT{0, 0, screen.Width(), screen.Height()},
                                              shown.Pixels(), m.Monitor.Width);
                const pixman_box32_t b = BoxOf(r);
                shown.Put(&b, 1);
            }
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const RECT changed{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2};
            if (colour) {
                const RECT r = m.Scaler->MirrorRectOf(changed);
                // An empty rectangle is dropped here, since Fill and Put would still count the
                // call as a present in Pace.
                if (r.left >= r.right || r.top >= r.bottom) continue;
                const pixman_box32_t b = BoxOf(r);
                shown.Fill(&b, 1, *colour);
                continue;
            }
            const RECT r = m.Scaler->Copy(screen, changed, shown.Pixels(), m.Monitor.Width);
            if (r.left >= r.right || r.top >= r.bottom) continue;
            const pixman_box32_t b = BoxOf(r);
            shown.Put(&b, 1);
        }
    }
}
