#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/rational.h>
}

#include <optional>

namespace talwyn::conversion {

// MPEG-1 and MPEG-2 video store the picture's shape as a code of a short table, not as a ratio:
// MPEG-1 one of 14 pixel shapes, MPEG-2 square pixels or a display aspect of 4:3, 16:9 or 2.21:1.
// The encoder writes the code nearest the sample aspect asked of it. This is the display aspect a
// file of such a codec, width and height is then shown at when displayAspect is asked for; nothing
// for other codecs.
std::optional<double> MpegWrittenAspect(AVCodecID codec, int width, int height,
                                        AVRational displayAspect);

}  // namespace talwyn::conversion
