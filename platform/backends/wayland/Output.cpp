/*
 * Binds a wl_output and turns its events into one consistent size and scale. The event handlers
 * only store what was sent; Complete then works out the current values and tells the listener.
 * Where the compositor sends done, that happens once per group of events, otherwise after each
 * geometry or current mode event.
 */
#include "platform/backends/wayland/Output.h"

#include <algorithm>

namespace {

// Events up to done and scale (version 2); later ones (name, description) are not needed.
constexpr uint32_t OutputVersion = 2;

// wl_output.transform values that turn the output by a quarter (90 and 270 degrees, flipped
// or not): its mode's width is then its height on the screen.
bool TurnedByAQuarter(int transform) {
    // The odd values are 1 and 3 and their flipped forms 5 and 7.
    return transform % 2 == 1;
}

}  // namespace

TWaylandOutput::TWaylandOutput(wl_registry* registry, uint32_t name, uint32_t version,
                               uint64_t order, TOutputsListener& listener)
    : GlobalName(name), Announced(order), Listener(listener) {
    // Binding above the announced version is a protocol error, and above 2 the null listener
    // entries could be called.
    const uint32_t bound = std::min(version, OutputVersion);
    SendsDone = bound >= WL_OUTPUT_DONE_SINCE_VERSION;
    Proxy.reset(
        static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, bound)));
    static const wl_output_listener events{&Geometry,   &Mode,   &DoneEvent,
                                           &ScaleEvent, nullptr, nullptr};
    wl_output_add_listener(Proxy.get(), &events, this);
}

void TWaylandOutput::Geometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t,
                              const char*, const char*, int32_t transform) {
    auto* self = static_cast<TWaylandOutput*>(data);
    self->Transform = transform;
    if (!self->SendsDone) self->Complete();
}

void TWaylandOutput::Mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                          int32_t) {
    auto* self = static_cast<TWaylandOutput*>(data);
    // A compositor may also list modes that are not in use.
    if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
    self->ModeWidth = width;
    self->ModeHeight = height;
    if (!self->SendsDone) self->Complete();
}

void TWaylandOutput::ScaleEvent(void* data, wl_output*, int32_t factor) {
    static_cast<TWaylandOutput*>(data)->PendingScale = std::max(1, factor);
}

void TWaylandOutput::DoneEvent(void* data, wl_output*) {
    static_cast<TWaylandOutput*>(data)->Complete();
}

void TWaylandOutput::Complete() {
    // A 1920x1080 mode with transform 1 becomes 1080 wide and 1920 high.
    const bool turned = TurnedByAQuarter(Transform);
    Width = turned ? ModeHeight : ModeWidth;
    Height = turned ? ModeWidth : ModeHeight;
    ScaleFactor = PendingScale;
    // Set before the call, so that the listener can already ask Ready().
    Done = true;
    Listener.OutputChanged(*this);
}
