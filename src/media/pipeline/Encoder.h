#pragma once

#include "media/AvPtr.h"
#include "media/pipeline/OutputPlan.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Turns frames into packets for one output stream and hands them to a sink: the muxer of the
// output file, or the buffer of one segment of a split conversion.

namespace talwyn::media {

// Takes each encoded packet, its times in the output stream's time base; false with a reason
// ends the conversion.
using PacketSink = std::function<bool(AVPacket&, std::string&)>;

// Writes each packet into the output file, interleaved with the file's other streams.
PacketSink muxerSink(AVFormatContext& output);

class Encoder {
  public:
    // forSegment: the encoder makes one segment of a split conversion.
    static std::unique_ptr<Encoder> openAudio(const AudioPlan& plan, const AVFormatContext& output,
                                              bool forSegment, std::string& error,
                                              std::vector<std::string>& notes);
    // sampleAspect: of the pictures it is given, which keep the shape the plan asks for.
    static std::unique_ptr<Encoder> openVideo(const VideoPlan& plan, AVRational sampleAspect,
                                              const AVFormatContext& output, std::string& error);

    // A stream of its own in the output file.
    bool addStream(AVFormatContext& output, std::string& error);
    // The stream of the output file the packets are for, when another encoder made it.
    void useStream(AVStream* stream) { stream_ = stream; }
    AVStream* stream() const { return stream_; }

    // Encodes the frame (null: the end) and gives each packet it yields to the sink.
    bool encode(AVFrame* frame, const PacketSink& sink, std::string& error);

    // Whether the codec is plain PCM, in any sample format.
    static bool isPcm(AVCodecID id) {
        return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT;
    }
    const AVCodecContext& context() const { return *context_; }
    // Samples per frame it takes (0: any).
    int frameSize() const;
    int64_t packetsWritten() const { return packets_; }
    int64_t framesEncoded() const { return frames_; }
    // How far the output reaches; no further than what its packets hold, however far a damaged
    // input's time stamps jump.
    int64_t writtenMicroseconds() const {
        return content_ > 0 ? std::min(written_, content_) : written_;
    }

  private:
    explicit Encoder(CodecContextPtr context) : context_(std::move(context)) {}
    CodecContextPtr context_;
    AVStream* stream_ = nullptr;
    PacketPtr packet_ = makePacket();
    int64_t lastDts_ = AV_NOPTS_VALUE;  // in the output stream's time base
    int64_t packets_ = 0, frames_ = 0;
    int64_t written_ = 0;
    int64_t content_ = 0;  // the packets' durations added up
};

}  // namespace talwyn::media
