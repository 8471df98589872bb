/*
 * Measures loudness, loudness range and peaks of 32-bit float sound: the ebur128 library keeps
 * loudness and range, and a TruePeakMeter keeps the peaks, each built only when its modes are
 * asked. create checks channels, rate and modes and tells the library where each channel is heard.
 * add feeds frames to both in order. figuresOf joins the meters of several segments or files into
 * one set of figures, gating their blocks together and taking the highest peak.
 */
#include "media/loudness/LoudnessMeter.h"

#include "media/loudness/TruePeakMeter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace talwyn::media {
namespace {

// Where a channel is heard, as the library weighs it: the surrounds beside and behind the
// listener (60 to 120 degrees off the front) count 1.41, the low-frequency channels nothing, the
// rest 1. The back pair of a layout without a side pair is its surround pair (5.1 as some files
// label it); beside a side pair it lies further back and counts 1.
int channelPlace(AVChannel channel, bool hasSides) {
    switch (channel) {
        case AV_CHAN_FRONT_LEFT:
        case AV_CHAN_STEREO_LEFT:
            return EBUR128_LEFT;
        case AV_CHAN_FRONT_RIGHT:
        case AV_CHAN_STEREO_RIGHT:
            return EBUR128_RIGHT;
        case AV_CHAN_FRONT_CENTER:
            return EBUR128_CENTER;
        case AV_CHAN_LOW_FREQUENCY:
        case AV_CHAN_LOW_FREQUENCY_2:
            return EBUR128_UNUSED;
        case AV_CHAN_SIDE_LEFT:
            return EBUR128_LEFT_SURROUND;
        case AV_CHAN_SIDE_RIGHT:
            return EBUR128_RIGHT_SURROUND;
        case AV_CHAN_BACK_LEFT:
            return hasSides ? EBUR128_Mp135 : EBUR128_LEFT_SURROUND;
        case AV_CHAN_BACK_RIGHT:
            return hasSides ? EBUR128_Mm135 : EBUR128_RIGHT_SURROUND;
        case AV_CHAN_BACK_CENTER:
            return EBUR128_Mp180;
        case AV_CHAN_FRONT_LEFT_OF_CENTER:
        case AV_CHAN_FRONT_RIGHT_OF_CENTER:
            return EBUR128_CENTER;  // near the front, as the front pair counts
        case AV_CHAN_WIDE_LEFT:
            return EBUR128_Mp060;
        case AV_CHAN_WIDE_RIGHT:
            return EBUR128_Mm060;
        case AV_CHAN_SURROUND_DIRECT_LEFT:
            return EBUR128_Mp090;
        case AV_CHAN_SURROUND_DIRECT_RIGHT:
            return EBUR128_Mm090;
        default:
            // Overhead, below and unnamed channels count as the front does.
            return EBUR128_Up000;
    }
}

// Converts a linear peak to decibels as 20·log10, clamped at kPeakFloor: 0.5 gives about -6.02,
// while 0 or a negative value, which has no logarithm, gives the floor.
double decibels(double linear) {
    return linear > 0 ? std::max(LoudnessFigures::kPeakFloor, 20 * std::log10(linear))
                      : LoudnessFigures::kPeakFloor;
}

}  // namespace

