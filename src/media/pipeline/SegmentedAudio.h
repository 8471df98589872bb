#pragma once

#include "media/AvPtr.h"
#include "media/SharedWork.h"
#include "media/TaskOptions.h"
#include "media/input/InputFile.h"
#include "media/pipeline/OutputPlan.h"
#include "media/pipeline/PacketTimeline.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct AVMD5;

// One audio-only conversion split along its timeline into segments that several workers convert
// at once. Each segment decodes from a little before its start, resamples with a margin on the
// resampler's phase grid and encodes on the encoder's frame grid (lossy encoders with a run-in
// whose packets are dropped), so that the segments join into the stream one worker would have
// made: the same samples for PCM and FLAC, the same length and no audible seam for the others.
// The packets are written in timeline order by whichever worker finishes the next segment due.

namespace talwyn::media {

class TaskControl;
class SegmentPipeline;

class SegmentedAudio : public SharedWork {
  public:
    struct Settings {
        int workers = 1;
        double segmentSeconds = 0;  // 0: chosen from the output's size and the workers
        std::string logPrefix;      // of the line that tells how many segments there are
    };
    enum class Outcome { Done, Stopped, Failed, Broken };

    // The split of one conversion, or nothing when it is not worth it or the input and encoder
    // cannot be joined exactly (why says which, for the log).
    static std::shared_ptr<SegmentedAudio> plan(const TInputOptions& input, AVFormatContext& in,
                                                int streamIndex, const AudioPlan& audio,
                                                const AVCodecContext& encoder, AVFormatContext& out,
                                                AVStream& stream, TaskControl& control,
                                                Settings settings, std::string& why);
    ~SegmentedAudio();

    bool hasOpenSegment() const override;
    // Another worker converts one waiting segment, if any.
    void helpOnce() override;
    // The task's own worker converts segments until all are written; tick is called now and
    // then on this thread.
    Outcome run(const std::function<void()>& tick, std::string& error);

    int64_t writtenMicroseconds() const;
    int64_t bytesWritten() const { return bytes_.load(); }
    int64_t packetsRead() const { return packetsRead_.load(); }
    int64_t packetsDamaged() const { return packetsDamaged_.load(); }
    int64_t samplesClipped() const { return samplesClipped_.load(); }
    double peak() const { return double(peakMillionths_.load()) / 1e6; }
    int64_t packetsWritten() const { return packetsWritten_.load(); }

  private:
    // The grid the segments are cut on, chosen before the input's exact length is known.
    struct Layout {
        int64_t length = 0;                 // of a segment, output samples
        int64_t inUnit = 1, outUnit = 1;    // the resampler's phase grid
        int64_t runIn = 0, tail = 0;        // the encoder's, output samples
        int64_t marginOut = 0, margin = 0;  // the resampler's, output and input samples
        int64_t preroll = 0;                // the decoder's, input samples
    };
    struct Bounds {
        int64_t inputFirst, outputBase, outputFirst, outputEnd;
        int64_t keepFrom, keepTo;  // packet times kept, output samples
        int64_t seekTo;            // input position the decoder starts before
    };
    struct Converted {
        std::vector<PacketPtr> packets;
        std::vector<uint8_t> samples;  // what the FLAC checksum covers
    };
    struct Segment {
        Bounds bounds{};
        enum class State { Waiting, Running, Converted, Written } state = State::Waiting;
        Converted done;
    };
    using TimelinePacket = PacketTimeline::Packet;
    // The timeline is read on by a worker of its own while the first segment converts.
    static constexpr int kScan = -2;
    enum class Scan { Done, Waiting, Running };

