#include "platform/windows/EventTable.h"

const TEventEntry* FindEventEntry(std::span<const TEventEntry> table, UINT msg, UINT id) {
    for (const TEventEntry& e : table) {
        if (!e.Dispatch) break;
        if (e.Message == msg && e.Id == id) return &e;
    }
    return nullptr;
}
