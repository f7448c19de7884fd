// sorvel-frames: pictures of the program, rendered on the headless display in virtual time.
//
//   sorvel-frames WIDTH HEIGHT OUTDIR TIME_MS...
//       runs the program on a WIDTH x HEIGHT screen and writes OUTDIR/frame-<TIME_MS>.png with
//       the screen as it stands at each virtual time (milliseconds from the start); a key
//       ends the run after the last one
//   sorvel-frames --phrases WIDTH HEIGHT OUTDIR [PHRASE...]
//       writes OUTDIR/phrase-<words>.png for each phrase (all eight when none is named),
//       half-way across the screen on its first crossing, and prints the virtual time of each
//       picture and then, a line each, the start and end of every crossing of the run
//       ("crossing: "PHRASE" from S ms to E ms", without "to" for one the run cut short); says
//       on standard error when a phrase is not wholly on the screen
//   sorvel-frames --wheel OUTFILE [HEIGHT]
//       writes the 2401 colours of the wheel as one strip, one pixel column per entry,
//       HEIGHT (default 24) pixels high
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "animation/PhraseTable.h"
#include "animation/Wheel.h"
#include "tools/frames/FrameRun.h"
#include "tools/frames/PhraseCatcher.h"
#include "tools/frames/RgbImage.h"

namespace {

constexpr int WheelEntries = 2401;
constexpr int DefaultStripHeight = 24;  // pixels
// A run that looks for phrases ends here at the latest: over two whole schedule cycles of
// virtual time, however slowly the phrases cross.
constexpr int64_t PhraseSearchLimitMs = 1'000'000;
constexpr int MaxSide = 16384;  // pixels

int Usage() {
    std::fputs(
        "usage: sorvel-frames WIDTH HEIGHT OUTDIR TIME_MS...\n"
        "       sorvel-frames --phrases WIDTH HEIGHT OUTDIR [PHRASE...]\n"
        "       sorvel-frames --wheel OUTFILE [HEIGHT]\n",
        stderr);
    return 2;
}

std::optional<long long> ParseNumber(const char* text, long long low, long long high) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || value < low || value > high) return std::nullopt;
    return value;
}

bool MakeDirectory(const std::string& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) std::fprintf(stderr, "%s: %s\n", dir.c_str(), error.message().c_str());
    return !error;
}

// Reports how the run ended; true when it ended through the scripted key.
bool RunEndedWell(int status, const TFrameRun& run) {
    if (status == 0 && !run.Stalled()) return true;
    std::fprintf(stderr, "the program's run ended with status %d%s\n", status,
                 run.Stalled() ? " (stalled: nothing left to wait for)" : "");
    return false;
}

int RenderTimes(int width, int height, const std::string& dir, const std::vector<int64_t>& times) {
    if (!MakeDirectory(dir)) return 1;
    TFrameRun run(width, height);
    std::vector<std::string> errors;
    int written = 0;
    for (const int64_t t : times) {
        run.Display.ProbeAt(t, [&run, &errors, &written, &dir, t] {
            const TSurface* screen = run.Display.Screen();
            const std::string path = dir + "/frame-" + std::to_string(t) + ".png";
            const std::string error =
                screen ? WritePng(path, CopySurface(*screen)) : path + ": no screen yet";
            if (error.empty()) {
                std::printf("%s\n", path.c_str());
                ++written;
            } else {
                errors.push_back(error);
            }
        });
    }
    run.Display.KeyAt(*std::max_element(times.begin(), times.end()) + 1, EndKey);
    const bool ended = RunEndedWell(run.Run(), run);
    for (const std::string& e : errors) std::fprintf(stderr, "%s\n", e.c_str());
    return ended && written == int(times.size()) ? 0 : 1;
}

int RenderPhrases(int width, int height, const std::string& dir, std::vector<std::string> phrases) {
    if (!MakeDirectory(dir)) return 1;
    TFrameRun run(width, height);
    TPhraseCatcher catcher(dir, std::move(phrases));
    run.Display.OnPresent = [&catcher](THeadlessDisplay& display) { catcher.Look(display); };
    run.Display.KeyAt(PhraseSearchLimitMs, EndKey);
    const bool ended = RunEndedWell(run.Run(), run);
    for (const auto& c : catcher.Captures())
        std::printf("%s: \"%s\" at %lld ms\n", c.Path.c_str(), c.Text.c_str(),
                    static_cast<long long>(c.AtMs));
    for (const auto& span : catcher.Crossings()) {
        std::printf("crossing: \"%s\" from %lld ms", span.Text.c_str(),
                    static_cast<long long>(span.StartMs));
        if (span.EndMs >= 0) std::printf(" to %lld ms", static_cast<long long>(span.EndMs));
        std::printf("\n");
    }
    for (const std::string& m : catcher.Missing())
        std::fprintf(stderr, "\"%s\" did not cross the screen within %lld ms\n", m.c_str(),
                     static_cast<long long>(PhraseSearchLimitMs));
    if (!catcher.Error().empty()) std::fprintf(stderr, "%s\n", catcher.Error().c_str());
    return ended && catcher.Missing().empty() && catcher.Error().empty() ? 0 : 1;
}

int RenderWheel(const std::string& path, int height) {
    std::vector<WheelEntry> wheel(WheelEntries);
    FillWheel(wheel.data(), WheelEntries);
    TRgbImage strip(WheelEntries, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < WheelEntries; ++x) strip.Set(x, y, PackColor(wheel[size_t(x)]));
    const std::string error = WritePng(path, strip);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--wheel") {
        if (args.size() < 2 || args.size() > 3) return Usage();
        const auto height =
            args.size() == 3 ? ParseNumber(argv[3], 1, MaxSide) : DefaultStripHeight;
        if (!height) return Usage();
        return RenderWheel(args[1], int(*height));
    }

    const bool phrases = !args.empty() && args[0] == "--phrases";
    const int first = phrases ? 2 : 1;  // index into argv of WIDTH
    if (argc < first + (phrases ? 3 : 4)) return Usage();
    const auto width = ParseNumber(argv[first], 1, MaxSide);
    const auto height = ParseNumber(argv[first + 1], 1, MaxSide);
    if (!width || !height) return Usage();
    const std::string dir = argv[first + 2];

    if (phrases) {
        std::vector<std::string> wanted(argv + first + 3, argv + argc);
        if (wanted.empty())
            for (const Phrase& p : PhraseTable) wanted.emplace_back(p.Text);
        return RenderPhrases(int(*width), int(*height), dir, std::move(wanted));
    }
    std::vector<int64_t> times;
    for (int i = first + 3; i < argc; ++i) {
        const auto t = ParseNumber(argv[i], 0, PhraseSearchLimitMs * 100);
        if (!t) return Usage();
        times.push_back(*t);
    }
    return RenderTimes(int(*width), int(*height), dir, times);
}