    SegmentedAudio() = default;
    // FLAC: the encoder's stream description and the checksum the whole stream's samples go into.
    bool startChecksum(const AVCodecContext& encoder, std::string& why);
    bool layOutByHeader(const AVStream& source, std::string& why);
    // Other inputs: the segments are placed by a timeline of the input's packets, read first.
    bool layOutByTimeline(AVFormatContext& in, std::string& why);
    // Reads the timeline on, until it holds so many packets or the input ends.
    bool scanTimeline(AVFormatContext& in, size_t until, std::string& why);
    // The rest of the timeline, then the segments after the first; a worker's part.
    void finishScan();
    bool chooseLayout(int64_t inputSamples, std::string& why);
    // Decoded samples from the input's start to the time stamp.
    int64_t samplesTo(int64_t pts) const;
    // With mutex_ or on the timeline's reader: the input's length the timeline covers, in decoded
    // samples from the first heard.
    int64_t scannedSamples() const;
    void tellLayout() const;
    Bounds boundsOf(int64_t k, int64_t count) const;
    // With mutex_: the segments for an input of so many samples, from the first not yet made.
    bool layOut(int64_t inputSamples, std::string& why);
    // With mutex_: the next waiting segment that may start now, kScan, or -1.
    int openSegment() const;
    // With mutex_: every segment is made and written.
    bool allWritten() const { return scan_ == Scan::Done && nextWrite_ == segments_.size(); }
    // With mutex_: takes the next waiting segment; -1 when none may start now.
    int take();
    // Tells the task's own worker and the listener that the split's state has changed.
    void announce();
    // From the workers converting parts: the task's worker reports progress now and then.
    void noticeProgress();
    void convert(int index, const std::function<void()>* tick = nullptr);
    Outcome convertSegment(int index, const std::function<void()>* tick, Converted& result,
                           std::string& error);
    // The input for one segment, its stream described as the task's context found it.
    InputContextPtr openSegmentInput(std::string& error) const;
    // Keeps what the segment writes of the encoded packet.
    bool keep(AVPacket& packet, const Bounds& b, Converted& result, std::string& error);
    // FLAC: keeps the samples its checksum covers.
    void keepChecksummed(SegmentPipeline& pipeline, const Bounds& b, Converted& result) const;
    // Reads the segment's packets through the pipeline; firstPos: where the timeline places the
    // first (-1: the input seeks to the sample).
    Outcome pump(AVFormatContext& in, SegmentPipeline& pipeline, int64_t firstPos,
                 const std::function<void()>* tick, std::string& error);
    // Sets the input to read from before the position; firstPos: the first packet to take.
    bool seekTo(AVFormatContext& in, int64_t position, int64_t& firstPos);
    // order: the packet's place among those read that start at its position.
    bool placePacket(AVPacket& packet, int order) const;
    // Writes the converted parts that are due, in order, as the one writer.
    void writeDue();
    bool writeSegment(Converted& due, std::string& error);
    bool writePacket(AVPacket& packet, std::string& error);

    TInputOptions input_;
    // How the task's context reads the input, and the file it reads; each segment opens that
    // file the same way, once.
    InputOrigin origin_;
    int streamIndex_ = -1;
    AudioPlan audio_;
    AVFormatContext* out_ = nullptr;
    AVStream* stream_ = nullptr;
    TaskControl* control_ = nullptr;
    Settings settings_;
    int64_t startTime_ = 0;          // of the input, microseconds
    int64_t startPts_ = 0;           // the same, in the input stream's time base
    int inputRate_ = 0;              // decoded samples per second
    AVRational timeBase_{};          // of the input stream
    CodecParametersPtr parameters_;  // of the input stream, as the task's context found them
    int64_t firstPosition_ = 0;      // input position of the first decoded sample
    int frameSize_ = 0, delay_ = 0;
    bool flac_ = false;
    std::vector<uint8_t> encoderInfo_;  // FLAC: the encoder's stream description
    // Read before any segment but the first starts; empty when the input seeks to the sample.
    PacketTimeline timeline_;
    std::vector<uint8_t> lastSkip_;  // what is cut from the last packet
    bool byTimeline_ = false;        // segments find their packets in the timeline
    InputContextPtr scanInput_;      // the timeline's own reading of the input
    Layout layout_;

    std::atomic<int64_t> lastNotice_{0};  // steady clock, nanoseconds

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Segment> segments_;
    Scan scan_ = Scan::Done;
    int64_t toldCount_ = 0;  // segments by the length the input tells
    size_t nextWrite_ = 0;
    int running_ = 0;
    bool writing_ = false;  // a worker is writing parts
    Outcome outcome_ = Outcome::Done;
    std::string error_;
    std::atomic<bool> abort_{false};
    std::atomic<int64_t> samplesDone_{0}, bytes_{0};
    std::atomic<int64_t> packetsRead_{0}, packetsDamaged_{0}, packetsWritten_{0};
    std::atomic<int64_t> samplesClipped_{0}, peakMillionths_{0};
    // The written stream, the writer's own: FLAC frame sizes, sample count and checksum.
    uint32_t smallestFrame_ = UINT32_MAX, largestFrame_ = 0;
    int64_t samplesWritten_ = 0;
    std::unique_ptr<AVMD5, void (*)(void*)> md5_{nullptr, av_free};
};

}  // namespace talwyn::media
