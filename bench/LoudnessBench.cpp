// Measures one file's loudness as probe --loudness does, with or without the true peak, so that
// the cost of its oversampling can be timed apart: bench/loudness.sh runs it.
// Usage: talwyn-loudness-bench FILE [all|no-true-peak]

#include "media/loudness/LoudnessAnalysis.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    using talwyn::media::LoudnessMeter;
    if (argc < 2) {
        std::fputs("usage: talwyn-loudness-bench FILE [all|no-true-peak]\n", stderr);
        return 2;
    }
    const bool truePeak = argc < 3 || std::strcmp(argv[2], "no-true-peak") != 0;
    const unsigned modes = truePeak
                               ? unsigned(LoudnessMeter::All)
                               : unsigned(LoudnessMeter::All) & ~unsigned(LoudnessMeter::TruePeak);
    const auto outcome = talwyn::media::LoudnessAnalysis::measure(argv[1], {}, nullptr, modes);
    if (!outcome.figures) {
        std::fprintf(stderr, "%s\n", outcome.error.c_str());
        return 1;
    }
    const auto& figures = *outcome.figures;
    std::printf("I %.2f LUFS, LRA %.2f LU, TP %.2f dBTP, SP %.2f dBFS\n",
                figures.integrated ? *figures.integrated : -999.0, figures.range, figures.truePeak,
                figures.samplePeak);
    return 0;
}
