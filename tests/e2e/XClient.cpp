/*
 * Drives an X server through one Xlib connection, which Connection owns and the methods use
 * through the raw pointer Dpy. Methods that send requests without a reply end in XSync, so the
 * server has processed them on return; the reading methods wait for their replies anyway. Xlib's
 * allocations go into owning pointers, so early returns free them. Dpy is passed on unchecked, so
 * callers test Connected() first.
 */
#include "tests/e2e/XClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

#include "tests/e2e/XErrors.h"

namespace {

// Memory Xlib hands out, returned with XFree.
struct TXFree {
    void operator()(void* p) const {
        if (p) XFree(p);
    }
};
template <class T>
using TXMemory = std::unique_ptr<T, TXFree>;

// An XImage owns a separate pixel buffer, which XDestroyImage frees together with the structure;
// XFree would leave the buffer behind.
struct TImageDestroy {
    void operator()(XImage* image) const {
        if (image) XDestroyImage(image);
    }
};
using TXImage = std::unique_ptr<XImage, TImageDestroy>;

// Counts the zero bits below the mask's lowest set bit: 0xFF00 gives 8. The test for a zero mask
// keeps the loop from running forever.
int ChannelShift(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

// An image without pixels, as a failed Screenshot() returns, yields nothing, so it cannot pass for
// a uniform screen.
std::optional<uint32_t> TScreenImage::UniformColour() const {
    if (Pixels.empty()) return std::nullopt;
    for (uint32_t p : Pixels)
        if (p != Pixels.front()) return std::nullopt;
    return Pixels.front();
}

bool TCursorImage::FullyTransparent() const {
    for (uint32_t p : Pixels)
        if (p >> 24) return false;
    return true;
}

// unique_ptr skips its deleter for a null pointer, so a connection that failed to open does not
// reach XCloseDisplay.
void TXClient::TCloser::operator()(Display* d) const {
    XCloseDisplay(d);
}

// Connection is declared before Dpy and so is initialised first; swapping the two members would
// make Dpy read an unset pointer.
TXClient::TXClient(const std::string& displayName)
    : Connection(XOpenDisplay(displayName.c_str())), Dpy(Connection.get()) {
    TolerateVanishedWindows();
}

TXClient::~TXClient() = default;

bool TXClient::HasTestAndFixes() const {
    int event, error, major, minor;
    return XTestQueryExtension(Dpy, &event, &error, &major, &minor) &&
           XFixesQueryExtension(Dpy, &event, &error);
}

TScreenImage TXClient::Screenshot() {
    TScreenImage shot;
    const Window root = DefaultRootWindow(Dpy);
    XWindowAttributes attributes;
    XGetWindowAttributes(Dpy, root, &attributes);
    TXImage image(XGetImage(Dpy, root, 0, 0, unsigned(attributes.width),
                            unsigned(attributes.height), AllPlanes, ZPixmap));
    if (!image) return shot;
    shot.Width = image->width;
    shot.Height = image->height;
    shot.Pixels.resize(size_t(shot.Width) * size_t(shot.Height));
    const int r = ChannelShift(image->red_mask);
    const int g = ChannelShift(image->green_mask);
    const int b = ChannelShift(image->blue_mask);
    for (int y = 0; y < shot.Height; ++y) {
        for (int x = 0; x < shot.Width; ++x) {
            const unsigned long p = XGetPixel(image.get(), x, y);
            // The masks come from the server's image, so the result is 0x00RRGGBB whatever the
            // channel order, given 8-bit channels. With red in the low byte, pixel 0x604020
            // becomes 0x204060.
            const uint32_t rgb =
                uint32_t(((p & image->red_mask) >> r) << 16 | ((p & image->green_mask) >> g) << 8 |
                         ((p & image->blue_mask) >> b));
            shot.Pixels[size_t(y) * size_t(shot.Width) + size_t(x)] = rgb;
        }
    }
    return shot;
}

void TXClient::TapKey(unsigned long keysym, const std::vector<unsigned long>& held) {
    for (unsigned long h : held)
        XTestFakeKeyEvent(Dpy, XKeysymToKeycode(Dpy, h), True, CurrentTime);
    const KeyCode code = XKeysymToKeycode(Dpy, keysym);
    XTestFakeKeyEvent(Dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(Dpy, code, False, CurrentTime);
    // Held keys are let go in reverse order, after the tapped key, so they stay down for its press
    // and its release.
    for (auto h = held.rbegin(); h != held.rend(); ++h)
        XTestFakeKeyEvent(Dpy, XKeysymToKeycode(Dpy, *h), False, CurrentTime);
    XSync(Dpy, False);
}

void TXClient::MovePointer(int x, int y) {
    // Screen -1 stands for the screen the pointer is on now.
    XTestFakeMotionEvent(Dpy, -1, x, y, CurrentTime);
    XSync(Dpy, False);
}

TCursorImage TXClient::Cursor() {
    TCursorImage cursor;
    TXMemory<XFixesCursorImage> image(XFixesGetCursorImage(Dpy));
    if (!image) return cursor;
    cursor.Width = image->width;
    cursor.Height = image->height;
    cursor.HotX = image->xhot;
    cursor.HotY = image->yhot;
    const size_t count = size_t(image->width) * size_t(image->height);
    // XFixes stores one 32-bit pixel in each unsigned long, which is 64 bits wide on LP64 systems,
    // so the values are narrowed one at a time instead of copied as a block.
    for (size_t i = 0; i < count; ++i) cursor.Pixels.push_back(uint32_t(image->pixels[i]));
    return cursor;
}

unsigned long TXClient::WindowOfProcess(pid_t pid) {
    const Atom pidAtom = XInternAtom(Dpy, "_NET_WM_PID", False);
    Window root, parent;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(Dpy, DefaultRootWindow(Dpy), &root, &parent, &children, &count)) return 0;
    TXMemory<Window> owned(children);
    for (unsigned i = 0; i < count; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(Dpy, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                               &items, &after, &data) != Success)
            continue;
        TXMemory<unsigned char> value(data);
        // A missing property, or one of another type, still returns Success but with no items, so
        // the call's status alone does not prove that there is a value.
        if (!data || format != 32 || items != 1) continue;
        // Xlib returns format 32 data as an array of long, whatever the size of long.
        if (pid_t(*reinterpret_cast<unsigned long*>(data)) != pid) continue;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(Dpy, children[i], &attributes) &&
            attributes.map_state == IsViewable)
            return children[i];
    }
    return 0;
}

