/*
 * Holds the loudness presets in list order and maps a LoudnessChoice to its table entry and to the
 * text stored for it, and stored text back to a position. A position outside the table reads as
 * the first entry, which changes nothing.
 */
#include "joblist/LoudnessChoice.h"

#include <array>

namespace talwyn::joblist {
namespace {

const std::array<LoudnessPreset, 6> kPresets{{
    {"不调整响度", "off", std::nullopt, false},
    {"-23 LUFS 广播 (EBU R128)", "-23", -23.0, false},
    {"-24 LKFS 广播 (ATSC A/85)", "-24", -24.0, false},
    {"-16 LUFS 播客", "-16", -16.0, false},
    {"-14 LUFS 流媒体", "-14", -14.0, false},
    {"ReplayGain 标签 (不改变声音)", "replaygain", std::nullopt, true},
}};

}  // namespace

std::span<const LoudnessPreset> LoudnessPresets() {
    return kPresets;
}

const LoudnessPreset& LoudnessChoice::entry() const {
    return preset >= 0 && preset < int(kPresets.size()) ? kPresets[size_t(preset)] : kPresets[0];
}

bool LoudnessChoice::measured() const {
    const LoudnessPreset& chosen = entry();
    // ReplayGain measures too, though it leaves the samples as they are, so the first entry is the
    // only one that skips measuring.
    return chosen.lufs.has_value() || chosen.replayGain;
}

QString StoredLoudness(const LoudnessChoice& choice) {
    return QString::fromLatin1(choice.entry().stored);
}

std::optional<int> LoudnessPresetOf(const QString& stored) {
    for (size_t i = 0; i < kPresets.size(); ++i) {
        // Blanks around the text and case are ignored, so " Off " gives 0 and "ReplayGain" gives
        // 5.
        if (stored.trimmed().compare(QLatin1String(kPresets[i].stored), Qt::CaseInsensitive) == 0) {
            return int(i);
        }
    }
    return std::nullopt;
}

}  // namespace talwyn::joblist
