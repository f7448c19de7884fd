// The process: the display of this run, then the platform's start-up, which runs the program.
#include "platform/Process.h"
#include "platform/StandardStreams.h"
#include "platform/backends/OpenDisplay.h"
#include "platform/windows/Application.h"

int main(int argc, char* argv[]) {
    OpenMissingStandardStreams();
    std::unique_ptr<TDisplay> display = OpenDisplay();
    SetCurrentDisplay(display.get());
    const int status = OwlStart(argc, argv);
    SetCurrentDisplay(nullptr);
    // -1 (a failure the user did not resume from) reaches the shell as 255.
    return status;
}
