/* The floor of a start: the least a program does to show a red screen. It maps an
 * override-redirect window of the screen's size whose background is red, so that the server
 * fills it as it maps, and sends that without waiting for anything; then it only waits for
 * its connection to end (SIGTERM ends it).
 *
 *   sorvel_floor_start [DISPLAY]
 */
#include "bench/process/FloorWindow.h"

int main(int argc, char** argv) {
    floor_screen_t s;
    floor_connect(&s, argc > 1 ? argv[1] : NULL);
    floor_map_window(&s, 1, floor_pixel(&s, 255, 0, 0));
    xcb_flush(s.c);
    xcb_generic_event_t* event;
    while ((event = xcb_wait_for_event(s.c))) free(event);
    xcb_disconnect(s.c);
    return 0;
}
