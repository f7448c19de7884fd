// Response tables: the look-up from the most derived class to its bases, the first matching
// entry, the end-of-table entry, the unpacking of arguments, and default processing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/EventTable.h"
#include "platform/windows/Window.h"

namespace {

// Handlers write what reached them; DefWindowProc is recorded too.
class TBaseWindow : public TWindow {
public:
    void EvKeyDown(UINT key, UINT repeat, UINT flags) {
        // The three numbers go into the log in decimal, so a wrong split of the message's
        // parameters shows up as a different string.
        Log.push_back("base key " + std::to_string(key) + " " + std::to_string(repeat) + " " +
                      std::to_string(flags));
    }
    void EvTimer(UINT id) { Log.push_back("base timer " + std::to_string(id)); }
    // HandleMessage ends here when no table in the chain has an entry. Only the message number is
    // logged; both parameters are dropped.
    LRESULT DefWindowProc(UINT msg, WPARAM, LPARAM) override {
        Log.push_back("default " + std::to_string(msg));
        // Differs from the 0 that handled messages return, so the result alone tells which path a
        // message took.
        return 77;
    }
    std::vector<std::string> Log;

    DECLARE_RESPONSE_TABLE(TBaseWindow);
};

// The order matters to the tests: WM_KEYDOWN is entry 0 and WM_TIMER entry 1, the last one before
// the end entry.
DEFINE_RESPONSE_TABLE(TBaseWindow, TWindow, EV_WM_KEYDOWN(TBaseWindow, EvKeyDown),
                      EV_WM_TIMER(TBaseWindow, EvTimer))

// Handles WM_KEYDOWN twice in its own table (the first entry wins) and leaves WM_TIMER to
// its base.
class TDerivedWindow : public TBaseWindow {
public:
    void EvKeyDownFirst(UINT key, UINT, UINT) {
        Log.push_back("derived first " + std::to_string(key));
    }
    void EvKeyDownSecond(UINT key, UINT, UINT) {
        Log.push_back("derived second " + std::to_string(key));
    }

    DECLARE_RESPONSE_TABLE(TDerivedWindow);
};

// Both entries match the same message, so position alone decides: EvKeyDownFirst is entry 0 and
// hides the second.
DEFINE_RESPONSE_TABLE(TDerivedWindow, TBaseWindow, EV_WM_KEYDOWN(TDerivedWindow, EvKeyDownFirst),
                      EV_WM_KEYDOWN(TDerivedWindow, EvKeyDownSecond))

// Adds nothing of its own but a timer handler; keys go two levels down.
class TMostDerivedWindow : public TDerivedWindow {
public:
    void EvTimerHere(UINT id) { Log.push_back("most derived timer " + std::to_string(id)); }

