#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layer-shell-client-protocol.h"
#include "platform/backends/shared/Wait.h"
#include "platform/backends/wayland/Handles.h"
#include "platform/backends/wayland/Output.h"
#include "platform/backends/wayland/Seat.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

// The display's connection to the compositor: the wl_display, the registry and every global
// the display uses, the outputs and seats as they come and go, and the one place where a
// failure of the connection is handled.
//
// Every read from and write to the socket goes through this class. Should the compositor
// go away (or end the connection over a protocol error), the process ends there with one
// line on standard error and exit status 1: nothing is left to show the program on.
class TWaylandConnection final : public TOutputsListener {
public:
    // Connects to the compositor that WAYLAND_SOCKET, WAYLAND_DISPLAY or wayland-0 in
    // XDG_RUNTIME_DIR names and reads its globals and their first state. Returns null, with
    // `reason` in a few words, when there is none or it lacks what the display needs
    // (wl_compositor, wl_shm, and the layer shell or xdg-shell).
    static std::unique_ptr<TWaylandConnection> Connect(std::string& reason);
    ~TWaylandConnection() override;
    TWaylandConnection(const TWaylandConnection&) = delete;
    TWaylandConnection& operator=(const TWaylandConnection&) = delete;

    wl_display* Display() const { return Wire; }
    wl_compositor* Compositor() const { return CompositorGlobal.get(); }
    wl_shm* Shm() const { return ShmGlobal.get(); }
    // Null where the compositor does not offer them.
    wl_subcompositor* Subcompositor() const { return SubcompositorGlobal.get(); }
    wp_viewporter* Viewporter() const { return ViewporterGlobal.get(); }
    xdg_wm_base* WmBase() const { return WmBaseGlobal.get(); }
    zwlr_layer_shell_v1* LayerShell() const { return LayerShellGlobal.get(); }

    // The outputs in the order the compositor announced them.
    const std::vector<std::unique_ptr<TWaylandOutput>>& Outputs() const { return OutputList; }
    const std::vector<std::unique_ptr<TWaylandSeat>>& Seats() const { return SeatList; }

    // Who hears of outputs and input from now on (null: nobody).
    void SetOutputsListener(TOutputsListener* listener) { OutputsTo = listener; }
    void SetInputSink(TInputSink* sink) { InputTo = sink; }
    TInputSink* InputSink() const { return InputTo; }

    // Sends what is queued and waits until the compositor has answered all of it, handling
    // the events that came meanwhile.
    void Roundtrip();
    // Sends what is queued without waiting (a full socket is waited on in Wait).
    void Flush();
    // Handles the events already read from the socket.
    void DispatchPending();
    // Sends what is queued, then waits until the compositor sends something, a close signal
    // arrives or the deadline on clock passes, and handles what was read.
    TWaitResult Wait(TCloseSignals* signals, std::optional<int64_t> deadlineMs, TClock& clock);
    // Sends what is queued, then waits until about the deadline on clock or until a close
    // signal arrives, without reading the socket: what the compositor sends meanwhile stays
    // there for the next Wait, which is to follow.
    TWaitResult Sleep(TCloseSignals* signals, int64_t deadlineMs, TClock& clock);

    // The connection failed: one line on standard error, then exit status 1.
    [[noreturn]] void Lost();

    // TOutputsListener, forwarded to the display's.
    void OutputChanged(TWaylandOutput& output) override;
    void OutputRemoving(TWaylandOutput& output) override;

private:
    // Sends everything queued, waiting while the socket is full; reading: a read is prepared.
    void FlushAll(bool reading);
    explicit TWaylandConnection(wl_display* display);
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t version);
    static void GlobalRemoved(void* data, wl_registry* registry, uint32_t name);
    static void Ping(void* data, xdg_wm_base* base, uint32_t serial);

    wl_display* Wire;
    TWl<wl_registry> Registry;
    TWl<wl_compositor> CompositorGlobal;
    TWl<wl_subcompositor> SubcompositorGlobal;
    TWl<wl_shm> ShmGlobal;
    TWl<wp_viewporter> ViewporterGlobal;
    TWl<xdg_wm_base> WmBaseGlobal;
    TWl<zwlr_layer_shell_v1> LayerShellGlobal;
    std::vector<std::unique_ptr<TWaylandOutput>> OutputList;
    std::vector<std::unique_ptr<TWaylandSeat>> SeatList;
    uint64_t OutputsAnnounced = 0;
    TOutputsListener* OutputsTo = nullptr;
    TInputSink* InputTo = nullptr;
};