// The library measures loudness and its range; the peaks are measured here, several times faster
// than the library's scalar interpolator.
struct LoudnessMeter::State {
    State() = default;
    ~State() {
        if (library) {
            ebur128_destroy(&library);
        }
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ebur128_state* library = nullptr;
    std::unique_ptr<TruePeakMeter> peaks;
};

LoudnessMeter::LoudnessMeter() = default;
LoudnessMeter::~LoudnessMeter() = default;

// Builds the default layout for the count (2 gives stereo) and frees it afterwards, as the other
// overload copies what it keeps.
std::unique_ptr<LoudnessMeter> LoudnessMeter::create(int channels, int rate, unsigned modes,
                                                     std::string& error) {
    AVChannelLayout layout{};
    if (channels <= 0) {
        error = "声道数无效: " + std::to_string(channels);
        return nullptr;
    }
    av_channel_layout_default(&layout, channels);
    auto meter = create(layout, rate, modes, error);
    av_channel_layout_uninit(&layout);
    return meter;
}

std::unique_ptr<LoudnessMeter> LoudnessMeter::create(const AVChannelLayout& given, int rate,
                                                     unsigned modes, std::string& error) {
    const int channels = given.nb_channels;
    if (channels <= 0 || rate <= 0) {
        error = "声道数或采样率无效 (" + std::to_string(channels) + " 个声道, " +
                std::to_string(rate) + " Hz)";
        return nullptr;
    }
    // Modes must name at least one measure and nothing outside All: 0, or any bit beyond All, is
    // refused.
    if ((modes & All) == 0 || (modes & ~unsigned(All)) != 0) {
        error = "没有要测量的内容";
        return nullptr;
    }
    // Only integrated loudness and range need the library; a peak-only meter has no library state,
    // and add, integratedOf and the channel loop below then skip it.
    int libraryModes = 0;
    libraryModes |= (modes & Integrated) ? EBUR128_MODE_I : 0;
    libraryModes |= (modes & Range) ? EBUR128_MODE_LRA : 0;
    std::unique_ptr<LoudnessMeter> meter(new LoudnessMeter);
    meter->state_ = std::make_unique<State>();
    if (libraryModes != 0) {
        // Without the library's histogram: it rounds each block to its bin, and the blocks kept
        // instead take well under a megabyte an hour of sound.
        meter->state_->library =
            ebur128_init(unsigned(channels), static_cast<unsigned long>(rate), libraryModes);
        if (!meter->state_->library) {
            error = "无法建立响度测量 (" + std::to_string(channels) + " 个声道, " +
                    std::to_string(rate) + " Hz)";
            return nullptr;
        }
    }
    // Either peak mode builds the one TruePeakMeter, which keeps both peaks; figuresOf reports
    // only the ones asked for.
    if (modes & (TruePeak | SamplePeak)) {
        meter->state_->peaks = std::make_unique<TruePeakMeter>(channels, rate);
    }
    meter->channels_ = channels;
    meter->rate_ = rate;
    meter->modes_ = modes;
    AVChannelLayout layout{};
    // A layout of unspecified order names no channels, so the default layout for its count
    // supplies the places.
    if (given.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&layout, channels);
    } else if (av_channel_layout_copy(&layout, &given) < 0) {
        error = "内存不足，无法建立响度测量";
        return nullptr;
    }
    // Whether sides are present decides if the back pair is weighed as surrounds or as lying
    // further back (see channelPlace).
    const bool hasSides = av_channel_layout_index_from_channel(&layout, AV_CHAN_SIDE_LEFT) >= 0 ||
                          av_channel_layout_index_from_channel(&layout, AV_CHAN_SIDE_RIGHT) >= 0;
    for (int i = 0; i < channels && meter->state_->library; ++i) {
        // A single channel is set as dual mono, counted twice as if played on both front speakers,
        // whatever its layout calls it.
        const int place =
            channels == 1 ? EBUR128_DUAL_MONO
                          : channelPlace(av_channel_layout_channel_from_index(&layout, unsigned(i)),
                                         hasSides);
        ebur128_set_channel(meter->state_->library, unsigned(i), place);
    }
    av_channel_layout_uninit(&layout);
    return meter;
}

bool LoudnessMeter::add(const float* samples, size_t frames, std::string& error) {
    if (frames == 0) {
        return true;
    }
    // samples holds frames × channels interleaved floats; a library failure is reported as lack of
    // memory, and the peaks are then not fed.
    if (state_->library &&
        ebur128_add_frames_float(state_->library, samples, frames) != EBUR128_SUCCESS) {
        error = "内存不足，无法测量响度";
        return false;
    }
    if (state_->peaks) {
        state_->peaks->add(samples, frames);
    }
    return true;
}

bool LoudnessMeter::add(const AVFrame& frame, std::string& error) {
    return add(frame, 0, frame.nb_samples, error);
}

