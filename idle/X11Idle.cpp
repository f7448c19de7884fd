/*
 * Lets the X server's own screen saver do the timing: its timeout is set to the delay, and its On
 * and Off events become Idle and Active calls. Start saves the user's saver settings before
 * changing them, and the destructor restores them, so the object has to be destroyed in an orderly
 * way. In the loop, Prepare sends buffered requests before poll, and Dispatch empties the event
 * queue after it.
 */
#include "idle/X11Idle.h"

#include <xcb/screensaver.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sorvel_idle {

std::unique_ptr<X11Idle> X11Idle::Open(std::uint32_t delaySeconds, IdleListener& listener,
                                       std::string* why) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        *why = "X11: DISPLAY is not set";
        return nullptr;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even on failure, and that object has to be released
    // with xcb_disconnect too.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        *why = std::string("X11: cannot open the display ") + display;
        return nullptr;
    }
    std::unique_ptr<X11Idle> source(new X11Idle(connection, listener));
    if (!source->Start(delaySeconds, why)) return nullptr;
    return source;
}

bool X11Idle::Start(std::uint32_t delaySeconds, std::string* why) {
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection_, &xcb_screensaver_id);
    // This data belongs to the connection's cache and must not be freed, unlike the replies below.
    if (!extension || !extension->present) {
        *why = "X11: the X server has no MIT-SCREEN-SAVER extension";
        return false;
    }
    // The server assigns extension event numbers at run time, so the number to compare with is the
    // extension's base plus the offset.
    notifyEvent_ = extension->first_event + XCB_SCREENSAVER_NOTIFY;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;

    xcb_get_screen_saver_reply_t* old =
        xcb_get_screen_saver_reply(connection_, xcb_get_screen_saver(connection_), nullptr);
    if (!old) {
        *why = "X11: the X server did not report its screen saver settings";
        return false;
    }
    // The reply holds these as unsigned 16-bit values, while the request that restores them takes
    // signed ones.
    oldTimeout_ = static_cast<std::int16_t>(old->timeout);
    oldInterval_ = static_cast<std::int16_t>(old->interval);
    oldBlanking_ = old->prefer_blanking;
    oldExposures_ = old->allow_exposures;
    std::free(old);

    // The saver's own window: input-only, so that nothing shows when the server turns it on.
    std::uint32_t noMask = 0;
    xcb_void_cookie_t attributes = xcb_screensaver_set_attributes_checked(
        connection_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, 0, XCB_COPY_FROM_PARENT, 0,
        &noMask);
    // Waits for the server's verdict, null meaning success. A refusal is not fatal, because the On
    // and Off events are selected separately.
    if (xcb_generic_error_t* error = xcb_request_check(connection_, attributes)) {
        std::fprintf(stderr,
                     "sorvel-idle: another client has set the X server's saver window (error "
                     "%d); the server may blank the screen before the display starts\n",
                     error->error_code);
        std::free(error);
    }
    // Selected before the state is queried below, so that a change in between still arrives as an
    // event.
    xcb_screensaver_select_input(connection_, root_, XCB_SCREENSAVER_EVENT_NOTIFY_MASK);
    xcb_set_screen_saver(connection_, static_cast<std::int16_t>(delaySeconds), 0,
                         XCB_BLANKING_DEFAULT, XCB_EXPOSURES_DEFAULT);
    // Set only now, so that a failure above leaves the destructor nothing to restore, while one
    // below still gets the old settings put back.
    settingsChanged_ = true;

    // The saver may be on already (forced on, or a timeout shorter than ours just ran out).
    xcb_screensaver_query_info_reply_t* info = xcb_screensaver_query_info_reply(
        connection_, xcb_screensaver_query_info(connection_, root_), nullptr);
    if (!info) {
        *why = "X11: the X server did not answer MIT-SCREEN-SAVER QueryInfo";
        return false;
    }
    bool on = info->state == XCB_SCREENSAVER_STATE_ON;
    std::free(info);
    // The On event for this spell may have gone out before it was selected, and idle_ is still
    // false. An Off event caused by the reset is therefore ignored in Dispatch.
    if (on) {
        // Reset it, so that the next On comes after a whole delay of our own timeout.
        xcb_force_screen_saver(connection_, XCB_SCREEN_SAVER_RESET);
    }
    xcb_flush(connection_);
    return true;
}

X11Idle::~X11Idle() {
    if (settingsChanged_ && !xcb_connection_has_error(connection_)) {
        xcb_screensaver_unset_attributes(connection_, root_);
        xcb_set_screen_saver(connection_, oldTimeout_, oldInterval_, oldBlanking_, oldExposures_);
        // Round trip, so that both requests reach the server before the connection closes.
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    xcb_disconnect(connection_);
}

bool X11Idle::Prepare() {
    // xcb buffers requests, so without a flush poll could wait while they sit unsent.
    if (xcb_flush(connection_) <= 0 || xcb_connection_has_error(connection_)) {
        error_ = "the connection to the X server was lost";
        return false;
    }
    return true;
}

bool X11Idle::Dispatch() {
    // One read from the socket can queue several events, after which the descriptor is no longer
    // ready; taking just one would leave the others until new data came.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The mask removes the top bit, which marks events sent by another client with SendEvent.
        if ((event->response_type & 0x7f) == notifyEvent_) {
            auto* notify = reinterpret_cast<xcb_screensaver_notify_event_t*>(event);
            if (notify->state == XCB_SCREENSAVER_STATE_ON && !idle_) {
                idle_ = true;
                listener_.Idle();
            } else if (notify->state == XCB_SCREENSAVER_STATE_OFF && idle_) {
                idle_ = false;
                listener_.Active();
            }
        }
        // Each event is allocated by xcb and owned by the caller, including those skipped above.
        std::free(event);
    }
    // A null event means either an empty queue or a broken connection; this tells the two apart.
    if (xcb_connection_has_error(connection_)) {
        error_ = "the connection to the X server was lost";
        return false;
    }
    return true;
}

}  // namespace sorvel_idle
