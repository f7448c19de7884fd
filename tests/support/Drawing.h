#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

#include "platform/drawing/DC.h"

// A DC with a chosen origin and visible region (surface coordinates), as a paint DC has.
class TTestDC : public TDC {
public:
    TTestDC(TSurface& surface, POINT origin, const PixmanRegion& visible)
        : TDC(surface, origin, visible) {}
};

// True iff (x, y) lies in r (right and bottom exclusive).
inline bool InRect(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Runs the seeded random cases 1..count, stopping at the first failure, which names its seed.
// With the environment variable seedVariable set, runs only that seed and prints its log.
// runCase(seed, log) returns the failure as text, or empty; log is null unless one case runs.
inline void RunSeededCases(const char* seedVariable, uint32_t count,
                           const std::function<std::string(uint32_t, std::ostream*)>& runCase) {
    if (const char* one = std::getenv(seedVariable)) {
        std::ostringstream log;
        const std::string failure = runCase(uint32_t(std::strtoul(one, nullptr, 10)), &log);
        std::cout << log.str();
        EXPECT_EQ(failure, "");
        return;
    }
    for (uint32_t seed = 1; seed <= count; ++seed) {
        const std::string failure = runCase(seed, nullptr);
        ASSERT_EQ(failure, "") << "rerun with " << seedVariable << "=" << seed;
    }
}

// The random source of seeded cases. Each case is made from its seed alone (std::mt19937's
// output is fixed by the standard, and only its raw output is used), so a failing seed reruns
// as is.
class TRandom {
public:
    explicit TRandom(uint32_t seed) : Engine(seed) {}
    // An integer in lo..hi, inclusive.
    int Between(int lo, int hi) { return lo + int(Engine() % uint32_t(hi - lo + 1)); }
    bool OneIn(int n) { return Between(1, n) == 1; }

private:
    std::mt19937 Engine;
};
