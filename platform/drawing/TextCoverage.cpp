#include "platform/drawing/TextCoverage.h"

#include <algorithm>

const TTextCoverage* TTextCoverageCache::Find(std::string_view text) {
    for (TEntry& entry : Entries) {
        if (entry.LastUse != 0 && entry.Text == text) {
            entry.LastUse = ++Clock;
            return &entry.Coverage;
        }
    }
    return nullptr;
}

const TTextCoverage& TTextCoverageCache::Insert(std::string_view text, TTextCoverage coverage) {
    TEntry& oldest =
        *std::min_element(Entries.begin(), Entries.end(),
                          [](const TEntry& a, const TEntry& b) { return a.LastUse < b.LastUse; });
    oldest.Text.assign(text);
    oldest.Coverage = std::move(coverage);
    oldest.LastUse = ++Clock;
    return oldest.Coverage;
}
