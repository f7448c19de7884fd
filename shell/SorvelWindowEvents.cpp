// The animation window's response table: key presses end the program, timer ticks drive it.
#include "animation/SorvelWindow.h"
#include "resources/BlankCursor.h"

static_assert(BlankCursorId == BlankCursorGroupId,
              "the window hides the pointer with the cursor group the program carries");

DEFINE_RESPONSE_TABLE(SorvelWindow, TWindow, EV_WM_KEYDOWN(SorvelWindow, EvKeyDown),
                      EV_WM_TIMER(SorvelWindow, EvTimer))
