#pragma once

#include <cstdint>

#include "platform/backends/wayland/Handles.h"

class TOutputsListener;

// One output (monitor) the compositor announced, bound from the registry, with what its
// events said once the compositor marked them complete (wl_output.done).
class TWaylandOutput {
public:
    // Binds global `name` (announced with `version`); `order` is its place among the outputs
    // announced so far (0: the first). The listener hears of every completed change.
    TWaylandOutput(wl_registry* registry, uint32_t name, uint32_t version, uint64_t order,
                   TOutputsListener& listener);
    TWaylandOutput(const TWaylandOutput&) = delete;
    TWaylandOutput& operator=(const TWaylandOutput&) = delete;

    wl_output* Handle() const { return Proxy.get(); }
    uint32_t Name() const { return GlobalName; }
    uint64_t Order() const { return Announced; }

    // True once the compositor has sent the output's mode and marked it complete.
    bool Ready() const { return Done && Width > 0 && Height > 0; }
    // The current mode in device pixels, as the output shows it (turned where the output is
    // turned by a quarter), and the integer scale the compositor gives it (>= 1).
    int DeviceWidth() const { return Width; }
    int DeviceHeight() const { return Height; }
    int Scale() const { return ScaleFactor; }

private:
    static void Geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t mmW, int32_t mmH,
                         int32_t subpixel, const char* make, const char* model, int32_t transform);
    static void Mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                     int32_t refresh);
    static void DoneEvent(void* data, wl_output*);
    static void ScaleEvent(void* data, wl_output*, int32_t factor);
    // An output of version 1 sends no done: every event completes it.
    void Complete();

    TWl<wl_output> Proxy;
    uint32_t GlobalName;
    uint64_t Announced;
    TOutputsListener& Listener;
    bool SendsDone = false;
    bool Done = false;
    // As sent, until done makes them current.
    int ModeWidth = 0, ModeHeight = 0, Transform = 0, PendingScale = 1;
    int Width = 0, Height = 0, ScaleFactor = 1;
};

// Told of outputs as the compositor completes their state and as they go.
class TOutputsListener {
public:
    virtual ~TOutputsListener() = default;
    // The output's mode, scale or turn is known or changed (output.Ready() may still be false).
    virtual void OutputChanged(TWaylandOutput& output) = 0;
    // The output is about to go: nothing may use it afterwards.
    virtual void OutputRemoving(TWaylandOutput& output) = 0;
};
