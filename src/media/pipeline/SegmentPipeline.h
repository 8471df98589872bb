#pragma once

#include "media/AvPtr.h"
#include "media/pipeline/OutputPlan.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

// One segment of a split audio conversion: the same decoder, filters and encoder as a whole
// conversion, fed from a little before the segment and cut to it, its packets going to the
// segment's own sink.

namespace talwyn::media {

class Decoder;
class Encoder;
class FilterChain;

class SegmentPipeline {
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
        // The segment is an output of its own (a part of the input converted alone): its
        // encoder starts at outputFirst as at the start of a file, its packets are timed from
        // zero and go to a stream of its own (stream and sink are made), and an input that
        // ends before outputEnd ends the segment there.
        bool alone = false;
    };

    // The segment that converts the part [first, end) of the input (in samples at inputRate)
    // alone, at outputRate: its samples are those one conversion of the whole input gives
    // there, so that parts converted one by one join into the whole. seekTo: an input position
    // the decoder may start before.
    static Segment partOf(int64_t first, int64_t end, int inputRate, int outputRate,
                          int64_t& seekTo);

    // startTime: the input's start in microseconds. Packets and frames are counted as a whole
    // conversion counts them.
    static std::unique_ptr<SegmentPipeline> create(AVStream* input, AVFormatContext& output,
                                                   const AudioPlan& plan, int64_t startTime,
                                                   Segment segment, std::string& error,
                                                   std::vector<std::string>* notes = nullptr);
    ~SegmentPipeline();

    // Decodes the packet and encodes what falls in the segment; false with a reason.
    bool push(const AVPacket& packet, std::string& error);
    // Ends the segment: the last drains as a whole conversion does, the others must have
    // reached their end.
    bool finish(std::string& error);
    // The pipeline has what it needs once its output reached the segment's end.
    bool inputDone() const { return done_; }
    // The decoded samples' end, counted from the input's start.
    int64_t decodedEnd() const { return nextPts_; }
    // The output reached the segment's end.
    bool reachedEnd() const { return done_ || segment_.outputEnd == Segment::kOpen; }
    const AVCodecContext& encoder() const;
    AVStream* outputStream() const { return segment_.stream; }
    // The decoded time stamps did not run on without a gap, so the segment cannot join its
    // neighbours sample for sample.
    bool timelineBroken() const { return broken_; }

    int64_t packetsRead() const;
    int64_t packetsDamaged() const;
    int64_t packetsWritten() const;
    int64_t writtenMicroseconds() const;
    int64_t samplesClipped() const;
    double peak() const;
    // Sees every frame before it is encoded (the FLAC checksum).
    void setFrameObserver(FrameObserver observer) { observer_ = std::move(observer); }

  private:
    SegmentPipeline() = default;
    bool take(AVFrame& frame, std::string& error);
    // The decoded frame's share of the segment, or false when the frame is outside it.
    bool placeInput(AVFrame*& frame, int64_t pts, std::string& error);
    // The filtered frame's share goes to the encoder in whole encoder frames.
    bool placeOutput(AVFrame& frame, std::string& error);
    bool encodeQueued(bool all, std::string& error);
    bool encode(AVFrame& frame, std::string& error);

    AVStream* input_ = nullptr;
    AudioPlan plan_;
    Segment segment_;
    std::unique_ptr<Decoder> decoder_;
    std::unique_ptr<FilterChain> filters_;  // made for the first decoded frame
    std::unique_ptr<Encoder> encoder_;
    int64_t startOffset_ = 0;  // in the input stream's time base
    int64_t encodeBase_ = 0;   // subtracted from the output positions encoded
    int64_t nextPts_ = 0;      // the decoded samples' next time stamp
    bool done_ = false, broken_ = false, fed_ = false;
    int64_t outputPosition_ = 0, encodePosition_ = 0;
    AudioFifoPtr queue_;  // output samples waiting for a whole encoder frame
    FramePtr part_ = makeFrame();
    FramePtr queued_ = makeFrame();
    FrameObserver observer_;
};

}  // namespace talwyn::media
