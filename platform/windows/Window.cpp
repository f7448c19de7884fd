#include "platform/windows/Window.h"

#include <algorithm>
#include <exception>

#include "platform/Except.h"
#include "platform/Process.h"
#include "platform/windows/Application.h"

namespace {

TMessageQueue& Queue() {
    TApplication* app = CurrentApplication();
    if (!app) throw TXWindow(TXWindow::IDS_WINDOWCREATEFAIL);
    return app->Queue();
}

}  // namespace

const TEventEntry TWindow::ResponseTable[] = {
    {WM_PAINT, 0, &dispatch::VoidMessage<TWindow, &TWindow::EvPaint>},
    {WM_SETCURSOR, 0, &dispatch::SetCursorMessage<TWindow, &TWindow::EvSetCursor>},
    {WM_CLOSE, 0, &dispatch::VoidMessage<TWindow, &TWindow::EvClose>},
    {WM_DESTROY, 0, &dispatch::VoidMessage<TWindow, &TWindow::EvDestroy>},
    {0, 0, nullptr},
};

TWindow::TWindow(TWindow* parent, const char* title, TModule* module)
    : Title(title ? title : ""), Parent(nullptr), Module(module) {
    if (parent) parent->AddChild(this);
}

TWindow::~TWindow() {
    // Destroy may pass on the failure of a notification (a message that could not be posted);
    // the window is gone all the same, and a destructor lets nothing out.
    try {
        if (HWindow) Destroy();
    } catch (...) {
    }
    for (TWindow* child : ChildList) {
        child->Parent = nullptr;
        delete child;
    }
    if (Parent) Parent->RemoveChild(this);
}

void TWindow::AddChild(TWindow* child) {
    ChildList.push_back(child);  // first: should it throw, the child is left as it was
    if (child->Parent) child->Parent->RemoveChild(child);
    child->Parent = this;
}

void TWindow::RemoveChild(TWindow* child) {
    std::erase(ChildList, child);
}

TModule* TWindow::GetModule() const {
    if (Module) return Module;
    return Process().Module;
}

RECT TWindow::ScreenRect() const {
    // The program's windows are borderless and lie at the top-left of their parent's client
    // area, so every client area starts at the screen's origin.
    return RECT{0, 0, Attr.W, Attr.H};
}

const TEventEntry* TWindow::Find(UINT msg, UINT id) const {
    return FindEventEntry(ResponseTable, msg, id);
}

LRESULT TWindow::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (const TEventEntry* entry = Find(msg, 0)) return entry->Dispatch(*this, wParam, lParam);
    return DefWindowProc(msg, wParam, lParam);
}

LRESULT TWindow::DefWindowProc(UINT msg, WPARAM, LPARAM) {
    switch (msg) {
        case WM_SETCURSOR:
            // Outside a client area that has its own cursor: the standard arrow.
            Queue().Display().SetCursor(nullptr);
            return 1;
        default:
            return 0;
    }
}

void TWindow::Paint(TDC&, bool, RECT&) {}

void TWindow::Create() {
    if (HWindow) return;
    TMessageQueue& queue = Queue();
    if (Attr.W <= 0 || Attr.H <= 0) {
        throw TXWindow(Parent ? TXWindow::IDS_CHILDCREATEFAIL : TXWindow::IDS_WINDOWCREATEFAIL);
    }
    HWindow = queue.Register(this);
    HandleMessage(WM_CREATE);
    for (TWindow* child : ChildList) {
        try {
            child->Create();
        } catch (const TXWindow&) {
            throw TXWindow(TXWindow::IDS_CHILDCREATEFAIL);
        }
    }
    // Only what the children leave uncovered is the window's own to paint.
    if (Attr.Style & WS_VISIBLE) Invalidate();
}

void TWindow::Show(int) {
    if (!HWindow) return;
    Attr.Style |= WS_VISIBLE;
    Invalidate();
}

void TWindow::Destroy(int) {
    if (!HWindow) return;
    // The window goes even when a notification fails; the failure is passed on afterwards.
    std::exception_ptr failure;
    try {
        for (TWindow* child : ChildList) child->Destroy();
        // The parent learns that its child is going (WM_PARENTNOTIFY with WM_DESTROY and the
        // child's handle), then the window itself (WM_DESTROY).
        if (Parent && Parent->HWindow)
            Parent->HandleMessage(WM_PARENTNOTIFY, WM_DESTROY, reinterpret_cast<LPARAM>(HWindow));
        HandleMessage(WM_DESTROY);
    } catch (...) {
        failure = std::current_exception();
    }
    TApplication* app = CurrentApplication();
    const HWND handle = HWindow;
    HWindow = nullptr;
    Update.Clear();
    if (app) {
        app->Queue().Unregister(handle);
        if (!Parent) app->Queue().Display().CloseWindow();
    }
    if (failure) std::rethrow_exception(failure);
}

bool TWindow::CanClose() {
    return std::all_of(ChildList.begin(), ChildList.end(),
                       [](TWindow* c) { return !c->HWindow || c->CanClose(); });
}

