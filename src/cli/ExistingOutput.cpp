#include "cli/ExistingOutput.h"

#include "media/AvPtr.h"
#include "media/input/InputFile.h"
#include "media/output/OutputName.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>

namespace talwyn::cli {

int64_t completenessTolerance(int64_t inputDuration) {
    return std::max<int64_t>(500'000, inputDuration / 50);
}

int64_t measuredDuration(const std::string& path) {
    std::string error;
    media::InputContextPtr input = media::openInputFile(path, {}, nullptr, error);
    if (!input) {
        return -1;
    }
    int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    }
    if (index < 0) {
        return -1;
    }
    const AVStream* stream = input->streams[index];
    media::PacketPtr packet = media::makePacket();
    int64_t first = AV_NOPTS_VALUE, end = AV_NOPTS_VALUE;
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && packet->pts != AV_NOPTS_VALUE) {
            first = first == AV_NOPTS_VALUE ? packet->pts : std::min(first, packet->pts);
            end = std::max(end == AV_NOPTS_VALUE ? packet->pts : end,
                           packet->pts + std::max<int64_t>(0, packet->duration));
        }
        av_packet_unref(packet.get());
    }
    if (first == AV_NOPTS_VALUE) {
        return -1;
    }
    return av_rescale_q(end - first, stream->time_base, AV_TIME_BASE_Q);
}

namespace {

// The first of the name and its variants that is a plain file whose measured length passes; the
// variants of a name are taken in turn, so none beyond the first gap is looked at. The input itself
// is never its own output, whatever name leads to it (an output folder that holds the input, a
// hard link): a run that took it so would show a file it never converted as done.
std::string firstOutputLasting(const std::string& wanted, const std::string& input,
                               const std::function<bool(int64_t)>& lastsRight) {
    struct stat source {};
    const bool sourceKnown = ::stat(input.c_str(), &source) == 0;
    const size_t nameMax = media::longestNameFor(wanted);
    for (int n = 0;; ++n) {
        // The names a run takes: shortened to what the folder takes, as the claim shortens them.
        const std::string candidate = media::fittedVariant(wanted, n, nameMax);
        if (candidate.empty()) {
            return {};
        }
        struct stat status {};
        if (::lstat(candidate.c_str(), &status) != 0) {
            return {};
        }
        if (!S_ISREG(status.st_mode) ||
            (sourceKnown && status.st_dev == source.st_dev && status.st_ino == source.st_ino)) {
            continue;
        }
        if (const int64_t length = measuredDuration(candidate); length >= 0 && lastsRight(length)) {
            return candidate;
        }
    }
}

bool aboutAsLong(int64_t length, int64_t inputDuration) {
    return inputDuration <= 0 ||
           std::llabs(length - inputDuration) <= completenessTolerance(inputDuration);
}

}  // namespace

std::string completeOutputOf(const std::string& wanted, const std::string& input,
                             int64_t inputDuration) {
    return firstOutputLasting(wanted, input, [inputDuration](int64_t length) {
        return aboutAsLong(length, inputDuration);
    });
}

std::string asCompleteAsInputOf(const std::string& wanted, const std::string& input) {
    // The input is read to its end only when there is an output to hold it against.
    std::optional<int64_t> readable;
    return firstOutputLasting(media::outcomeName(wanted, input, true), input, [&](int64_t length) {
        if (!readable) {
            readable = measuredDuration(input);
        }
        return *readable > 0 && aboutAsLong(length, *readable);
    });
}

}  // namespace talwyn::cli
