#include "conversion/MpegAspect.h"

#include <climits>
#include <cmath>

namespace talwyn::conversion {
namespace {

// MPEG-1's pixel shapes (height over width of a pixel), by code; code 0 is forbidden.
constexpr double kMpeg1PixelShapes[] = {0.0,    1.0,    0.6735, 0.7031, 0.7615,
                                        0.8055, 0.8437, 0.8935, 0.9157, 0.9815,
                                        1.0255, 1.0695, 1.0950, 1.1575, 1.2015};
// MPEG-2's display aspects for codes 2 to 4 (code 1: square pixels).
constexpr AVRational kMpeg2Aspects[] = {{4, 3}, {16, 9}, {221, 100}};

}  // namespace

std::optional<double> MpegWrittenAspect(AVCodecID codec, int width, int height,
                                        AVRational displayAspect) {
    const bool mpeg1 = codec == AV_CODEC_ID_MPEG1VIDEO;
    if ((!mpeg1 && codec != AV_CODEC_ID_MPEG2VIDEO) || width <= 0 || height <= 0 ||
        displayAspect.num <= 0 || displayAspect.den <= 0) {
        return std::nullopt;
    }
    // The sample aspect the pipeline gives the encoder, in the precision it gives it.
    AVRational sample{0, 1};
    av_reduce(&sample.num, &sample.den, int64_t(displayAspect.num) * height,
              int64_t(displayAspect.den) * width, 255);
    const double asked = av_q2d(sample);
    // The nearest code's pixel shape; a later code wins a tie, as the encoder has it.
    const int codes = mpeg1 ? 14 : 4;
    double best = 0.0;
    double bestError = INFINITY;
    for (int code = 1; code <= codes; ++code) {
        const double pixel = mpeg1 || code == 1 ? 1.0 / kMpeg1PixelShapes[code]
                                                : av_q2d(kMpeg2Aspects[code - 2]) * height / width;
        const double error = std::fabs(asked - pixel);
        if (error - 1e-9 <= bestError) {
            bestError = error;
            best = pixel;
        }
    }
    return best * width / height;
}

}  // namespace talwyn::conversion
