#include "platform/windows/Application.h"

#include <cstdio>

#include "platform/Except.h"
#include "platform/Process.h"

namespace {

const char FailureCaption[] = "Unhandled Exception";

TDisplay& DisplayOrThrow() {
    TDisplay* display = CurrentDisplay();
    if (!display) throw TXWindow(TXWindow::IDS_WINDOWCREATEFAIL);
    return *display;
}

}  // namespace

TApplication* CurrentApplication() {
    return Process().Application;
}

TMessageBoxResult ShowFailureBox(const std::string& text, TMessageBoxButtons buttons) {
    if (TDisplay* display = CurrentDisplay())
        return display->MessageBox(FailureCaption, text, buttons);
    std::fprintf(stderr, "%s: %s\n", FailureCaption, text.c_str());
    return buttons == TMessageBoxButtons::YesNo ? TMessageBoxResult::No : TMessageBoxResult::Ok;
}

TApplication::TApplication(const char*, TModule*& gModule, TAppDictionary*)
    : MessageQueue(DisplayOrThrow()) {
    gModule = this;
    Process().Application = this;
}

TApplication::~TApplication() {
    delete MainWindow;
    MainWindow = nullptr;
    if (Process().Application == this) Process().Application = nullptr;
    if (Process().Module == this) Process().Module = nullptr;
}

void TApplication::InitMainWindow() {}

void TApplication::SetMainWindow(TFrameWindow* window) {
    MainWindow = window;
    if (window) window->Attr.ExStyle |= WS_EX_APPWINDOW;
}

bool TApplication::ShowFailure(const std::exception& x, bool resume) {
    std::string text = ExceptionMessage(x);
    if (!resume) {
        ShowFailureBox(text, TMessageBoxButtons::Ok);
        return false;
    }
    text += "\nOK to Resume?";
    return ShowFailureBox(text, TMessageBoxButtons::YesNo) == TMessageBoxResult::Yes;
}

int TApplication::Run() {
    try {
        if (!MainWindow) InitMainWindow();
        if (!MainWindow) throw TXInvalidMainWindow();
        MainWindow->Create();
        MessageQueue.SetMainWindow(MainWindow->GetHandle());
        MainWindow->Show(SW_SHOWDEFAULT);
    } catch (const std::exception& x) {
        ShowFailure(x, false);
        throw;
    }
    return MessageLoop();
}

int TApplication::MessageLoop() {
    for (;;) {
        // Taking a message can fail too (a present, a window's new size): that failure is
        // offered the same box as one of the handlers.
        MSG msg{};
        bool taken = false;
        try {
            if (!MessageQueue.Get(msg)) return MessageQueue.QuitStatus();
            taken = true;
            MessageQueue.Dispatch(msg);
        } catch (const std::exception& x) {
            if (!ShowFailure(x, true)) return -1;
        }
        if (taken && AfterDispatch) AfterDispatch(msg);
    }
}

int OwlStart(int argc, char* argv[]) {
    try {
        return OwlMain(argc, argv);
    } catch (const std::exception& x) {
        ShowFailureBox(ExceptionMessage(x), TMessageBoxButtons::Ok);
        return -1;
    } catch (...) {
        ShowFailureBox("Unknown Exception", TMessageBoxButtons::Ok);
        return -1;
    }
}