bool LoudnessMeter::add(const AVFrame& frame, int first, int count, std::string& error) {
    // The frame must have the channels the meter was built for, since interleaving and the
    // library's channel places depend on that count.
    if (frame.ch_layout.nb_channels != channels_) {
        error = "声道数不符: 测量按 " + std::to_string(channels_) + " 个声道建立，这一帧有 " +
                std::to_string(frame.ch_layout.nb_channels) + " 个";
        return false;
    }
    // The part [first, first + count) must lie inside the frame: first 100 and count 50 of a
    // 1024-sample frame passes, while first 1000 and count 50 is refused.
    if (first < 0 || count < 0 || first + count > frame.nb_samples) {
        error = "帧中没有要测量的这些采样";
        return false;
    }
    const auto channels = size_t(channels_);
    // For interleaved floats all channels are in plane 0, so sample first starts at float first ×
    // channels (stereo, first 100: float 200).
    if (frame.format == AV_SAMPLE_FMT_FLT) {
        const auto* samples = reinterpret_cast<const float*>(frame.extended_data[0]);
        return add(samples + size_t(first) * channels, size_t(count), error);
    }
    if (frame.format != AV_SAMPLE_FMT_FLTP) {
        const char* name = av_get_sample_fmt_name(AVSampleFormat(frame.format));
        error = std::string("响度测量只接受 32 位浮点采样，这一帧是 ") + (name ? name : "未知格式");
        return false;
    }
    // Planar floats are interleaved into a buffer the meter keeps and reuses from frame to frame:
    // sample i of channel c goes to i × channels + c (stereo, sample 3 of the right channel: 7).
    interleaved_.resize(size_t(count) * channels);
    for (size_t c = 0; c < channels; ++c) {
        const auto* plane = reinterpret_cast<const float*>(frame.extended_data[c]) + first;
        for (size_t i = 0; i < size_t(count); ++i) {
            interleaved_[i * channels + c] = plane[i];
        }
    }
    return add(interleaved_.data(), size_t(count), error);
}

LoudnessFigures LoudnessMeter::figures() const {
    return figuresOf({this});
}

// Loudness of several meters taken as one programme: the library gates the blocks of all their
// states together rather than averaging each one's figure. Null meters, and those without
// integrated mode or library state, are left out. If none is left, or on a library error or a
// non-finite result, there is no figure.
std::optional<double> LoudnessMeter::integratedOf(const std::vector<const LoudnessMeter*>& meters) {
    std::vector<ebur128_state*> states;
    for (const LoudnessMeter* meter : meters) {
        if (meter && (meter->modes_ & Integrated) && meter->state_->library) {
            states.push_back(meter->state_->library);
        }
    }
    double lufs = 0;
    if (states.empty() ||
        ebur128_loudness_global_multiple(states.data(), states.size(), &lufs) != EBUR128_SUCCESS ||
        !std::isfinite(lufs)) {
        return std::nullopt;
    }
    return lufs;
}

// With no meters the default figures are returned. The modes asked are taken from the first meter,
// so the others are expected to share them.
LoudnessFigures LoudnessMeter::figuresOf(const std::vector<const LoudnessMeter*>& meters) {
    LoudnessFigures figures;
    if (meters.empty()) {
        return figures;
    }
    const unsigned modes = meters.front()->modes_;
    std::vector<ebur128_state*> states;
    double truePeak = 0, samplePeak = 0;
    for (const LoudnessMeter* meter : meters) {
        if (meter->state_->library) {
            states.push_back(meter->state_->library);
        }
        // Peaks stay linear while the highest is taken over every channel of every meter; they
        // turn to decibels only once, at the end.
        for (int c = 0; c < meter->channels_ && meter->state_->peaks; ++c) {
            truePeak = std::max(truePeak, meter->state_->peaks->peak(c));
            samplePeak = std::max(samplePeak, meter->state_->peaks->samplePeak(c));
        }
    }
    if (modes & Integrated) {
        figures.integrated = integratedOf(meters);
    }
    double range = 0;
    // Range, like loudness, is computed over all states' blocks together. It is left unset when
    // not asked, when no meter has a library state, on a library error or when it is not finite.
    if ((modes & Range) && !states.empty() &&
        ebur128_loudness_range_multiple(states.data(), states.size(), &range) == EBUR128_SUCCESS &&
        std::isfinite(range)) {
        figures.range = range;
    }
    // A peak that was not asked for is reported as the floor rather than as a measured value.
    figures.truePeak = (modes & TruePeak) ? decibels(truePeak) : LoudnessFigures::kPeakFloor;
    figures.samplePeak = (modes & SamplePeak) ? decibels(samplePeak) : LoudnessFigures::kPeakFloor;
    return figures;
}

}  // namespace talwyn::media