    DECLARE_RESPONSE_TABLE(TMostDerivedWindow);
};

// WM_KEYDOWN is missing here, so its look-up moves on to TDerivedWindow's table and stops there,
// before TBaseWindow's is reached.
DEFINE_RESPONSE_TABLE(TMostDerivedWindow, TDerivedWindow,
                      EV_WM_TIMER(TMostDerivedWindow, EvTimerHere))

using TLog = std::vector<std::string>;

TEST(EventTable, TheBaseTableHandlesItsMessagesAndUnpacksTheirArguments) {
    TBaseWindow w;
    // 'Q' is 81 and the high word 0xC01E is 49182. Its top bit is set, so taking it as a signed
    // value would log another number.
    EXPECT_EQ(w.HandleMessage(WM_KEYDOWN, 'Q', MAKELPARAM(3, 0xC01E)), 0);
    EXPECT_EQ(w.HandleMessage(WM_TIMER, 2, 0), 0);
    EXPECT_EQ(w.Log, (TLog{"base key 81 3 49182", "base timer 2"}))
        << "key, repeat count (low word), flags (high word); the timer's id";
}

TEST(EventTable, LookUpGoesFromTheMostDerivedClassToItsBasesAndTheFirstMatchWins) {
    TMostDerivedWindow w;
    w.HandleMessage(WM_TIMER, 3, 0);
    w.HandleMessage(WM_KEYDOWN, 'A', MAKELPARAM(1, 0));
    EXPECT_EQ(w.Log, (TLog{"most derived timer 3", "derived first 65"}));

    TDerivedWindow d;
    d.HandleMessage(WM_TIMER, 1, 0);
    d.HandleMessage(WM_KEYDOWN, 'B', MAKELPARAM(1, 0));
    EXPECT_EQ(d.Log, (TLog{"base timer 1", "derived first 66"}));
}

TEST(EventTable, TheTablesOfThePlatformAreReachedFromTheProgramsClass) {
    TMostDerivedWindow w;
    // Comparing addresses shows which class's table supplied the entry, which the message number
    // alone could not.
    EXPECT_EQ(w.Find(WM_PAINT, 0), &TWindow::ResponseTable[0]);
    EXPECT_EQ(w.Find(WM_CLOSE, 0)->Message, WM_CLOSE);
    EXPECT_EQ(w.Find(WM_KEYDOWN, 0), &TDerivedWindow::ResponseTable[0]);
    EXPECT_EQ(w.Find(WM_TIMER, 0), &TMostDerivedWindow::ResponseTable[0]);
}

TEST(EventTable, AMessageWithoutAnEntryGoesToDefaultProcessing) {
    TMostDerivedWindow w;
    // A braced list in a range-for needs elements of one type, hence the cast on the last number.
    for (UINT msg : {WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, UINT(0x7FFF)}) {
        EXPECT_EQ(w.Find(msg, 0), nullptr) << msg;
        EXPECT_EQ(w.HandleMessage(msg, 'K', 0), 77) << "default processing's result";
    }
    // One line per message: Find only looks up and logs nothing, while HandleMessage logs once.
    EXPECT_EQ(w.Log,
              (TLog{"default 257", "default 258", "default 260", "default 261", "default 32767"}));
}

TEST(EventTable, EachTableEndsAtItsEntryWithoutAnUnpackingRoutine) {
    const UINT lastOfBase = WM_TIMER;
    // Counts the entries that have a routine, so n ends as the index of the end entry: 2 here,
    // with the last real entry at 1.
    size_t n = 0;
    while (TBaseWindow::ResponseTable[n].Dispatch) ++n;
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(TBaseWindow::ResponseTable[n].Message, 0u);
    EXPECT_EQ(TBaseWindow::ResponseTable[n - 1].Message, lastOfBase);
}

// Its address serves as a non-null routine for the table below; the look-ups compare entries and
// do not call it.
LRESULT Marker(TWindow&, WPARAM, LPARAM) {
    return 5;
}

// A message whose entries carry identifiers (WM_COMMAND).
constexpr UINT CommandMessage = 0x0111;

TEST(EventTable, FindStopsAtTheEndEntryAndMatchesTheIdentifierToo) {
    const TEventEntry table[] = {
        {WM_TIMER, 0, &Marker},
        {CommandMessage, 7, &Marker},
        {0, 0, nullptr},
        {WM_CHAR, 0, &Marker},  // beyond the end: never found
    };
    EXPECT_EQ(FindEventEntry(table, WM_TIMER, 0), &table[0]);
    EXPECT_EQ(FindEventEntry(table, CommandMessage, 7), &table[1]);
    EXPECT_EQ(FindEventEntry(table, CommandMessage, 0), nullptr) << "the identifier must match";
    // An identifier of 0 in an entry is no wildcard: it does not match 7.
    EXPECT_EQ(FindEventEntry(table, WM_TIMER, 7), nullptr);
    // A search bounded by the array's size alone would return &table[3] here.
    EXPECT_EQ(FindEventEntry(table, WM_CHAR, 0), nullptr);
    // An empty span has no end entry either, so the search must also stop at the span's size.
    EXPECT_EQ(FindEventEntry(std::span<const TEventEntry>(), WM_TIMER, 0), nullptr);
}

}  // namespace
