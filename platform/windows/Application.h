#pragma once

#include <functional>

#include "platform/windows/MessageQueue.h"
#include "platform/windows/Module.h"
#include "platform/windows/Window.h"

class TAppDictionary;

// The application: the program's module and its message thread. Run calls InitMainWindow
// (when no main window is set yet), creates and shows the main window, then runs the message
// loop until it ends, and returns the loop's status: the quit status, or -1 when the user
// chose not to go on after a failure.
//
// The application deletes the main window (and with it its children) when it is destroyed.
class TApplication : public TModule {
public:
    explicit TApplication(const char* name = nullptr, TModule*& gModule = GlobalModule(),
                          TAppDictionary* dictionary = nullptr);
    ~TApplication() override;

    virtual int Run();
    virtual void InitMainWindow();
    virtual bool CanClose() { return true; }

    // Designates the main window; the application owns it from then on.
    void SetMainWindow(TFrameWindow* window);
    TFrameWindow* GetMainWindow() const { return MainWindow; }

    TMessageQueue& Queue() { return MessageQueue; }

    // Shows a failure in the failure box; with resume, asks whether to go on (true = Yes).
    bool ShowFailure(const std::exception& x, bool resume);

    // Called after every message the loop dispatches (a place for tests to look).
    std::function<void(const MSG&)> AfterDispatch;

protected:
    int MessageLoop();

private:
    TMessageQueue MessageQueue;
    TFrameWindow* MainWindow = nullptr;
};

// The application of the running program, or null.
TApplication* CurrentApplication();

// The platform's start-up: records the command line and calls the program's OwlMain. A
// failure that leaves OwlMain is shown in a failure box (OK only) and gives -1.
int OwlStart(int argc, char* argv[]);

// Defined by the program.
int OwlMain(int argc, char* argv[]);

// Shows text in a failure box of the current display (standard error when there is none).
TMessageBoxResult ShowFailureBox(const std::string& text, TMessageBoxButtons buttons);
