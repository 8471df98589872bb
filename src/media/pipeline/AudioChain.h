#pragma once

#include "media/pipeline/OutputPlan.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <string>

// How a task's decoded sound becomes what its encoder takes: the resampler, the volume and the
// sample format, and whether the last step is the dithered quantizer (see Dither.h).

namespace talwyn::media {

// The resampler: a Kaiser-windowed sinc of 160 taps at the lower rate (alias and images under
// -125 dB, flat to 20 kHz at 44.1 kHz), computed sample by sample, so that an output sample is
// the same number whichever worker makes it and wherever its part of the file starts.
inline constexpr int kResamplerTaps = 160;

// What the decoder gives.
struct AudioSource {
    int sampleRate = 0;
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    int bits =
        0;  // of the stored samples (24 for a 24-bit source decoded into 32); 0: the format's
};

struct AudioChain {
    std::string filters;  // between the source and the sink, for avfilter_graph_parse_ptr
    AVSampleFormat sinkFormat = AV_SAMPLE_FMT_NONE;  // what the filters give
    bool dither = false;  // the filters give float, which the quantizer turns into the plan's
};

// outLayout: the encoder's channel layout, as av_channel_layout_describe writes it.
AudioChain audioChainFor(const AudioSource& source, const AudioPlan& plan,
                         const std::string& outLayout);

// How many output samples the resampler looks at around each of them, at most.
int64_t resamplerSpan(int inputRate, int outputRate);

}  // namespace talwyn::media
