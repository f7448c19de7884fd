#include "platform/backends/sdl/X11Presenter.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <cerrno>
#include <cstring>

#include "platform/backends/sdl/X11Pixels.h"

namespace {

// The byte order in which the server reads a pixel as the surface stores it (a 32-bit word).
constexpr int OurByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;

// The attach is the one request whose error must not end the process: a server that cannot
// reach the segment refuses it, and the screen is then shown SDL's way. Errors of earlier
// requests go on to the handler that was there.
struct TAttachTrap {
    Display* Dpy = nullptr;
    unsigned long First = 0;
    XErrorHandler Previous = nullptr;
    bool Failed = false;
};
TAttachTrap Trap;

int OnAttachError(Display* display, XErrorEvent* e) {
    if (display == Trap.Dpy && e->serial >= Trap.First) {
        Trap.Failed = true;
        return 0;
    }
    return Trap.Previous ? Trap.Previous(display, e) : 0;
}

// Bits per pixel of the server's images of depth, 0 when it has none.
int BitsPerPixel(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    int bits = 0;
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth && formats[i].scanline_pad <= 32)
            bits = formats[i].bits_per_pixel;
    if (formats) XFree(formats);
    return bits;
}

bool Attach(Display* display, XShmSegmentInfo& info) {
    XSync(display, False);
    Trap = TAttachTrap{display, NextRequest(display), nullptr, false};
    Trap.Previous = XSetErrorHandler(OnAttachError);
    const bool sent = XShmAttach(display, &info);
    XSync(display, False);
    XSetErrorHandler(Trap.Previous);
    return sent && !Trap.Failed;
}

}  // namespace

struct TX11Presenter::TSegment {
    XShmSegmentInfo Info{};
};

TX11Presenter::TX11Presenter(_XDisplay* display, unsigned long window, int width, int height)
    : Display(display), Window(window), W(width), H(height), Shared(new TSegment) {}

std::unique_ptr<TX11Presenter> TX11Presenter::Make(SDL_Window* window, int width, int height,
                                                   std::string& why) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        why = "the window is not on X11";
        return nullptr;
    }
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767) {
        why = "the window's size is outside X's coordinates";
        return nullptr;
    }
    ::Display* display = info.info.x11.display;
    if (!XShmQueryExtension(display)) {
        why = "the X server has no MIT-SHM";
        return nullptr;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes) ||
        !x11::TakesOurPixels(attributes) || ImageByteOrder(display) != OurByteOrder) {
        why = "the window's pixels are not x8r8g8b8";
        return nullptr;
    }
    // 32 bits a pixel, rows padded to no more than 32 bits: rows of exactly width pixels.
    if (BitsPerPixel(display, attributes.depth) != 32) {
        why = "the server's images of the window are not 32 bits a pixel";
        return nullptr;
    }
    std::unique_ptr<TX11Presenter> p(
        new TX11Presenter(display, info.info.x11.window, width, height));
    p->Depth = uint8_t(attributes.depth);
    XShmSegmentInfo& segment = p->Shared->Info;
    const size_t bytes = size_t(width) * size_t(height) * sizeof(Pixel);
    p->Segment = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (p->Segment < 0) {
        why = std::string("no shared memory segment: ") + std::strerror(errno);
        return nullptr;
    }
    void* memory = shmat(p->Segment, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        why = std::string("the shared memory cannot be mapped: ") + std::strerror(errno);
        return nullptr;
    }
    p->Memory = static_cast<Pixel*>(memory);
    segment.shmid = p->Segment;
    segment.shmaddr = static_cast<char*>(memory);
    segment.readOnly = True;  // the server only reads the pixels
    if (!Attach(display, segment)) {
        why = "the X server cannot attach the shared memory";
        return nullptr;
    }
    p->Attached = true;
    // Both sides have it mapped; it goes when both let it go, whatever way the process ends.
    shmctl(p->Segment, IPC_RMID, nullptr);
    p->Segment = -1;
    p->Gc = XCreateGC(display, p->Window, 0, nullptr);
    if (!p->Gc) {
        why = "no graphics context for the window";
        return nullptr;
    }
    return p;
}

TX11Presenter::~TX11Presenter() {
    if (Attached) {
        XShmDetach(Display, &Shared->Info);
        // The server may still be reading puts sent before.
        XSync(Display, False);
    }
    if (Gc) XFreeGC(Display, Gc);
    if (Memory) shmdt(Memory);
    if (Segment >= 0) shmctl(Segment, IPC_RMID, nullptr);
}

void TX11Presenter::Put(const SDL_Rect* rects, int count) {
    if (count <= 0) return;
    if (Unconfirmed == MaxUnconfirmed) {
        XSync(Display, False);
        Unconfirmed = 0;
    }
    // Sent through XCB on SDL's connection, which orders them after what Xlib has buffered;
    // unlike XFlush, xcb_flush only writes, and leaves reading to the next wait.
    xcb_connection_t* connection = XGetXCBConnection(Display);
    const xcb_gcontext_t gc = xcb_gcontext_t(XGContextFromGC(Gc));
    for (int i = 0; i < count; ++i) {
        const SDL_Rect& r = rects[i];
        xcb_shm_put_image(connection, xcb_drawable_t(Window), gc, uint16_t(W), uint16_t(H),
                          uint16_t(r.x), uint16_t(r.y), uint16_t(r.w), uint16_t(r.h), int16_t(r.x),
                          int16_t(r.y), Depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                          xcb_shm_seg_t(Shared->Info.shmseg), 0);
    }
    ++Unconfirmed;
    xcb_flush(connection);
}
