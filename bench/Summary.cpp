/*
 * Collects benchmark results while they are reported and afterwards prints them as a table of
 * ratios against reference benchmarks. ReportRuns reduces the runs of a benchmark to one result in
 * microseconds, stored under the name it was registered with. PrintSummary must come after the
 * benchmarks have run: it rebuilds those names through the names functions and looks them up with
 * Find. A missing result costs its own row or section, not the whole summary, so a filtered run
 * still prints what it has.
 */
#include "bench/Summary.h"

#include "bench/Benchmarks.h"

namespace {

// Brings results to one unit so that ratios and sums can mix benchmarks. The cycle is registered
// in milliseconds, for example, so its 2.5 becomes 2500 here.
double ToMicroseconds(double value, benchmark::TimeUnit unit) {
    switch (unit) {
        case benchmark::kNanosecond:
            return value / 1e3;
        case benchmark::kMicrosecond:
            return value;
        case benchmark::kMillisecond:
            return value * 1e3;
        case benchmark::kSecond:
            return value * 1e6;
    }
    return value;
}

// Picks unit and precision by size: 12345 gives "12.3 ms", 12.34 gives "12.3 us" and 9.876 gives
// "9.88 us".
std::string Time(double us) {
    char buf[32];
    if (us >= 10'000)
        std::snprintf(buf, sizeof buf, "%.1f ms", us / 1e3);
    else if (us >= 10)
        std::snprintf(buf, sizeof buf, "%.1f us", us);
    else
        std::snprintf(buf, sizeof buf, "%.2f us", us);
    return buf;
}

// One line of the table: a figure, its reference, the ratio and the goal it is held to
// (ratio at most `limit`; no limit: reported only).
void Row(std::FILE* out, const TSummaryReporter& r, const std::string& label,
         const std::string& figure, const std::string& refLabel, const std::string& reference,
         std::optional<double> limit) {
    const auto f = r.Find(figure), ref = r.Find(reference);
    if (!f || !ref) {
        std::fprintf(out, "%-46s (not run)\n", label.c_str());
        return;
    }
    // The goal is judged on the unrounded ratio. 120 us against 100 us is 1.2, which misses a
    // limit of 1.15; a ratio of 1.1504 misses it too, although it prints as 1.150x.
    const double ratio = f->RealMicroseconds / ref->RealMicroseconds;
    char goal[48] = "";
    if (limit)
        std::snprintf(goal, sizeof goal, "<= %.2fx %s", *limit, ratio <= *limit ? "met" : "MISSED");
    std::fprintf(out, "%-46s %10s   %-34s %10s   %7.3fx  %s\n", label.c_str(),
                 Time(f->RealMicroseconds).c_str(), refLabel.c_str(),
                 Time(ref->RealMicroseconds).c_str(), ratio, goal);
}

void Allocations(std::FILE* out, const TSummaryReporter& r, const std::string& label,
                 const std::string& name, const char* expected) {
    const auto f = r.Find(name);
    // Unlike Row, this leaves the line out silently. The counter check also keeps at() below from
    // throwing.
    if (!f || !f->Counters.count("allocs")) return;
    std::fprintf(out, "%-46s %10.2f   (%s)\n", label.c_str(), f->Counters.at("allocs"), expected);
}

// An absent counter reads as 0. The cycle creates a scroll counter when it first sees a scroll
// event of that phrase, so a missing one means no events.
double Counter(const TBenchResult& b, const std::string& name) {
    auto it = b.Counters.find(name);
    return it == b.Counters.end() ? 0 : it->second;
}

// The cycle's time beside the sum of its events, each costed at its benchmark.
void CycleRows(std::FILE* out, const TSummaryReporter& r) {
    // The cycle benchmark is registered at full HD alone, so its parts must be looked up at that
    // size too.
    const int w = FullHd.Width, h = FullHd.Height;
    const auto cycle = r.Find(names::Cycle(w, h));
    if (!cycle) return;
    struct TPart {
        std::string Counter;
        std::string Bench;
    };
    // The counter names must match those that the cycle benchmark writes to its state.
    std::vector<TPart> parts = {{"colour", names::ColourTick(w, h)},
                                {"schedule", names::ScheduleTick(w, h)},
                                {"starts", names::PhraseStart(w, h)},
                                {"ends", names::PhraseEnd(w, h)}};
    // Scroll events are costed phrase by phrase because their work differs: one event makes from 1
    // to 20 advances, depending on the phrase's Step.
    for (const Phrase& p : PhraseTable)
        parts.push_back({"scroll" + std::to_string(p.Tick), names::ScrollEvent(p.Tick, w, h)});
    double sum = 0, events = 0;
    for (const TPart& part : parts) {
        const auto cost = r.Find(part.Bench);
        // Without this part the sum would come out too low and the ratio too high, so both cycle
        // rows are dropped.
        if (!cost) {
            std::fprintf(out, "cycle: no result for %s\n", part.Bench.c_str());
            return;
        }
        const double n = Counter(*cycle, part.Counter);
        // A part with 100 events at 50 us adds 5000 us to the sum.
        sum += n * cost->RealMicroseconds;
        events += n;
    }
    const double total = cycle->RealMicroseconds;
    std::fprintf(out, "%-46s %10s   %-34s %10s   %7.3fx\n",
                 ("whole cycle " + SizeName(w, h) + ", virtual time").c_str(), Time(total).c_str(),
                 "sum of its ticks' benchmarked costs", Time(sum).c_str(), total / sum);
    // The total is in microseconds, hence the division by 1e6: 5000 events in 2,000,000 us are
    // 2500 per second. The scroll count is what remains of all events after the four other kinds
    // are subtracted.
    std::fprintf(out,
                 "%-46s %10.0f   timer events: %.0f colour, %.0f schedule, %.0f starts, "
                 "%.0f scroll, %.0f ends (%.0f messages)\n",
                 "  events per second of the cycle", events / (total / 1e6),
                 Counter(*cycle, "colour"), Counter(*cycle, "schedule"), Counter(*cycle, "starts"),
                 events - Counter(*cycle, "colour") - Counter(*cycle, "schedule") -
                     Counter(*cycle, "starts") - Counter(*cycle, "ends"),
                 Counter(*cycle, "ends"), Counter(*cycle, "messages"));
}

// A run that failed or was skipped: Google Benchmark 1.8 replaced error_occurred with skipped.
template <class TRun>
bool Failed(const TRun& run) {
    // The test depends on the template parameter, so the branch naming a member that TRun lacks is
    // discarded instead of failing to compile.
    if constexpr (requires { run.skipped; })
        return static_cast<unsigned>(run.skipped) != 0;
    else
        return run.error_occurred;
}

}  // namespace

// Passes the runs on to the console first, then keeps at most one kind of result per benchmark.
// With five repetitions the median aggregate is stored, while the separate iterations, the mean
// and the deviation are skipped. With a single repetition there are no aggregates, so the one
// iteration run stands in for the median.
void TSummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (Failed(run)) continue;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        if (!median && !single) continue;
        TBenchResult result;
        result.RealMicroseconds = ToMicroseconds(run.GetAdjustedRealTime(), run.time_unit);
        for (const auto& [name, counter] : run.counters) result.Counters[name] = counter.value;
        // The bare function name is the key because the full run name also carries suffixes for
        // settings such as a fixed iteration count or real time, which the lookups do not include.
        Results[run.run_name.function_name] = result;
    }
}

