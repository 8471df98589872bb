#pragma once

#include "media/TaskOptions.h"
#include "media/loudness/LoudnessMeter.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Measures the loudness of a file's sound, or of parts of it, by decoding its main sound stream
// from the start: a part's samples are counted from the first decoded sample, as the parts a
// task converts are, so the measured part is exactly the converted one.

namespace talwyn::media {

// How a file is read for its loudness.
struct LoudnessReading {
    // Set: the reading ends between packets (and the opening of the file) with an error.
    const std::atomic<bool>* cancel = nullptr;
    unsigned modes = LoudnessMeter::All;
    // The channels the sound is measured in, mixed from the file's as a conversion mixes them
    // (a 5.1 file made stereo is measured as the stereo it becomes); null: the file's own.
    const AVChannelLayout* layout = nullptr;
    // Told after each decoded frame how many samples of the file have been read.
    std::function<void(int64_t samples)> progress;
};

struct LoudnessOutcome {
    std::optional<LoudnessFigures> figures;
    // The meter that measured it, for figures of several parts taken as one (an album).
    std::shared_ptr<const LoudnessMeter> meter;
    std::string error;  // why there are none, in the user's words ("无法测量响度: …")
};

class LoudnessAnalysis {
  public:
    // The whole file (range.whole()) or the part [First, End) of it. cancel, when given and set,
    // ends the measuring between packets (and the opening of the file) with an error.
    static LoudnessOutcome measure(const std::string& path, const TInputRange& range,
                                   const std::atomic<bool>* cancel = nullptr,
                                   unsigned modes = LoudnessMeter::All);
    // Several parts of one file, in one reading of it: an album's tracks in its image. One
    // outcome a part, in their order.
    static std::vector<LoudnessOutcome> measureParts(const std::string& path,
                                                     const std::vector<TInputRange>& parts,
                                                     const std::atomic<bool>* cancel = nullptr,
                                                     unsigned modes = LoudnessMeter::All);
    // The same, read as `how` says. A file measured before in the same way, and not changed
    // since (same size and time), is not read again: its figures are remembered.
    static LoudnessOutcome measure(const std::string& path, const TInputRange& range,
                                   const LoudnessReading& how);
    static std::vector<LoudnessOutcome> measureParts(const std::string& path,
                                                     const std::vector<TInputRange>& parts,
                                                     const LoudnessReading& how);
};

}  // namespace talwyn::media
