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

    FilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AVRational encoderTimeBase_{1, 1};
    std::unique_ptr<DitheredQuantizer> quantizer_;  // when samples are rounded to 16 bits or fewer
    FramePtr filtered_ = makeFrame();
    FramePtr quantized_;
};

}  // namespace talwyn::media
