#include "media/pipeline/Dither.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cmath>

namespace talwyn::media {
namespace {

// SplitMix64's finaliser: every bit of the key stirs every bit of the result.
uint64_t mix(uint64_t key) {
    key += 0x9E3779B97F4A7C15ull;
    key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9ull;
    key = (key ^ (key >> 27)) * 0x94D049BB133111EBull;
    return key ^ (key >> 31);
}

// Rounds to the nearest whole number, ties to even (the default rounding), in one instruction
// where there is one: the library's nearbyint is a call per sample.
int roundedWhole(float v) {
#if defined(__SSE__)
    return _mm_cvtss_si32(_mm_set_ss(v));
#else
    return int(std::lrintf(v));
#endif
}

// The random bits of a pair of channels at a position: the low half for the even channel, the
// high half for the odd one.
uint64_t pairNoise(int64_t position, int channel) {
    return mix(uint64_t(position) * 32 + uint64_t((channel >> 1) & 31));
}

// Two uniform numbers of 16 bits each, their difference: triangular on (-1, 1).
float triangular(uint64_t bits) {
    constexpr float kUnit = 1.0f / 65536.0f;
    return float(int(bits & 0xFFFF) - int((bits >> 16) & 0xFFFF)) * kUnit;
}

template <typename Sample>
void quantize(const float* in, int samples, int channels, int64_t first, int scale, int offset,
              Sample* const* planes, bool planar, int64_t& clipped, double& peak) {
    const int low = -scale, high = scale - 1;
    float loudest = float(peak);
    for (int i = 0; i < samples; ++i) {
        const float* frame = in + size_t(i) * channels;
        uint64_t bits = 0;
        for (int c = 0; c < channels; ++c) {
            const float x = frame[c];
            loudest = std::max(loudest, std::fabs(x));
            bits = (c & 1) ? bits >> 32 : pairNoise(first + i, c);
            // Far beyond full scale the float may not fit an int: cut it first.
            const float scaled = std::clamp(x * float(scale), -2.0f * scale, 2.0f * scale);
            int v = roundedWhole(scaled + triangular(bits));
            if (v < low || v > high) {
                ++clipped;
                v = std::clamp(v, low, high);
            }
            const auto q = Sample(v + offset);
            if (planar) {
                planes[c][i] = q;
            } else {
                planes[0][size_t(i) * channels + c] = q;
            }
        }
    }
    peak = loudest;
}

}  // namespace

bool DitheredQuantizer::handles(AVSampleFormat target) {
    const AVSampleFormat packed = av_get_packed_sample_fmt(target);
    return packed == AV_SAMPLE_FMT_S16 || packed == AV_SAMPLE_FMT_U8;
}

float DitheredQuantizer::noise(int64_t position, int channel) {
    // One hash gives two channels their two uniform numbers each.
    return triangular(pairNoise(position, channel) >> ((channel & 1) * 32));
}

bool DitheredQuantizer::convert(const AVFrame& in, AVFrame& out) {
    out.format = target_;
    out.nb_samples = in.nb_samples;
    out.sample_rate = in.sample_rate;
    out.pts = in.pts;
    if (av_channel_layout_copy(&out.ch_layout, &in.ch_layout) < 0 ||
        av_frame_get_buffer(&out, 0) < 0) {
        return false;
    }
    const auto* samples = reinterpret_cast<const float*>(in.data[0]);
    const int channels = in.ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(target_);
    if (av_get_packed_sample_fmt(target_) == AV_SAMPLE_FMT_S16) {
        quantize(samples, in.nb_samples, channels, in.pts, 32768, 0,
                 reinterpret_cast<int16_t* const*>(out.extended_data), planar, clipped_, peak_);
    } else {
        quantize(samples, in.nb_samples, channels, in.pts, 128, 128,
                 reinterpret_cast<uint8_t* const*>(out.extended_data), planar, clipped_, peak_);
    }
    return true;
}

}  // namespace talwyn::media
