#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The option records of one conversion task: what is read (TInputOptions) and what is written
// (TOutputOptions). Numbers of 0 or below mean "not set" unless a field says otherwise.

namespace talwyn::media {

class LoudnessGroup;

enum class TOptionTargetType { ttIgnore = 0, ttVCD = 1, ttSVCD = 2, ttDVD = 3 };
enum class TOptionNormType { ntAuto = 0, ntPAL = 1, ntNTSC = 2 };

// A part of the input: the samples [First, End) of its sound, counted from the first decoded
// sample at the sound's own rate (SampleRate), so that the part is exact whatever the output's
// rate. SampleRate 0: the whole file.
struct TInputRange {
    static constexpr int64_t kToEnd = std::numeric_limits<int64_t>::max();
    int64_t First = 0;
    int64_t End = kToEnd;
    int32_t SampleRate = 0;

    bool whole() const { return SampleRate <= 0; }
    bool toEnd() const { return End == kToEnd; }
    bool operator==(const TInputRange&) const = default;
};

using TTagList = std::vector<std::pair<std::string, std::string>>;

struct TInputOptions {
    std::string FileName;  // UTF-8 path
    std::string FileFormat;
    TInputRange Range;
    // What the outputs are told the input is (an album's track: its title, number, album …),
    // instead of the file's own tags; names in lower case, as the file's own come. None: the
    // file's own tags.
    std::optional<TTagList> Tags;
    // A picture file (JPEG or PNG) written as the outputs' cover when the input has no cover of
    // its own, as an album's track takes the picture lying beside its sheet. It is read as any
    // input is; one that cannot be used leaves the output without a cover and is noted, the
    // task goes on. Empty: none.
    std::string CoverFile;
    // The files whose loudness is set together with this one's (an album), and which of them
    // this is: the gain and the ReplayGain album tags are the group's. None: alone.
    std::shared_ptr<LoudnessGroup> Loudness;
    size_t LoudnessMember = 0;
    int32_t ProgramID = -1;
    std::string ExtOptions;
    int32_t Tag = 0;
    void* Data = nullptr;
    // What the file was when it was added (-1: not recorded). A file changed since then is
    // converted as it is now, and said to be incomplete when it became shorter.
    int64_t RecordedSize = -1;
    int64_t RecordedModified = -1;  // nanoseconds since the epoch
    int64_t RecordedDuration = -1;  // microseconds
};

// Bringing the sound to a loudness by one constant gain, measured in a pass of the task's own
// before it converts (ITU-R BS.1770 / EBU R128 integrated loudness).
struct TLoudnessTarget {
    bool on = false;
    double lufs = -23;    // the integrated loudness wanted
    double ceiling = -1;  // dBTP: the gain is held so that the true peak stays at or under it
    // ReplayGain 2.0 tags that tell players the gain to the reference (-18 LUFS) and the peak
    // of the output as it is written (with the gain above, when one is set too).
    bool replayGain = false;

    bool measured() const { return on || replayGain; }
};

struct TOutputOptions {
    std::string FileName;    // UTF-8 path
    bool Overwrite = false;  // an existing file of the name may be replaced (never an input)
    // The folder the user named for the output, when the file goes to a subfolder of it: below
    // it no link is followed. Empty: the file's folder is opened as named.
    std::string FolderRoot;
    std::string FileExt;
    std::string FileFormat;
    int32_t PacketSize = -1;
    int32_t MuxRate = -1;
    float MuxDelay = -1.0f;
    float MuxPreload = -1.0f;
    std::string AudioCodec;
    std::string AudioPreset;
    bool DisableAudio = false;
    int32_t AudioVolume = -1;
    // A gain in dB, with the volume, applied to the sound in floating point before it is
    // dithered to the output's depth: what bringing a file to a loudness sets. 0: none.
    double AudioGainDb = 0;
    TLoudnessTarget Loudness;
    int32_t AudioChannels = -1;
    int32_t AudioSampleRate = -1;
    // The source's sample rate and depth (16, 24 or 32 bits, floating point where the codec
    // takes it) instead of the codec's 16 bits.
    bool KeepSourceQuality = false;
    int32_t AudioBitrate = -1;
    int32_t AudioBitRateTolerance = -1;
    std::string AudioLanguage;
    int32_t AudioSyncMethod = 0;
    std::string AudioTag;
    std::string VideoCodec;
    std::string VideoPreset;
    bool DisableVideo = false;
    std::string FrameRate;
    std::string FrameSize;
    std::string FrameAspectRatio;
    int32_t CropTop = -1;
    int32_t CropBottom = -1;
    int32_t CropLeft = -1;
    int32_t CropRight = -1;
    int32_t GroupPictureSize = -1;
    int32_t VideoBitrate = -1;
    int32_t VideoMaxRate = -1;
    int32_t VideoMinRate = -1;
    int32_t VideoBitRateTolerance = -1;
    int32_t VideoBufSize = -1;
    int32_t VideoSyncMethod = -1;
    std::string VideoTag;
    std::string VideoFilters;
    std::string VideoLanguage;
    std::string SubtitleCodec;
    std::string SubtitlePreset;
    bool DisableSubtitle = false;
    std::string SubtitleLanguage;
    bool InputSync = false;
    bool CopyTimestamp = false;
    TOptionTargetType TargetType = TOptionTargetType::ttIgnore;
    TOptionNormType NormType = TOptionNormType::ntAuto;
    TOptionNormType NormDefault = TOptionNormType::ntPAL;
    bool CustomHook = false;
    bool Join = false;
    std::string ExtOptions;
    int32_t Tag = 0;
    void* Data = nullptr;
};

}  // namespace talwyn::media
