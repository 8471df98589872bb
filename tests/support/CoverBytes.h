#pragma once

#include "media/AvPtr.h"

#include <string>

// The cover picture a file carries, as it is stored.

namespace talwyn::test {

// The bytes of the file's attached picture; empty when it has none or cannot be read.
inline std::string coverBytes(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        return {};
    }
    const media::InputContextPtr input(raw);
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream* stream = raw->streams[i];
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->attached_pic.size > 0) {
            const AVPacket& picture = stream->attached_pic;
            return std::string(reinterpret_cast<const char*>(picture.data), size_t(picture.size));
        }
    }
    return {};
}

}  // namespace talwyn::test
