#pragma once

#include "media/AvPtr.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Turns one input stream's packets into frames, counting what it could not decode.

namespace talwyn::media {

class Decoder {
  public:
    using FrameTaker = std::function<bool(AVFrame&)>;

    // Null with the reason when the stream cannot be decoded.
    static std::unique_ptr<Decoder> open(const AVStream& stream, bool video, std::string& error);

    // Decodes the packet (null: the end of the input) and gives each frame it yields to take,
    // in order; false when take does. A broken packet or frame is skipped, as players do, and
    // counted.
    bool decode(const AVPacket* packet, const FrameTaker& take);
    // Whether what cannot be decoded counts as damage; a decoder started in the middle of a
    // stream cannot decode what refers to what came before, which is no damage of the file.
    void countDamage(bool counts) { countsDamage_ = counts; }

    const AVCodecContext& context() const { return *context_; }
    int64_t packetsRead() const { return packets_; }
    int64_t packetsDamaged() const { return damaged_; }

  private:
    Decoder() = default;
    CodecContextPtr context_;
    FramePtr frame_ = makeFrame();
    bool countsDamage_ = true;
    int64_t packets_ = 0, damaged_ = 0;
};

}  // namespace talwyn::media
