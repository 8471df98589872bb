#pragma once

#include "media/AvPtr.h"
#include "media/TaskOptions.h"
#include "media/pipeline/OutputPlan.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One stream of a conversion: its decoder, filters and encoder, writing its packets into the
// output file. The stream whole, or for sound a part of it cut to the sample.

namespace talwyn::media {

class Decoder;
class Encoder;
class FilterChain;
class SegmentPipeline;

class StreamPipeline {
  public:
    using FrameObserver = std::function<void(const AVFrame&)>;

    // startTime: the input's start in microseconds; the output begins at zero.
    static std::unique_ptr<StreamPipeline> createAudio(AVStream* input, AVFormatContext* output,
                                                       const AudioPlan& plan, int64_t startTime,
                                                       std::string& error,
                                                       std::vector<std::string>& notes);
    // The samples [range.First, range.End) of the input's sound, as one conversion of the whole
    // gives them, timed from zero.
    static std::unique_ptr<StreamPipeline> createAudioPart(AVStream* input, AVFormatContext* output,
                                                           const AudioPlan& plan, int64_t startTime,
                                                           const TInputRange& range,
                                                           std::string& error,
                                                           std::vector<std::string>& notes);
    static std::unique_ptr<StreamPipeline> createVideo(AVStream* input, AVFormatContext* output,
                                                       const VideoPlan& plan, int64_t startTime,
                                                       std::string& error);
    ~StreamPipeline();

    const AVCodecContext& encoder() const;
    int inputIndex() const { return input_->index; }
    bool isVideo() const { return video_; }
    AVStream* outputStream() const;
    // Decodes the packet and writes what it yields; false with a reason when that fails.
    bool push(const AVPacket& packet, std::string& error);
    // Drains decoder, filters and encoder at the end of the input.
    bool finish(std::string& error);

    // Of a part: the input position (in samples at the input's rate) it is read from before;
    // 0: the start.
    int64_t partStart() const { return partStart_; }
    // A part has had all of its input: what follows is not needed.
    bool inputDone() const;
    // A part whose samples were not where the input's time stamps placed them after a seek.
    bool partMisplaced() const;
    // Of a part: the output reached the part's end.
    bool partWhole() const;

    // How far the output reaches; no further than what its packets hold, however far a damaged
    // input's time stamps jump.
    int64_t writtenMicroseconds() const;
    // Packets read for this stream, those that could not be decoded, and packets written.
    int64_t packetsRead() const;
    int64_t packetsDamaged() const;
    // Samples cut to full scale on the way to 16 or 8 bits, and the loudest (1.0: full scale).
    int64_t samplesClipped() const;
    double peak() const;
    int64_t packetsWritten() const;
    int64_t framesEncoded() const;
    // Audio: the samples decoded, at the input's own rate (0 for video); of a part, up to where
    // its decoding ended, from the input's start.
    int64_t samplesDecoded() const;
    // Sees every frame before it is encoded (the live preview).
    void setFrameObserver(FrameObserver observer) { observer_ = std::move(observer); }

  private:
    StreamPipeline() = default;
    // Gives the decoded frame its time on the output's timeline and passes it on.
    bool take(AVFrame& frame, std::string& error);
    bool encode(AVFrame& frame, std::string& error);

    bool video_ = false;
    AVStream* input_ = nullptr;
    std::unique_ptr<Decoder> decoder_;
    std::unique_ptr<FilterChain> filters_;  // made for the first decoded frame
    std::unique_ptr<Encoder> encoder_;
    std::unique_ptr<SegmentPipeline> part_;  // a part instead of the three above
    int64_t partStart_ = 0;
    std::function<bool(AVPacket&, std::string&)> sink_;
    AudioPlan audioPlan_;
    VideoPlan videoPlan_;
    int64_t startOffset_ = 0;  // in the input stream's time base
    int64_t nextPts_ = 0;      // for frames without a time stamp, in the filter input time base
    int64_t lastPts_ = 0;
    bool anyPts_ = false;
    int64_t samplesDecoded_ = 0;
    int64_t frameDuration_ = 1;  // of a video frame without its own, in the input time base
    FrameObserver observer_;
};

}  // namespace talwyn::media
