#pragma once

#include "media/AvPtr.h"
#include "media/pipeline/Dither.h"
#include "media/pipeline/OutputPlan.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

// One stream of a conversion: decoder, filters (format, rate, size, volume) and encoder, writing
// its packets into the output file.

namespace talwyn::media {

class StreamPipeline {
  public:
    using FrameObserver = std::function<void(const AVFrame&)>;

    // A stretch of the audio timeline converted on its own, one of several that together make
    // the output. Input positions are the decoded stream's time stamps in samples, output
    // positions count the output's samples from its start.
    struct Segment {
        static constexpr int64_t kOpen = std::numeric_limits<int64_t>::max();
        int64_t inputFirst = 0;                      // the first decoded sample fed to the filters
        bool exactStart = false;                     // the first decoded frame must begin there
        int64_t outputBase = 0;                      // the output position of inputFirst
        int64_t outputFirst = 0, outputEnd = kOpen;  // the samples encoded
        AVStream* stream = nullptr;                  // the output stream the packets are for
        // Takes each encoded packet, its times in the stream's time base; false with a reason
        // ends the conversion.
        std::function<bool(AVPacket&, std::string&)> sink;
    };

    // startTime: the input's start in microseconds; the output begins at zero.
    static std::unique_ptr<StreamPipeline> createAudio(AVStream* input, AVFormatContext* output,
                                                       const AudioPlan& plan, int64_t startTime,
                                                       std::string& error,
                                                       std::vector<std::string>& notes);
    static std::unique_ptr<StreamPipeline> createVideo(AVStream* input, AVFormatContext* output,
                                                       const VideoPlan& plan, int64_t startTime,
                                                       std::string& error);
    // The same conversion for one segment; its packets go to the segment's sink. Packets and
    // frames are counted the same way.
    static std::unique_ptr<StreamPipeline> createAudioSegment(AVStream* input,
                                                              AVFormatContext* output,
                                                              const AudioPlan& plan,
                                                              int64_t startTime, Segment segment,
                                                              std::string& error);
    ~StreamPipeline();

    // A segment's pipeline has what it needs once its output reached the segment's end.
    bool segmentInputDone() const { return segmentDone_; }
    // The decoded time stamps did not run on without a gap, so the segment cannot join its
    // neighbours sample for sample.
    bool timelineBroken() const { return broken_; }
    // Samples per encoder frame (0: any).
    int encoderFrameSize() const;
    // Whether the codec is plain PCM, in any sample format.
    static bool isPcm(AVCodecID id) {
        return id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT;
    }
    const AVCodecContext& encoder() const { return *encoder_; }

    int inputIndex() const { return input_->index; }
    bool isVideo() const { return video_; }
    AVStream* outputStream() const { return outputStream_; }
    // Decodes the packet and writes what it yields; false with a reason when that fails.
    bool push(const AVPacket& packet, std::string& error);
    // Drains decoder, filters and encoder at the end of the input.
    bool finish(std::string& error);

    // How far the output reaches; no further than what its packets hold, however far a damaged
    // input's time stamps jump.
    int64_t writtenMicroseconds() const {
        return content_ > 0 ? std::min(written_, content_) : written_;
    }
    // Packets read for this stream, those that could not be decoded, and packets written.
    int64_t packetsRead() const { return packets_; }
    int64_t packetsDamaged() const { return damaged_; }
    // Samples cut to full scale on the way to 16 or 8 bits, and the loudest (1.0: full scale).
    int64_t samplesClipped() const { return quantizer_ ? quantizer_->clipped() : 0; }
    double peak() const { return quantizer_ ? quantizer_->peak() : 0; }
    int64_t packetsWritten() const { return packetsWritten_; }
    int64_t framesEncoded() const { return frames_; }
    // Sees every frame before it is encoded (the live preview).
    void setFrameObserver(FrameObserver observer) { observer_ = std::move(observer); }

  private:
    StreamPipeline() = default;
    // An audio pipeline with its decoder open.
    static std::unique_ptr<StreamPipeline> audioDecoding(AVStream* input, AVFormatContext* output,
                                                         const AudioPlan& plan, int64_t startTime,
                                                         std::string& error);
    bool openDecoder(std::string& error);
    // The output stream for the opened encoder.
    bool addOutputStream(std::string& error);
    bool decodeAvailable(std::string& error);
    bool initFilters(const AVFrame& first, std::string& error);
    bool filterAndEncode(AVFrame* frame, std::string& error);
    bool encode(AVFrame* frame, std::string& error);
    // Segments: the decoded frame's share of the segment, or false when the frame is outside
    // it; the output frame's share goes to the encoder in whole encoder frames.
    bool segmentInput(AVFrame*& frame, int64_t pts, std::string& error);
    bool segmentOutput(AVFrame& frame, std::string& error);
    bool encodeQueued(bool all, std::string& error);
    // A segment's decoder starts without what came before: what it cannot decode then is no
    // damage of the file.
    bool countsDamage() const { return !segment_ || fed_; }
    bool finishSegment(std::string& error);
    static CodecContextPtr openAudioEncoder(const AudioPlan& plan, const AVFormatContext* output,
                                            bool forSegment, std::string& error,
                                            std::vector<std::string>& notes);

    bool video_ = false;
    AVStream* input_ = nullptr;
    AVFormatContext* output_ = nullptr;
    AVStream* outputStream_ = nullptr;
    CodecContextPtr decoder_, encoder_;
    FilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    AudioPlan audioPlan_;
    VideoPlan videoPlan_;
    int64_t startOffset_ = 0;  // in the input stream's time base
    int64_t nextPts_ = 0;      // for frames without a time stamp, in the filter input time base
    int64_t lastPts_ = 0;
    bool anyPts_ = false;
    int64_t frameDuration_ = 1;         // of a video frame without its own, in the input time base
    int64_t lastDts_ = AV_NOPTS_VALUE;  // in the output stream's time base
    int64_t packets_ = 0, damaged_ = 0, packetsWritten_ = 0;
    int64_t written_ = 0;
    int64_t content_ = 0;                           // the packets' durations added up
    std::unique_ptr<DitheredQuantizer> quantizer_;  // when samples are rounded to 16 bits or fewer
    FramePtr quantized_;
    int64_t frames_ = 0;
    FramePtr frame_ = makeFrame();
    FramePtr filtered_ = makeFrame();
    PacketPtr packet_ = makePacket();
    FrameObserver observer_;
    std::optional<Segment> segment_;
    bool segmentDone_ = false, broken_ = false, fed_ = false;
    int64_t outputPosition_ = 0, encodePosition_ = 0;
    AudioFifoPtr queue_;  // output samples waiting for a whole encoder frame
    FramePtr part_ = makeFrame();
    FramePtr queued_ = makeFrame();
};

}  // namespace talwyn::media
