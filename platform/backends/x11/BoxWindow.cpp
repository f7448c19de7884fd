/*
 * Shows a failure box in a window of its own and runs an event loop until the box has an answer or
 * a close signal arrives. FindBoxVisual comes first, since the window and the pixel format both
 * depend on its choice. RunFailureBox then makes the window, draws the box into a presenter's
 * pixels and turns X events into key and pointer calls on it. The window object lives as long as
 * that loop, so both ways out release the keyboard and the server's resources.
 */
#include "platform/backends/x11/BoxWindow.h"

#include <algorithm>
#include <vector>

#include "platform/backends/shared/FailureBox.h"
#include "platform/backends/shared/Wait.h"
#include "platform/backends/x11/Connection.h"
#include "platform/backends/x11/Cursor.h"
#include "platform/backends/x11/Keyboard.h"
#include "platform/backends/x11/Presenter.h"
#include "platform/drawing/Surface.h"

namespace {

// X numbers pointer buttons from 1.
constexpr uint8_t FirstButton = 1;

// The box's window, gone with the object.
class TBoxWindow {
public:
    // The requests are buffered in an order the server must see: colormap before window, window
    // before its properties, map before focus.
    TBoxWindow(TX11Connection& x, const TBoxVisual& visual, const TMonitor& where, int w, int h)
        : X(x) {
        xcb_connection_t* c = x.Get();
        Arrow = MakeArrowCursor(x);
        // A window whose visual is not its parent's cannot inherit the parent's colormap.
        // TrueColor has fixed colours, so X allows no allocation of cells here.
        if (visual.OwnColormap) {
            Colormap = xcb_generate_id(c);
            xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, Colormap, x.Root(), visual.Visual);
        }
        Window = xcb_generate_id(c);
        // A 400 wide box on a 1920 wide monitor at X 1920 starts at 1920 + 760 = 2680. A box
        // larger than the monitor starts at its left or top edge, so its beginning stays visible.
        const int left = where.X + std::max(0, (where.Width - w) / 2);
        const int top = where.Y + std::max(0, (where.Height - h) / 2);
        const uint32_t mask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                              XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_BUTTON_PRESS |
                              XCB_EVENT_MASK_BUTTON_RELEASE;
        // Black background and border until drawn; a visual of another depth than the root's
        // needs a border pixel and a colormap of its own. Values go in the order of the bits.
        std::vector<uint32_t> values = {0, 0, 1, mask};
        uint32_t which = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT |
                         XCB_CW_EVENT_MASK | XCB_CW_CURSOR;
        // The colormap's bit lies between those of the event mask and the cursor, so its value
        // must be pushed before Arrow.
        if (Colormap) {
            values.push_back(Colormap);
            which |= XCB_CW_COLORMAP;
        }
        values.push_back(Arrow);
        xcb_create_window(c, visual.OwnColormap ? visual.Depth : uint8_t(XCB_COPY_FROM_PARENT),
                          Window, x.Root(), int16_t(left), int16_t(top), uint16_t(w), uint16_t(h),
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          visual.OwnColormap ? visual.Visual : xcb_visualid_t(XCB_COPY_FROM_PARENT),
                          which, values.data());
        // From here an error that says this window has gone is dropped instead of ending the
        // program.
        x.NoteOwnWindow(Window);
        const uint32_t one = 1;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, Window, x.Atoms().Marker, XCB_ATOM_CARDINAL,
                            32, 1, &one);
        static const char title[] = "Unhandled Exception";
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, Window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            sizeof title - 1, title);
        // Override-redirect lets the map take effect without a window manager. Focus asked for
        // before it would fail with BadMatch, as the window would not be viewable.
        xcb_map_window(c, Window);
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(c, Window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, Window, XCB_CURRENT_TIME);
        // The display let go of the keyboard; the box takes it while it is up.
        xcb_discard_reply(c, xcb_grab_keyboard(c, 0, Window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC)
                                 .sequence);
    }
    // Nothing after this is sure to send the buffered requests, so the flush is what takes the box
    // off the screen.
    ~TBoxWindow() {
        xcb_ungrab_keyboard(X.Get(), XCB_CURRENT_TIME);
        xcb_destroy_window(X.Get(), Window);
        xcb_free_cursor(X.Get(), Arrow);
        if (Colormap) xcb_free_colormap(X.Get(), Colormap);
        X.Flush();
    }
    // A copy would release the same server ids a second time.
    TBoxWindow(const TBoxWindow&) = delete;
    TBoxWindow& operator=(const TBoxWindow&) = delete;

    xcb_window_t Id() const { return Window; }

private:
    // Must outlive the window, whose destructor still sends requests through it.
    TX11Connection& X;
    xcb_window_t Window = 0;
    xcb_cursor_t Arrow = 0;
    // Stays 0 when the root's colormap serves; then there is none to free.
    xcb_colormap_t Colormap = 0;
};

}  // namespace

