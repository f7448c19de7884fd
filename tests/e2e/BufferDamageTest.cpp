// What each of the Wayland presenter's two buffers lacks: filled as TBufferDamage says, a
// buffer must equal the screen surface pixel for pixel after every present, whichever
// buffers the compositor held along the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/backends/sdl/BufferDamage.h"

namespace {

constexpr int W = 24;
constexpr int H = 16;

using TPixels = std::vector<uint32_t>;

void FillRect(TPixels& p, const RECT& r, uint32_t value) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) p[size_t(y * W + x)] = value;
}

void Copy(const TPixels& from, TPixels& to, const PixmanRegion& area) {
    int count = 0;
    const pixman_box32_t* boxes = area.Boxes(count);
    for (int i = 0; i < count; ++i)
        for (int y = boxes[i].y1; y < boxes[i].y2; ++y)
            for (int x = boxes[i].x1; x < boxes[i].x2; ++x)
                to[size_t(y * W + x)] = from[size_t(y * W + x)];
}

// The screen, the two buffers (filled with a value the screen never has, as fresh shared
// memory holds anything) and the bookkeeping under test.
struct TPresenterModel {
    TPixels Screen = TPixels(W * H, 0);
    std::array<TPixels, 2> Buffers{TPixels(W * H, 0xDEAD), TPixels(W* H, 0xDEAD)};
    TBufferDamage Damage{RECT{0, 0, W, H}};

    void Draw(const RECT& r, uint32_t value) {
        FillRect(Screen, r, value);
        Damage.Changed(PixmanRegion(r));
    }
    // A present; returns the buffer filled, -1 when both were held.
    int Present(std::array<bool, 2> held) {
        const int chosen = Damage.Choose(held);
        if (chosen < 0) return chosen;
        Copy(Screen, Buffers[size_t(chosen)], Damage.Stale(chosen));
        Damage.Filled(chosen);
        return chosen;
    }
};

// The sequence drawn in BufferDamage.h: the buffer skipped at the second present gets what
// changed at the second and the third when it is filled again.
TEST(BufferDamage, BufferSkippedOnceCatchesUpOnItsNextUse) {
    TPresenterModel m;
    m.Draw(RECT{0, 0, W, H}, 1);
    ASSERT_EQ(m.Present({false, false}), 0);
    EXPECT_EQ(m.Buffers[0], m.Screen);

    m.Draw(RECT{2, 2, 6, 6}, 2);
    ASSERT_EQ(m.Present({true, false}), 1);  // A is held: B is made and filled whole
    EXPECT_EQ(m.Buffers[1], m.Screen);

    m.Draw(RECT{10, 4, 14, 9}, 3);
    ASSERT_EQ(m.Present({false, true}), 0);
    EXPECT_EQ(m.Buffers[0], m.Screen);
    EXPECT_TRUE(m.Damage.Stale(0).Empty());
    EXPECT_EQ(m.Damage.Stale(1), PixmanRegion(RECT{10, 4, 14, 9}));
}

TEST(BufferDamage, BothHeldFillsNothingAndTheNextPresentCatchesUp) {
    TPresenterModel m;
    m.Draw(RECT{0, 0, W, H}, 1);
    ASSERT_EQ(m.Present({false, false}), 0);
    m.Draw(RECT{1, 1, 3, 3}, 2);
    EXPECT_EQ(m.Present({true, true}), -1);
    m.Draw(RECT{5, 5, 9, 7}, 3);
    ASSERT_EQ(m.Present({false, true}), 0);
    EXPECT_EQ(m.Buffers[0], m.Screen);
}

// The buffer filled last is preferred while it is free: under a compositor that releases at
// once, one buffer is all that is ever made.
TEST(BufferDamage, KeepsToOneBufferWhileItIsReleased) {
    TPresenterModel m;
    for (int i = 0; i < 5; ++i) {
        m.Draw(RECT{i, i, i + 4, i + 3}, uint32_t(10 + i));
        EXPECT_EQ(m.Present({false, false}), 0);
    }
    EXPECT_EQ(m.Buffers[0], m.Screen);
}

// Seeded random draws and holds against the plain model: the buffer filled equals the screen.
TEST(BufferDamage, RandomDrawsAndHoldsKeepTheFilledBufferEqualToTheScreen) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        TPresenterModel m;
        auto coordinate = [&](int limit) { return int(random() % uint32_t(limit + 1)); };
        for (int step = 0; step < 40; ++step) {
            const int draws = int(random() % 3);
            for (int d = 0; d < draws; ++d) {
                int x1 = coordinate(W), x2 = coordinate(W), y1 = coordinate(H), y2 = coordinate(H);
                if (x1 > x2) std::swap(x1, x2);
                if (y1 > y2) std::swap(y1, y2);
                m.Draw(RECT{x1, y1, x2, y2}, uint32_t(seed * 1000 + step * 10 + d));
            }
            const std::array<bool, 2> held{random() % 3 == 0, random() % 3 == 0};
            const int chosen = m.Present(held);
            if (chosen < 0) continue;
            ASSERT_FALSE(held[size_t(chosen)]) << "seed " << seed << ", step " << step;
            ASSERT_EQ(m.Buffers[size_t(chosen)], m.Screen) << "seed " << seed << ", step " << step;
        }
    }
}

}  // namespace
