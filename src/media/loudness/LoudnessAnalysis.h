#pragma once

#include "media/SharedWork.h"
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
    // Told after each decoded frame how many samples of the file have been read (on the thread
    // that asked for the measuring).
    std::function<void(int64_t samples)> progress;
    // Called between packets on every thread that reads for the measuring; waits while the
    // work is paused.
    std::function<void()> pause;
    // Offers the segments of a long file to other workers (offered), and takes the offer back
    // once all are measured; none: the asking thread measures them all.
    std::function<void(const std::shared_ptr<SharedWork>&, bool offered)> share;
    // The length of a long file's segments; a file of five of them or more is measured in them.
    // 0: two minutes (files of ten minutes or more).
    double segmentSeconds = 0;
};

struct LoudnessOutcome {
    std::optional<LoudnessFigures> figures;
    // The meters that measured it (one a segment of a long file), for figures of several parts
    // taken as one (an album).
    std::vector<std::shared_ptr<const LoudnessMeter>> meters;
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

    // The segment [first, end) of the sound at rate: from the start of the file when first is
    // 0, else from a little before first, reached by a seek, its samples placed by their time
    // stamps. A long file is measured in fixed segments (whichever worker measures which), so
    // that its figures never depend on how many helped.
    static LoudnessOutcome measureSegment(const std::string& path, int64_t first, int64_t end,
                                          int rate, const LoudnessReading& how);
};

}  // namespace talwyn::media
