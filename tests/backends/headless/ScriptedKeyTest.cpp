// The headless display's scripted keys go through the real displays' key rule.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include "platform/backends/headless/HeadlessDisplay.h"
#include "platform/windows/Keys.h"

namespace {

using Kind = TDisplayEvent::Kind;

// Every virtual key the platform names, as a script writes it.
std::vector<uint32_t> NamedVirtualKeys() {
    // Letters, digits, keypad digits and function keys are left out of this list because the loops
    // below add them as ranges. VK_OEM_UNASSIGNED_KEY is in it on purpose, and the test that walks
    // the list treats it apart.
    std::vector<uint32_t> keys = {VK_BACK,     VK_TAB,       VK_RETURN,    VK_SHIFT,
                                  VK_CONTROL,  VK_MENU,      VK_PAUSE,     VK_CAPITAL,
                                  VK_ESCAPE,   VK_SPACE,     VK_PRIOR,     VK_NEXT,
                                  VK_END,      VK_HOME,      VK_LEFT,      VK_UP,
                                  VK_RIGHT,    VK_DOWN,      VK_SNAPSHOT,  VK_INSERT,
                                  VK_DELETE,   VK_LWIN,      VK_RWIN,      VK_APPS,
                                  VK_MULTIPLY, VK_ADD,       VK_SUBTRACT,  VK_DECIMAL,
                                  VK_DIVIDE,   VK_NUMLOCK,   VK_SCROLL,    VK_OEM_1,
                                  VK_OEM_PLUS, VK_OEM_COMMA, VK_OEM_MINUS, VK_OEM_PERIOD,
                                  VK_OEM_2,    VK_OEM_3,     VK_OEM_4,     VK_OEM_5,
                                  VK_OEM_6,    VK_OEM_7,     VK_OEM_102,   VK_OEM_UNASSIGNED_KEY};
    // Letters and digits have no VK_ names: their virtual keys are the ASCII codes of the capital
    // letter and of the digit.
    for (uint32_t c = 'A'; c <= 'Z'; ++c) keys.push_back(c);
    for (uint32_t c = '0'; c <= '9'; ++c) keys.push_back(c);
    for (uint32_t n = 0; n < 10; ++n) keys.push_back(VK_NUMPAD0 + n);
    // The function keys are numbered without gaps, so n = 23 gives VK_F24.
    for (uint32_t n = 0; n < 24; ++n) keys.push_back(VK_F1 + n);
    return keys;
}

TEST(ScriptedKey, EveryNamedVirtualKeyComesBackFromTheRule) {
    for (uint32_t vk : NamedVirtualKeys()) {
        const TKeyInput key = ScriptedKey(vk);
        EXPECT_EQ(VirtualKeyOf(key), vk) << std::hex << "VK 0x" << vk;
        // The unassigned key only has to survive the round trip. A real key must also carry both a
        // keysym and a key position, or the rule would have been tested on half of its input.
        if (vk != VK_OEM_UNASSIGNED_KEY) {
            EXPECT_NE(key.Keysym, 0u) << std::hex << "VK 0x" << vk;
            EXPECT_NE(key.EvdevCode, 0u) << std::hex << "VK 0x" << vk;
        }
    }
}

TEST(ScriptedKey, AVirtualKeyNoKeyGivesReadsAsUnassigned) {
    // 0x07 stands for a virtual key that no key produces. Its scripted key has neither symbol nor
    // position, yet the rule still makes a key-down of it instead of dropping it.
    const TKeyInput key = ScriptedKey(0x07);
    EXPECT_EQ(key.Keysym, 0u);
    EXPECT_EQ(key.EvdevCode, 0u);
    EXPECT_EQ(KeyEventOf(key).What, Kind::KeyDown);
    EXPECT_EQ(KeyEventOf(key).VirtualKey, VK_OEM_UNASSIGNED_KEY);
}

// The display hands out exactly what the rule makes of each scripted key, at its time.
TEST(HeadlessKeys, ArriveAsTheRuleMakesThemInScriptOrder) {
    THeadlessDisplay display(8, 8);
    TKeyInput altGr;
    altGr.Keysym = XKB_KEY_ISO_Level3_Shift;
    TKeyInput wlan;
    wlan.Keysym = XKB_KEY_XF86WLAN;
    // A release is built from the scripted press by clearing Pressed, so both name the same key.
    TKeyInput up = ScriptedKey('K');
    up.Pressed = false;
    // The script is written out of time order: 30 comes before 10. The third argument makes 'A'
    // arrive as SysKeyDown, as a key held with Alt does.
    display.KeyAt(30, 'A', true);
    display.KeyAt(10, VK_F10);
    display.KeyAt(20, altGr);
    display.KeyAt(20, wlan);
    display.KeyAt(40, up);
    display.KeyAt(50, VK_MENU);
    struct Expected {
        int64_t At;
        Kind What;
        uint32_t VirtualKey;
    };
    // Sorted by time, and the two keys at 20 keep the order in which they were scripted. AltGr
    // gives VK_MENU as a plain KeyDown, while the VK_MENU scripted at 50 is a SysKeyDown.
    const Expected expected[] = {
        {10, Kind::SysKeyDown, VK_F10},
        {20, Kind::KeyDown, VK_MENU},
        {20, Kind::KeyDown, VK_OEM_UNASSIGNED_KEY},
        {30, Kind::SysKeyDown, 'A'},
        {40, Kind::KeyUp, 'K'},
        {50, Kind::SysKeyDown, VK_MENU},
    };
    // Each wait has no time limit and moves the display's clock to the time of the event it
    // returns.
    for (const Expected& e : expected) {
        const auto event = display.WaitEvent(std::nullopt);
        ASSERT_TRUE(event);
        EXPECT_EQ(display.Clock().NowMs(), e.At);
        EXPECT_EQ(int(event->What), int(e.What)) << "at " << e.At;
        EXPECT_EQ(event->VirtualKey, e.VirtualKey) << "at " << e.At;
    }
    // With the script used up, a wait without limit could never end, so the display answers Close
    // and reports itself stalled.
    const auto last = display.WaitEvent(std::nullopt);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->What, Kind::Close);
    EXPECT_TRUE(display.Stalled());
}

}  // namespace
