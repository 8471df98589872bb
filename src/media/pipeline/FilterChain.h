#pragma once

#include "media/AvPtr.h"
#include "media/pipeline/Dither.h"
#include "media/pipeline/OutputPlan.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// The filters between a decoder and an encoder: format, rate, size, orientation and volume, and
// for audio rounded to 16 bits or fewer, the dither. Built for the first decoded frame.

namespace talwyn::media {

class Encoder;

class FilterChain {
  public:
    using FrameTaker = std::function<bool(AVFrame&)>;

    // inputTimeBase: of the decoded video frames' time stamps (audio ones count samples).
    static std::unique_ptr<FilterChain> forVideo(const AVFrame& first, AVRational inputTimeBase,
                                                 const VideoPlan& plan, const Encoder& encoder,
                                                 std::string& error);
    // decoderBits: the decoder's bits per sample, 0 when it does not say.
    static std::unique_ptr<FilterChain> forAudio(const AVFrame& first, int decoderBits,
                                                 const AudioPlan& plan, const Encoder& encoder,
                                                 std::string& error);

    // Adds the frame (null: the end, after the last frame's duration at endPts) and gives each
    // frame that comes out, its time in the encoder's time base, to take; false with the reason
    // when filtering or take fails.
    bool filter(AVFrame* frame, int64_t endPts, const FrameTaker& take, std::string& error);

    // Samples cut to full scale on the way to 16 or 8 bits, and the loudest (1.0: full scale).
    int64_t samplesClipped() const { return quantizer_ ? quantizer_->clipped() : 0; }
    double peak() const { return quantizer_ ? quantizer_->peak() : 0; }

  private:
    FilterChain() = default;
    bool build(const std::string& sourceArgs, const std::string& chain, const Encoder& encoder,
               std::string& error);
    // A sound shorter than the resampler's filter gives nothing at its end: it is followed by
    // silence, and what comes out is cut where the sound ends on the output's rate.
    bool padShortSound(int64_t& endPts, std::string& error);

    FilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVRational encoderTimeBase_{1, 1};
    std::unique_ptr<DitheredQuantizer> quantizer_;  // when samples are rounded to 16 bits or fewer
    FramePtr filtered_ = makeFrame();
    FramePtr quantized_;
    int inputRate_ = 0, outputRate_ = 0;  // of a sound that is resampled
    int64_t samplesIn_ = 0;
    FramePtr padding_;        // silence of the source's format, for a sound that is resampled
    int64_t outputEnd_ = -1;  // in the sink's time base, where a padded sound ends
};

}  // namespace talwyn::media
