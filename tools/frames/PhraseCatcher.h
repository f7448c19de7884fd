#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class THeadlessDisplay;

// Watches every presented frame of a run and writes a picture of each wanted phrase when it
// is half-way across the screen: when the phrase's middle column reaches the screen's middle
// column, on the phrase's first crossing. Ends the run with a key once every wanted phrase has
// been written.
class TPhraseCatcher {
public:
    struct TCapture {
        std::string Text;
        std::string Path;
        int64_t AtMs;  // virtual time of the frame
    };

    // A phrase's crossing: from the frame presented at its start to the first frame after its
    // end (EndMs -1 when the run ended first), in virtual milliseconds.
    struct TSpan {
        std::string Text;
        int64_t StartMs;
        int64_t EndMs;
    };

    TPhraseCatcher(std::string outputDir, std::vector<std::string> phrases);

    // For THeadlessDisplay::OnPresent.
    void Look(THeadlessDisplay& display);

    const std::vector<TCapture>& Captures() const { return Written; }
    const std::vector<std::string>& Missing() const { return Pending; }
    // Every crossing the run made, in order.
    const std::vector<TSpan>& Crossings() const { return Spans; }
    // What went wrong while writing, or empty.
    const std::string& Error() const { return WriteError; }

    // The file name for a phrase: "phrase-" and its words in lower case joined by '-'
    // ("don't worry" -> "phrase-dont-worry.png").
    static std::string FileName(const std::string& text);

private:
    struct TCrossing {
        std::string Text;
        int32_t Width;  // pixels: minus TextX as the phrase start left it
    };

    std::string OutputDir;
    std::vector<std::string> Pending;
    std::vector<TCapture> Written;
    std::optional<TCrossing> Crossing;
    std::vector<TSpan> Spans;
    std::string WriteError;
};
