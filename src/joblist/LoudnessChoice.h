#pragma once

#include <QString>

#include <optional>
#include <span>

// How a job sets its loudness: not at all, to a target loudness by one constant gain, or by
// ReplayGain tags that leave the samples as they are; and whether the rows of one folder (one
// album image) are measured as one programme and share one gain, keeping their levels to each
// other. Part of each row's record, as its format is.

namespace talwyn::joblist {

struct LoudnessPreset {
    const char* text;            // as the list shows it
    const char* stored;          // as option.ini keeps it
    std::optional<double> lufs;  // the target; none: the level is not changed
    bool replayGain;             // tags telling players the gain instead
};

// The list's entries, in its order; the first changes nothing.
std::span<const LoudnessPreset> LoudnessPresets();

struct LoudnessChoice {
    int preset = 0;  // a position in LoudnessPresets()
    bool album = false;

    // The preset chosen; the first one for a position outside the list.
    const LoudnessPreset& entry() const;
    // Whether the job measures its file at all.
    bool measured() const;
    bool operator==(const LoudnessChoice&) const = default;
};

// The stored text of a preset ("off", "-23", "replaygain"), and back; nothing for a text of no
// entry.
QString StoredLoudness(const LoudnessChoice& choice);
std::optional<int> LoudnessPresetOf(const QString& stored);

}  // namespace talwyn::joblist
