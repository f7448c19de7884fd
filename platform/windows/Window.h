#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/backends/Display.h"
#include "platform/drawing/DC.h"
#include "platform/windows/EventTable.h"
#include "platform/windows/Module.h"

class TApplication;

// Creation attributes of a window. X, Y, W, H in pixels; for a child, relative to the
// parent's client area.
struct TWindowAttr {
    uint32_t Style = WS_CHILD | WS_VISIBLE;
    uint32_t ExStyle = 0;
    int X = 0;
    int Y = 0;
    int W = 0;
    int H = 0;
    int Id = 0;
};

// A window: an object that may or may not have a live window (HWindow) at a given moment.
//
// Windows form a tree; a parent owns its child objects and deletes them with itself. Every
// window's client area lies at the top-left of its parent's client area (the program's
// windows are borderless and cover the screen from its origin), clipped by nothing but the
// screen. Messages reach a window through HandleMessage, which searches the response tables
// (Find) and falls back to DefWindowProc.
class TWindow {
public:
    TWindow(TWindow* parent = nullptr, const char* title = nullptr, TModule* module = nullptr);
    virtual ~TWindow();
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    // The paint hook: dc draws in client coordinates, only inside the part being repainted;
    // rect is that part's bounds.
    virtual void Paint(TDC& dc, bool erase, RECT& rect);

    virtual const TEventEntry* Find(UINT msg, UINT id) const;
    static const TEventEntry ResponseTable[];

    // Makes the window and then its children's. Throws TXWindow when it cannot.
    virtual void Create();
    void Show(int showCmd);
    // Destroys the window (not the object): its children's first, its timers with it.
    void Destroy(int retVal = 0);

    // Asks CanClose and, if it may, destroys the window (the main window asks the
    // application instead).
    virtual void CloseWindow(int retVal = 0);
    virtual bool CanClose();

    // Loads the cursor resId of module and shows it whenever the pointer is over the client
    // area, at once if it is there already. False when the resource cannot be loaded.
    bool SetCursor(TModule* module, uint16_t resId);

    LRESULT HandleMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    // Marks part of the client area (client coordinates) for painting; the next WM_PAINT
    // repaints it.
    void InvalidateRect(const RECT& r);
    void Invalidate();

    HWND GetHandle() const { return HWindow; }
    TWindow* GetParent() const { return Parent; }
    TModule* GetModule() const;
    // The client area in screen coordinates.
    RECT ScreenRect() const;
    const PixmanRegion& UpdateRegion() const { return Update; }

    TWindowAttr Attr;
    std::string Title;

protected:
    // Adds a child window object (owned from then on).
    void AddChild(TWindow* child);
    // Detaches a child without deleting it.
    void RemoveChild(TWindow* child);

    void EvPaint();
    bool EvSetCursor(HWND window, UINT hitTest, UINT mouseMsg);
    void EvClose();
    void EvDestroy();

    HWND HWindow = nullptr;

private:
    friend class TPaintDC;
    friend class TMessageQueue;

    TWindow* Parent;
    TModule* Module;
    std::vector<TWindow*> ChildList;
    std::shared_ptr<const TCursorShape> Cursor;
    PixmanRegion Update;  // client coordinates
};

// A top-level window with one client window filling its client area. Shrink to client makes
// the frame's size that of the client; the frame passes the keyboard focus to the client and
// closes itself when the client's window is destroyed.
class TFrameWindow : public TWindow {
public:
    TFrameWindow(TWindow* parent, const char* title, TWindow* client, bool shrinkToClient = false,
                 TModule* module = nullptr);

    TWindow* GetClientWindow() const { return Client; }
    void Create() override;

    DECLARE_RESPONSE_TABLE(TFrameWindow);

protected:
    void EvSetFocus(HWND lost);
    void EvParentNotify(UINT event, HWND child);

private:
    TWindow* Client;
    bool ShrinkToClient;
};

// A DC for painting a window (BeginPaint ... EndPaint): client coordinates, drawing only
// inside the window's update region, which it validates.
class TPaintDC : public TDC {
public:
    explicit TPaintDC(TWindow& window);
    const RECT& PaintRect() const { return Rect; }

private:
    RECT Rect;
};

HWND GetFocus();
HWND SetFocus(HWND window);