void TWindow::CloseWindow(int retVal) {
    TApplication* app = CurrentApplication();
    const bool isMain = app && app->GetMainWindow() == this;
    if (isMain ? app->CanClose() && CanClose() : CanClose()) Destroy(retVal);
}

void TWindow::EvClose() {
    CloseWindow();
}

void TWindow::EvDestroy() {
    TApplication* app = CurrentApplication();
    if (app && app->GetMainWindow() == this) PostQuitMessage(0);
}

void TWindow::EvPaint() {
    // A paint whose DC cannot be made leaves the window invalid: once the failure has been
    // shown and the user chose to go on, the paint comes again. (Validating it would leave
    // the window unpainted until something else invalidates it, which may be never.)
    TPaintDC dc(*this);
    RECT rect = dc.PaintRect();
    Paint(dc, true, rect);
}

bool TWindow::SetCursor(TModule* module, uint16_t resId) {
    if (!module) module = GetModule();
    std::shared_ptr<const TCursorShape> cursor = module ? module->LoadCursor(resId) : nullptr;
    if (!cursor) return false;
    Cursor = std::move(cursor);
    // The pointer is over the client area of the program's full-screen window whenever it is
    // on the screen, so the new cursor applies at once.
    if (HWindow)
        HandleMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(HWindow), MAKELPARAM(HTCLIENT, 0));
    return true;
}

bool TWindow::EvSetCursor(HWND window, UINT hitTest, UINT mouseMsg) {
    if (window == HWindow && hitTest == HTCLIENT && Cursor) {
        Queue().Display().SetCursor(Cursor.get());
        return true;
    }
    return DefWindowProc(WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                         MAKELPARAM(uint16_t(hitTest), uint16_t(mouseMsg)));
}

void TWindow::InvalidateRect(const RECT& r) {
    if (!HWindow) return;
    PixmanRegion area(r);
    area.IntersectRect(RECT{0, 0, Attr.W, Attr.H});
    // A parent does not paint where its children lie.
    for (const TWindow* child : ChildList)
        if (child->HWindow) area.Subtract(PixmanRegion(RECT{0, 0, child->Attr.W, child->Attr.H}));
    Update.Union(area);
}

void TWindow::Invalidate() {
    InvalidateRect(RECT{0, 0, Attr.W, Attr.H});
}

// Frame windows.

DEFINE_RESPONSE_TABLE(
    TFrameWindow, TWindow,
    TEventEntry{WM_SETFOCUS, 0, &dispatch::HwndMessage<TFrameWindow, &TFrameWindow::EvSetFocus>},
    TEventEntry{WM_PARENTNOTIFY, 0,
                &dispatch::ParentNotifyMessage<TFrameWindow, &TFrameWindow::EvParentNotify>})

TFrameWindow::TFrameWindow(TWindow* parent, const char* title, TWindow* client, bool shrinkToClient,
                           TModule* module)
    : TWindow(parent, title, module), Client(client), ShrinkToClient(shrinkToClient) {
    Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    if (client) AddChild(client);
}

void TFrameWindow::Create() {
    if (GetHandle()) return;
    TMessageQueue& queue = Queue();
    if (ShrinkToClient && Client) {
        Attr.W = Client->Attr.W;
        Attr.H = Client->Attr.H;
    }
    if (!GetParent()) {
        // The top-level window is the display's full-screen window.
        TDisplay& display = queue.Display();
        display.OpenWindow();
        if (Attr.W <= 0 || Attr.H <= 0) {
            Attr.W = display.ScreenWidth();
            Attr.H = display.ScreenHeight();
        }
    }
    TWindow::Create();
    if (Client && Client->GetHandle()) queue.SetFocus(GetHandle());
}

void TFrameWindow::EvSetFocus(HWND) {
    if (Client && Client->GetHandle()) {
        TApplication* app = CurrentApplication();
        if (app) app->Queue().SetFocus(Client->GetHandle());
    }
}

void TFrameWindow::EvParentNotify(UINT event, HWND child) {
    if (event == WM_DESTROY && Client && child == Client->GetHandle() && GetHandle())
        PostMessage(GetHandle(), WM_CLOSE, 0, 0);
}

// Painting.

namespace {

PixmanRegion PaintArea(TWindow& window) {
    PixmanRegion area(window.UpdateRegion());
    const RECT s = window.ScreenRect();
    area.Translate(s.left, s.top);
    return area;
}

POINT ClientOrigin(TWindow& window) {
    const RECT s = window.ScreenRect();
    return POINT{s.left, s.top};
}

}  // namespace

TPaintDC::TPaintDC(TWindow& window)
    : TDC(ScreenSurface(), ClientOrigin(window), PaintArea(window)),
      Rect(window.UpdateRegion().Bounds()) {
    window.Update.Clear();
}

HWND GetFocus() {
    TApplication* app = CurrentApplication();
    return app ? app->Queue().Focus() : nullptr;
}

HWND SetFocus(HWND window) {
    TApplication* app = CurrentApplication();
    return app ? app->Queue().SetFocus(window) : nullptr;
}