void TXClient::ResizeWindow(unsigned long window, int width, int height) {
    XResizeWindow(Dpy, window, unsigned(width), unsigned(height));
    XSync(Dpy, False);
}

void TXClient::RequestClose(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(Dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(Dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created the window.
    // Closing is left to that client, so the window may still exist on return.
    XSendEvent(Dpy, window, False, NoEventMask, &event);
    XSync(Dpy, False);
}

void TXClient::RaiseWindow(unsigned long window) {
    XRaiseWindow(Dpy, window);
    XSync(Dpy, False);
}

void TXClient::FocusWindow(unsigned long window) {
    // The window must be viewable: otherwise the server answers BadMatch, which the installed
    // error handler does not drop.
    XSetInputFocus(Dpy, window, RevertToPointerRoot, CurrentTime);
    XSync(Dpy, False);
}

bool TXClient::CoversScreen(unsigned long window) {
    XWindowAttributes root, w;
    if (!XGetWindowAttributes(Dpy, DefaultRootWindow(Dpy), &root) ||
        !XGetWindowAttributes(Dpy, window, &w))
        return false;
    // The position is relative to the parent, so the comparison holds for children of the root. A
    // window may overhang: at x -10 and 660 wide it reaches 650 and covers a 640 pixel wide
    // screen.
    return w.map_state == IsViewable && w.x <= 0 && w.y <= 0 && w.x + w.width >= root.width &&
           w.y + w.height >= root.height;
}
