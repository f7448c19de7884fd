/*
 * Counts keyboard grabs over two connections to one display: the RECORD context is made and ended
 * on one, while its data arrives on the other and reaches Intercept() when Count() processes it.
 */
#include "tests/e2e/GrabRequests.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

namespace e2e {

TGrabRequests::TGrabRequests(const std::string& display)
    : Control(XOpenDisplay(display.c_str())), Data(XOpenDisplay(display.c_str())) {
    int major = 0, minor = 0;
    if (!Control || !Data || !XRecordQueryVersion(Control, &major, &minor)) return;
    XRecordRange* range = XRecordAllocRange();
    if (!range) return;
    range->core_requests.first = X_GrabKeyboard;
    range->core_requests.last = X_GrabKeyboard;
    XRecordClientSpec clients = XRecordAllClients;
    Context = XRecordCreateContext(Control, 0, &clients, 1, &range, 1);
    XFree(range);
    // The server must have the context before the other connection names it, as requests on
    // separate connections have no order between them.
    XSync(Control, False);
    if (Context && !XRecordEnableContextAsync(Data, Context,
                                              reinterpret_cast<XRecordInterceptProc>(&Intercept),
                                              reinterpret_cast<XPointer>(this)))
        Context = 0;
}

TGrabRequests::~TGrabRequests() {
    if (Context) {
        XRecordDisableContext(Control, Context);
        XRecordFreeContext(Control, Context);
        XSync(Control, False);
    }
    if (Data) XCloseDisplay(Data);
    if (Control) XCloseDisplay(Control);
}

int TGrabRequests::Count() {
    if (Context) XRecordProcessReplies(Data);
    return Requests;
}

void TGrabRequests::Intercept(char* self, void* data) {
    auto* recorded = static_cast<XRecordInterceptData*>(data);
    // The notice that recording has started comes here too; whatever is not a client's request is
    // freed but not counted.
    if (recorded->category == XRecordFromClient) ++reinterpret_cast<TGrabRequests*>(self)->Requests;
    XRecordFreeData(recorded);
}

}  // namespace e2e
