/*
 * Ties what a job chose to the catalogue: a profile plus six preset positions, read and written
 * through member-pointer tables indexed by PresetKind. MendedChoice pulls any out-of-range
 * position onto its list's preselected entry. The default, row and text constructors all rely on
 * that, and ChosenTexts mends before reading entries.
 */
#include "conversion/JobChoice.h"

#include "catalogue/Catalogue.h"

namespace talwyn::conversion {

using joblist::PresetKind;

namespace {

// Indexed by PresetKind.
constexpr int joblist::PresetIndexes::*kPositions[] = {
    &joblist::PresetIndexes::frameSize,  &joblist::PresetIndexes::videoBitrate,
    &joblist::PresetIndexes::frameRate,  &joblist::PresetIndexes::audioBitrate,
    &joblist::PresetIndexes::sampleRate, &joblist::PresetIndexes::aspect};
// Same order as kPositions, so one PresetKind value reaches both the choice's position and the
// profile's matching cell.
constexpr catalogue::PresetCell catalogue::PresetRow::*kCells[] = {
    &catalogue::PresetRow::frameSize,  &catalogue::PresetRow::videoBitrate,
    &catalogue::PresetRow::frameRate,  &catalogue::PresetRow::audioBitrate,
    &catalogue::PresetRow::sampleRate, &catalogue::PresetRow::aspect};

// The kind's value must be below six, the length of both tables.
const catalogue::PresetCell* cellOf(const catalogue::ProfileRecord& profile, PresetKind kind) {
    return &(profile.presets.*kCells[size_t(kind)]);
}

constexpr PresetKind kKinds[] = {PresetKind::FrameSize,  PresetKind::VideoBitrate,
                                 PresetKind::FrameRate,  PresetKind::AudioBitrate,
                                 PresetKind::SampleRate, PresetKind::Aspect};

}  // namespace

int JobChoice::profileCode() const {
    return catalogue::profileCode(catalogue.category, catalogue.profile);
}

int PresetPosition(const JobChoice& choice, PresetKind kind) {
    return choice.presets.*kPositions[size_t(kind)];
}

void SetPresetPosition(JobChoice& choice, PresetKind kind, int position) {
    choice.presets.*kPositions[size_t(kind)] = position;
}

// An unknown profile gives an empty span, so every position is out of range for it.
std::span<const char* const> PresetEntries(const JobChoice& choice, PresetKind kind) {
    const catalogue::ProfileRecord* profile = catalogue::findProfile(choice.profileCode());
    return profile ? cellOf(*profile, kind)->list->entries : std::span<const char* const>();
}

// Compares the text's UTF-8 bytes with each entry exactly. The first equal entry wins, and no
// match gives -1.
int EntryPosition(const JobChoice& choice, PresetKind kind, const QString& text) {
    const auto entries = PresetEntries(choice, kind);
    const QByteArray wanted = text.toUtf8();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const char* entry) { return wanted == entry; });
    return found == entries.end() ? -1 : int(found - entries.begin());
}

// A position below zero or past the list's end is replaced. For example, -1, or 7 in a five-entry
// list, becomes the cell's selected position, or 0 when that is negative. Positions already in
// range are kept, and a choice with an unknown profile comes back untouched.
JobChoice MendedChoice(JobChoice choice) {
    const catalogue::ProfileRecord* profile = catalogue::findProfile(choice.profileCode());
    if (!profile) {
        return choice;
    }
    for (const PresetKind kind : kKinds) {
        const int position = PresetPosition(choice, kind);
        if (position < 0 || position >= int(PresetEntries(choice, kind).size())) {
            SetPresetPosition(choice, kind,
                              std::max(0, catalogue::selectedPosition(*cellOf(*profile, kind))));
        }
    }
    return choice;
}

std::optional<JobChoice> DefaultChoice(joblist::CatalogueIndexes indexes) {
    // Every position starts at -1, so MendedChoice puts each one on its list's preselected entry.
    const JobChoice unset{indexes, {-1, -1, -1, -1, -1, -1}};
    if (!catalogue::findProfile(unset.profileCode())) {
        return std::nullopt;
    }
    return MendedChoice(unset);
}

// The code is read as group times 100 plus place: 305 looks for the first category in group 3 and
// takes its profile 5.
std::optional<JobChoice> DefaultChoiceForCode(int profileCode) {
    for (int category = 0; category < catalogue::kCategoryCount; ++category) {
        if (catalogue::groupOf(category) == profileCode / 100) {
            return DefaultChoice({category, profileCode % 100});
        }
    }
    return std::nullopt;
}

std::optional<JobChoice> ChoiceOfRow(const joblist::JobRow& row) {
    // A position the stored text could not hold (no selection, or past 99) names no entry.
    if (!joblist::DecodePresetPositions(joblist::EncodePresetPositions(row.presets))) {
        return std::nullopt;
    }
    // Positions that decode are kept as stored, without being checked against the lengths of the
    // lists.
    const JobChoice choice{row.catalogue, row.presets};
    if (!catalogue::findProfile(choice.profileCode())) {
        return std::nullopt;
    }
    return choice;
}

std::optional<JobChoice> ChoiceWithTexts(int profileCode, const PresetTexts& texts) {
    // Starts from the defaults, but all six texts must name an entry; a single miss rejects the
    // whole choice.
    std::optional<JobChoice> choice = DefaultChoiceForCode(profileCode);
    if (!choice) {
        return std::nullopt;
    }
    for (const PresetKind kind : kKinds) {
        const int position = EntryPosition(*choice, kind, texts[size_t(kind)]);
        if (position < 0) {
            return std::nullopt;
        }
        SetPresetPosition(*choice, kind, position);
    }
    return choice;
}

PresetTexts ChosenTexts(const JobChoice& choice) {
    PresetTexts texts;
    // A kind whose list is empty still ends up out of range after mending, so its text stays
    // empty.
    const JobChoice mended = MendedChoice(choice);
    for (const PresetKind kind : kKinds) {
        const auto entries = PresetEntries(mended, kind);
        const int position = PresetPosition(mended, kind);
        if (position >= 0 && position < int(entries.size())) {
            texts[size_t(kind)] = QString::fromUtf8(entries[size_t(position)]);
        }
    }
    return texts;
}

}  // namespace talwyn::conversion