// Only the attempt on the root's visual can write to `why`, and it may do so even if another
// visual is found later. Callers go by the returned value.
std::optional<TBoxVisual> FindBoxVisual(TX11Connection& x, std::string& why) {
    const xcb_screen_t* screen = x.Screen();
    if (const xcb_visualtype_t* root = FindVisual(screen, screen->root_visual)) {
        if (auto format = TPixelFormat::Of(x.Setup(), *root, screen->root_depth, why))
            return TBoxVisual{screen->root_visual, screen->root_depth, *format, false};
    }
    // The deepest TrueColor visual the screen offers beside the root's.
    std::optional<TBoxVisual> best;
    xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen);
    for (; d.rem; xcb_depth_next(&d)) {
        // With depths 32, 8 and 16 in that order, 32 is passed over, 8 is taken and 16 replaces
        // it. At equal depth the first one found stays.
        if (d.data->depth > 24 || (best && best->Depth >= d.data->depth)) continue;
        xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data);
        for (; v.rem; xcb_visualtype_next(&v)) {
            if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR) continue;
            std::string ignored;
            if (auto format = TPixelFormat::Of(x.Setup(), *v.data, d.data->depth, ignored)) {
                best = TBoxVisual{v.data->visual_id, d.data->depth, *format, true};
                // Leaves only the visuals of this depth; the outer loop goes on looking for a
                // deeper one.
                break;
            }
        }
    }
    return best;
}

// Blocks until there is a result. The presenter is declared after the window it draws to, so it is
// destroyed first.
std::optional<TMessageBoxResult> RunFailureBox(
    TX11Connection& x, TX11Keyboard& keys, TCloseSignals* signals, TClock& clock,
    const TBoxVisual& visual, const TMonitor& where, TFailureBox& box,
    const std::function<void(const xcb_generic_event_t&)>& other) {
    const int w = box.Width();
    const int h = box.Height();
    TBoxWindow window(x, visual, where, w, h);
    TX11Presenter shown(x, window.Id(), visual.Format, w, h, false);
    TSurface pixels(shown.Pixels(), w, h, w);
    const pixman_box32_t whole{0, 0, w, h};
    auto draw = [&] {
        box.Draw(pixels);
        pixels.Settle();
        shown.Put(&whole, 1);
        x.Flush();
    };
    draw();
    std::optional<TMessageBoxResult> answer;
    // The top bit of response_type marks an event sent by another client: 0x82 & 0x7F is 2, a key
    // press like a real one. The queue is emptied before the answer is looked at, so the tests of
    // `answer` keep a later event from replacing the first one.
    auto handle = [&](const xcb_generic_event_t& e) {
        switch (e.response_type & 0x7F) {
            case XCB_KEY_PRESS:
            case XCB_KEY_RELEASE: {
                const auto& k = reinterpret_cast<const xcb_key_press_event_t&>(e);
                const TKeyInput key = keys.Input(k, (e.response_type & 0x7F) == XCB_KEY_PRESS);
                if (!answer) answer = box.Key(key);
                break;
            }
            case XCB_BUTTON_PRESS:
            case XCB_BUTTON_RELEASE: {
                const auto& b = reinterpret_cast<const xcb_button_press_event_t&>(e);
                const bool pressed = (e.response_type & 0x7F) == XCB_BUTTON_PRESS;
                if (b.detail == FirstButton && b.event == window.Id() && !answer)
                    answer = box.Pointer(b.event_x, b.event_y, pressed);
                break;
            }
            case XCB_EXPOSE: {
                const auto& ex = reinterpret_cast<const xcb_expose_event_t&>(e);
                // The count tells how many exposes are still to follow. Drawing at 0 redraws the
                // whole box once for a series.
                if (ex.window != window.Id())
                    other(e);
                else if (ex.count == 0)
                    draw();
                break;
            }
            default:
                other(e);
                break;
        }
    };
    for (;;) {
        while (auto event = x.Queued()) handle(*event);
        if (answer) return answer;
        if (box.Changed()) draw();
        x.Flush();
        // A drawing that waited for the server may have brought events in with the reply:
        // they are in XCB's queue, and the socket says nothing more of them.
        if (auto event = x.Queued()) {
            // Back to the top rather than on to the wait, as this event may have brought the
            // answer or changed the box.
            handle(*event);
            continue;
        }
        switch (WaitForInput(x.Descriptor(), signals, std::nullopt, clock)) {
            case TWaitResult::Signal:
                return std::nullopt;
            case TWaitResult::Readable:
                // One read can bring several events; the rest stay queued and are taken at the top
                // of the loop.
                if (auto event = x.Read()) handle(*event);
                break;
            case TWaitResult::TimedOut:
                break;
        }
    }
}
