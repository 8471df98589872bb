#pragma once

#include "media/ConverterEvents.h"
#include "media/TaskOptions.h"
#include "media/input/Probe.h"
#include "media/output/OutputSession.h"
#include "media/output/OutputTarget.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Converts one input into one output file. The output is written to a hidden file in the output
// folder and takes its final name only when it is complete; a stopped or failed conversion leaves
// nothing behind.

namespace talwyn::media {

class TaskControl;
class SharedWork;
struct OutputPlan;
struct LoudnessFigures;

class Transcoder {
  public:
    struct Callbacks {
        std::function<void(const TProgressInfo&)> progress;
        // Asked before each picture; when true the picture goes to preview.
        std::function<bool()> wantsPreview;
        std::function<void(const PreviewPicture&)> preview;
        // How many workers an audio-only conversion may be split across; when it is, the split
        // is offered to the other workers while it runs.
        std::function<int()> splitWorkers;
        std::function<void(const std::shared_ptr<SharedWork>&, bool offered)> offer;
        double segmentSeconds = 0;  // 0: chosen from the output
        // Called on the task's thread as it reaches each stage (every packet for Packet).
        std::function<void(TaskStage)> stage;
    };

    Transcoder(int taskIndex, TInputOptions input, TOutputOptions output, TFileStreamInfo info,
               TaskControl& control, Callbacks callbacks, OutputNames& names,
               OutputNames::IsInput isInput);

    TranscodeResult run();

  private:
    class Attempt;
    // One go at it; retry when a split conversion found that its parts cannot join, or a part
    // of the input was not where a seek placed it. The second go is plain: one worker, the
    // input read from its start.
    TranscodeResult attempt(bool plain, bool& retry);
    // The pass before the conversion that measures the sound's loudness and sets the gain that
    // brings it to the target; what it found goes into the result.
    void measureLoudness(TranscodeResult& found);
    // The ReplayGain tags of an output of this loudness and true peak, where its container
    // holds them; where it does not, the note says so, with the values.
    // The ReplayGain tags of an output whose track (and album) figures were measured before a
    // gain; where its container cannot hold them, the note says so, with the values.
    void replayGainTags(const std::optional<LoudnessFigures>& track, const LoudnessFigures* album,
                        double gain, const OutputPlan& plan, std::string& note);

    int taskIndex_;
    TInputOptions input_;
    TOutputOptions output_;
    TFileStreamInfo info_;
    TaskControl& control_;
    Callbacks callbacks_;
    OutputNames& names_;
    OutputNames::IsInput isInput_;
    int passCount_ = 1;   // 2 with the loudness pass
    TTagList addedTags_;  // written with the input's (ReplayGain)
};

}  // namespace talwyn::media
