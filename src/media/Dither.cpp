/*
 * Turns float audio frames into 16- or 8-bit integer samples with triangular dither. convert
 * prepares the output frame and picks the scale and offset for the target. quantize scales,
 * dithers, rounds and clamps each sample, adding clips and the largest input magnitude to the
 * quantizer's running totals. The noise depends only on a sample's position and channel, so a
 * given sample gets the same noise however the audio is cut into frames.
 */
#include "media/Dither.h"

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

template <typename Sample>
void quantize(const float* in, int samples, int channels, int64_t first, float scale, float offset,
              Sample* const* planes, bool planar, int64_t& clipped, double& peak) {
    // For S16 (scale 32768) the range is [-32768, 32767]; an input of 1.0 rounds to about 32768,
    // is counted as clipped and is clamped. For U8 the offset of 128 moves [-128, 127] to [0,
    // 255].
    const float low = -scale, high = scale - 1;
    for (int i = 0; i < samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            const float x = in[size_t(i) * channels + c];
            peak = std::max(peak, double(std::fabs(x)));
            float v = std::nearbyint(x * scale + DitheredQuantizer::noise(first + i, c));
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
}

}  // namespace

bool DitheredQuantizer::handles(AVSampleFormat target) {
    const AVSampleFormat packed = av_get_packed_sample_fmt(target);
    return packed == AV_SAMPLE_FMT_S16 || packed == AV_SAMPLE_FMT_U8;
}

float DitheredQuantizer::noise(int64_t position, int channel) {
    // Channel occupies the low 6 bits, so keys stay distinct per position for up to 64 channels.
    const uint64_t bits = mix(uint64_t(position) * 64 + uint64_t(channel & 63));
    constexpr float kUnit = 1.0f / float(1 << 24);
    // The difference of two independent uniform 24-bit values in [0, 1) is triangular in (-1, 1):
    // plus or minus one step of the output.
    return float(bits >> 40) * kUnit - float((bits >> 16) & 0xFFFFFF) * kUnit;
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
    // The input is read as interleaved float, sample i of channel c at i * channels + c. Its pts
    // seeds the noise positions.
    const auto* samples = reinterpret_cast<const float*>(in.data[0]);
    const int channels = in.ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(target_);
    if (av_get_packed_sample_fmt(target_) == AV_SAMPLE_FMT_S16) {
        quantize(samples, in.nb_samples, channels, in.pts, 32768.0f, 0.0f,
                 reinterpret_cast<int16_t* const*>(out.extended_data), planar, clipped_, peak_);
    } else {
        quantize(samples, in.nb_samples, channels, in.pts, 128.0f, 128.0f,
                 reinterpret_cast<uint8_t* const*>(out.extended_data), planar, clipped_, peak_);
    }
    return true;
}

}  // namespace talwyn::media
