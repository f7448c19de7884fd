#pragma once

class TDisplay;
class TApplication;
class TModule;

// What the platform holds once per process: the display that all windows and device
// contexts use, the running application (its message queue serves the timer and message
// functions), and the module the start-up recorded. The process sets the display before it
// starts the application (main, or a test fixture).
struct TProcessState {
    TDisplay* Display = nullptr;
    TApplication* Application = nullptr;
    TModule* Module = nullptr;
};

TProcessState& Process();

TDisplay* CurrentDisplay();
void SetCurrentDisplay(TDisplay* display);
