#include "media/pipeline/AudioChain.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace talwyn::media {
namespace {

bool isFloat(AVSampleFormat format) {
    const AVSampleFormat packed = av_get_packed_sample_fmt(format);
    return packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL;
}

int bitsOf(AVSampleFormat format, int stored) {
    return stored > 0 ? stored : av_get_bytes_per_sample(format) * 8;
}

}  // namespace

AudioChain audioChainFor(const AudioSource& source, const AudioPlan& plan,
                         const std::string& outLayout) {
    AudioChain chain;
    const bool resampled = source.sampleRate != plan.sampleRate;
    const int targetBits = bitsOf(plan.sampleFormat, plan.bitsPerSample);
    // Precision is lost where samples of more bits than the output keeps, or of a resampler or a
    // volume, are rounded to 16 bits or fewer; never where 16 bits stay 16 bits as they were.
    chain.dither = !isFloat(plan.sampleFormat) && targetBits <= 16 &&
                   (isFloat(source.format) || bitsOf(source.format, source.bits) > targetBits ||
                    resampled || plan.volume != 1.0);
    chain.sinkFormat = chain.dither ? AV_SAMPLE_FMT_FLT : plan.sampleFormat;
    if (resampled) {
        // Computed in floating point: the integer paths keep 15-bit coefficients. Double where
        // the output keeps more bits than a float's mantissa.
        const char* internal =
            !chain.dither && !isFloat(plan.sampleFormat) && targetBits > 24 ? "dblp" : "fltp";
        chain.filters = fmt::sprintf(
            "aresample=%d:filter_size=%d:cutoff=0.96:filter_type=kaiser:kaiser_beta=13:"
            "internal_sample_fmt=%s",
            plan.sampleRate, kResamplerTaps, internal);
    } else {
        chain.filters = fmt::sprintf("aresample=%d", plan.sampleRate);
    }
    if (plan.volume != 1.0) {
        // Exact to a float's precision: a gain of 0.01 dB is a gain.
        chain.filters += fmt::sprintf(",volume=%.9g", plan.volume);
    }
    chain.filters +=
        fmt::sprintf(",aformat=sample_fmts=%s:sample_rates=%d:channel_layouts=%s",
                     av_get_sample_fmt_name(chain.sinkFormat), plan.sampleRate, outLayout);
    return chain;
}

int64_t resamplerSpan(int inputRate, int outputRate) {
    if (inputRate == outputRate || inputRate <= 0 || outputRate <= 0) {
        return 0;
    }
    // The filter has its taps at the lower rate; seen from the output they are as many, or
    // more when the output's rate is the higher.
    return int64_t(
        std::ceil(double(kResamplerTaps) * std::max(1.0, double(outputRate) / inputRate)));
}

}  // namespace talwyn::media
