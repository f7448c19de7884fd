// How the window id in XSCREENSAVER_WINDOW is read: decimal or 0x hexadecimal, and nothing
// else, so that a stray value never names some other client's window by accident.
#include <gtest/gtest.h>

#include "platform/backends/sdl/HostWindow.h"

namespace {

struct TIdCase {
    const char* Name;
    const char* Text;
    unsigned long Id;  // 0: names no window
};

class HostWindowId : public testing::TestWithParam<TIdCase> {};

TEST_P(HostWindowId, Parses) {
    EXPECT_EQ(THostWindow::ParseId(GetParam().Text), GetParam().Id);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostWindowId,
    testing::Values(
        TIdCase{"Decimal", "4194312", 4194312}, TIdCase{"HexLower", "0x400008", 0x400008},
        TIdCase{"HexUpper", "0X40000A", 0x40000A}, TIdCase{"LargestId", "0x1fffffff", 0x1FFFFFFF},
        TIdCase{"BeyondAnyId", "0x20000000", 0},
        TIdCase{"OverflowingDigits", "184467440737095516160", 0}, TIdCase{"Zero", "0", 0},
        TIdCase{"Empty", "", 0}, TIdCase{"HexPrefixOnly", "0x", 0}, TIdCase{"Negative", "-5", 0},
        TIdCase{"Plus", "+5", 0}, TIdCase{"LeadingSpace", " 5", 0},
        TIdCase{"TrailingText", "123abc", 0}, TIdCase{"HexInDecimal", "12ab", 0},
        TIdCase{"Word", "screen", 0}),
    [](const testing::TestParamInfo<TIdCase>& info) { return std::string(info.param.Name); });

}  // namespace
