/*
 * Connects to the Wayland compositor and hands the connection to a new display, or returns null
 * without one.
 */
#include "platform/backends/OpenDisplay.h"
#include "platform/backends/wayland/WaylandDisplay.h"

std::unique_ptr<TDisplay> OpenWaylandDisplay(std::string& reason) {
    std::unique_ptr<TWaylandConnection> connection = TWaylandConnection::Connect(reason);
    if (!connection) return nullptr;
    return std::make_unique<TWaylandDisplay>(std::move(connection));
}
