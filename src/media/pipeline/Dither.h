#pragma once

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

#include <cstdint>

// Float samples rounded to 16 or 8 bits with TPDF dither: the rounding error becomes a steady
// noise at the output's floor instead of distortion that follows the signal, so a quiet tone
// stays a tone. The noise of a sample is a function of its place in the stream and its channel,
// not of the worker or the frame that carries it, so that parts of one file converted apart join
// into the same bytes as one conversion.

namespace talwyn::media {

class DitheredQuantizer {
  public:
    // target: AV_SAMPLE_FMT_S16, S16P, U8 or U8P.
    explicit DitheredQuantizer(AVSampleFormat target) : target_(target) {}

    static bool handles(AVSampleFormat target);

    // in: interleaved float samples whose first has the stream position in->pts. out gets the
    // same samples in the target format; false when it cannot be allocated.
    bool convert(const AVFrame& in, AVFrame& out);

    // Samples beyond full scale, cut to it, and the largest magnitude seen (1.0 = full scale).
    int64_t clipped() const { return clipped_; }
    double peak() const { return peak_; }

    // The noise added to a sample, in units of the output's last bit: triangular on (-1, 1).
    static float noise(int64_t position, int channel);

  private:
    AVSampleFormat target_;
    int64_t clipped_ = 0;
    double peak_ = 0;
};

}  // namespace talwyn::media
