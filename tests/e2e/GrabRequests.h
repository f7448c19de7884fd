#pragma once

#include <string>

typedef struct _XDisplay Display;

namespace e2e {

// Counts the GrabKeyboard requests that clients send from its making on, as the X server's
// RECORD extension reports them: what the display asks for, not only what it ends up with.
class TGrabRequests {
public:
    explicit TGrabRequests(const std::string& display);
    ~TGrabRequests();
    TGrabRequests(const TGrabRequests&) = delete;
    TGrabRequests& operator=(const TGrabRequests&) = delete;

    // False when the server records nothing (no RECORD extension).
    bool Usable() const { return Context != 0; }
    // The requests recorded so far.
    int Count();

private:
    static void Intercept(char* self, void* data);

    Display* Control = nullptr;  // makes and ends the recording
    Display* Data = nullptr;     // the recorded requests arrive here
    unsigned long Context = 0;
    int Requests = 0;
};

}  // namespace e2e