// Returns a copy, or nullopt for a benchmark that was filtered out or whose runs failed.
std::optional<TBenchResult> TSummaryReporter::Find(const std::string& name) const {
    auto it = Results.find(name);
    if (it == Results.end()) return std::nullopt;
    return it->second;
}

void PrintSummary(const TSummaryReporter& r, std::FILE* out) {
    std::fprintf(out,
                 "\nFigures: medians of the repetitions; each ratio is of two benchmarks run "
                 "one after the other on the same screen buffer.\n\n");
    std::fprintf(out, "%-46s %10s   %-34s %10s   %8s  %s\n", "figure", "measured", "reference", "",
                 "ratio", "goal");
    const int tick = QuotedPhraseTick;
    for (TScreenSize s : {FullHd, Uhd}) {
        const int w = s.Width, h = s.Height;
        const std::string size = SizeName(w, h);
        Row(out, r, "colour tick " + size + ", no pixel written", names::ColourTick(w, h),
            "std::fill_n of the screen", names::PlainFill(w, h), std::nullopt);
        // The goal applies to this variant, whose pixels are written, since the reference fill
        // writes the whole screen as well.
        Row(out, r, "  the same, its pixels written", names::ColourTickWritten(w, h),
            "std::fill_n of the screen", names::PlainFill(w, h), 1.15);
        Row(out, r, "  the same, its pixels written", names::ColourTickWritten(w, h),
            "memset of the screen (the floor)", names::Memset(w, h), std::nullopt);
        Row(out, r, "scroll event \"tout va bien\" " + size, names::ScrollEvent(tick, w, h),
            "one memmove of the band", names::BandMove(tick, w, h), 1.5);
        Row(out, r, "  the same, shift by shift (fold off)", names::ScrollEventUnfolded(tick, w, h),
            "one memmove of the band", names::BandMove(tick, w, h), std::nullopt);
    }
    // The column is compared with drawing the whole text of the widest phrase. The 0.05 limit
    // allows it a twentieth of that time: 2 us if the whole phrase takes 40 us.
    const Phrase& widest = WidestPhrase();
    const int w = FullHd.Width, h = FullHd.Height;
    Row(out, r, "exposed column of an advance \"" + std::string(widest.Text) + "\"",
        names::ExposedColumn(widest.Tick, w, h), "TextOut of the whole phrase",
        names::WholePhrase(widest.Tick, w, h), 0.05);
    CycleRows(out, r);
    std::fprintf(out,
                 "\nHeap allocations per tick, steady state (the drawing objects the "
                 "program makes are shared objects: one allocation each)\n");
    for (TScreenSize s : {FullHd, Uhd}) {
        Allocations(out, r, "colour tick " + SizeName(s.Width, s.Height),
                    names::ColourTick(s.Width, s.Height), "its brush");
        Allocations(out, r, "scroll event \"tout va bien\" " + SizeName(s.Width, s.Height),
                    names::ScrollEvent(tick, s.Width, s.Height), "its font");
    }
    Allocations(out, r, "exposed column of an advance", names::ExposedColumn(widest.Tick, w, h),
                "none");
    // The counter is absent when allocations cannot be counted, as in an AddressSanitizer build;
    // the line is then left out instead of showing a misleading 0.
    if (const auto cycle = r.Find(names::Cycle(w, h));
        cycle && cycle->Counters.count("quiet_allocs"))
        std::fprintf(out,
                     "%-46s %10.0f   (over the %.0f messages between schedule ticks 121 and 150)\n",
                     "message loop, beyond the drawing objects", Counter(*cycle, "quiet_allocs"),
                     Counter(*cycle, "quiet_messages"));
}
