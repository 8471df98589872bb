/*
 * Lays a parsed CUE sheet's tracks over the sample ranges of its audio files. AlbumLayout::of
 * builds a short-lived Layout, which holds references to the sheet and the extents. Its run checks
 * the whole sheet first and, on a sheet error, returns nothing else. Otherwise it walks the tracks
 * in sheet order: each INDEX 01 becomes a first sample, and the next track's INDEX 01 in the same
 * file becomes the exclusive end. Data tracks go to their own list, and each audio row gets tags
 * and a per-track error.
 */
#include "media/album/AlbumLayout.h"

#include <algorithm>
#include <cstdio>

namespace talwyn::media {
namespace {

// Minutes are not wrapped into hours, so a long position only widens the first field; the buffer
// is large enough for any three int64 values.
std::string cueTime(int64_t frames) {
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld",
                  static_cast<long long>(frames / (60 * kCueFramesPerSecond)),
                  static_cast<long long>(frames / kCueFramesPerSecond % 60),
                  static_cast<long long>(frames % kCueFramesPerSecond));
    return text;
}

std::string atLine(int line) {
    return "第 " + std::to_string(line) + " 行：";
}

std::string trackName(const CueTrack& track) {
    return "音轨 " + twoDigits(track.number);
}

// A place in the sheet's files: which file, then how far into it.
struct Place {
    int file = 0;
    int64_t frames = 0;
    bool operator<(const Place& o) const {
        return file != o.file ? file < o.file : frames < o.frames;
    }
};

Place placeOf(const CueIndex& index) {
    return {index.file, index.frames};
}

class Layout {
  public:
    Layout(const CueSheet& sheet, const std::vector<FileExtent>& extents)
        : sheet_(sheet), extents_(extents) {}

    AlbumLayout run() {
        AlbumLayout out;
        out.error = sheetError();
        if (!out.error.empty()) {
            return out;
        }
        for (const CueTrack& t : sheet_.tracks) {
            if (t.audio()) {
                trackTotal_ = std::max(trackTotal_, t.number);
            }
        }
        const auto& tracks = sheet_.tracks;
        // When no INDEX 01 falls in file 0, sheetError has passed it only because it holds a
        // pregap, so all of it becomes the hidden track (end -1).
        if (!starts(0)) {
            out.tracks.push_back(hiddenTrack(0, -1));  // a first file of pregap only
        }
        for (size_t k = 0; k < tracks.size(); ++k) {
            const CueTrack& track = tracks[k];
            // The dereference relies on sheetError having rejected any track without INDEX 01.
            const CueIndex& start = *track.index(1);
            const int f = start.file;
            const FileExtent& extent = extents_[f];
            const bool known = extent.samples >= 0;
            int64_t first = samples(start.frames, f);
            const bool firstInFile = k == 0 || tracks[k - 1].index(1)->file != f;
            const bool nextInFile = k + 1 < tracks.size() && tracks[k + 1].index(1)->file == f;
            // The end is taken before clamping, so trackError and endPastFile see where the sheet
            // really puts it. The next track may be a data track, which still ends this one.
            const int64_t end = nextInFile ? samples(tracks[k + 1].index(1)->frames, f) : -1;
            if (firstInFile) {
                // Only in file 0 does more than one second of lead-in become a hidden track. At
                // 44100 Hz, an INDEX 01 at two seconds gives first=88200 > 44100, so the hidden
                // track is 0..88200. At exactly one second, 44100 is not greater, so the track is
                // pulled back to 0. In later files, the lead-in always joins the first track.
                if (f == 0 && extent.sampleRate > 0 && first > extent.sampleRate) {
                    out.tracks.push_back(hiddenTrack(f, first));
                } else {
                    first = 0;
                }
            }
            const int64_t firstClamped = clamped(first, f);
            const int64_t endClamped = end < 0 ? -1 : clamped(end, f);
            if (!track.audio()) {
                out.dataTracks.push_back(DataTrack{track.number, f, firstClamped, endClamped});
                continue;
            }
            AlbumTrack row;
            row.number = track.number;
            row.file = f;
            row.firstSample = firstClamped;
            row.endSample = endClamped;
            row.tags = tags(&track);
            row.line = track.line;
            row.error = trackError(k, end, known ? extent.samples : -1);
            // The row stays convertible: its endSample is clamped to the file, and endPastFile
            // keeps the sheet's end so the conversion can report the track as incomplete.
            if (row.ok() && known && end > extent.samples) {
                row.endPastFile = end;  // the file is cut short: what it holds is converted
            }
            out.tracks.push_back(std::move(row));
        }
        return out;
    }

  private:
    std::string fileName(int f) const { return sheet_.files[f].name; }

    // This is a linear scan per call; sheetError calls it once per file.
    bool starts(int f) const {
        return std::any_of(sheet_.tracks.begin(), sheet_.tracks.end(),
                           [&](const CueTrack& t) { return t.index(1)->file == f; });
    }

    int64_t samples(int64_t frames, int f) const {
        return AlbumLayout::samplesOf(frames, extents_[f].sampleRate);
    }

    // An unknown length (-1) leaves the sample unclamped; this is how the last track of such a
    // file stays open-ended.
    int64_t clamped(int64_t sample, int f) const {
        const int64_t length = extents_[f].samples;
        return length >= 0 ? std::min(sample, length) : sample;
    }

    std::string sheetError() const {
        // This must come first, because every later step indexes extents_ by the sheet's file
        // numbers.
        if (extents_.size() != sheet_.files.size()) {
            return "CUE 中有 " + std::to_string(sheet_.files.size()) + " 个 FILE，却给出了 " +
                   std::to_string(extents_.size()) + " 个文件的长度";
        }
        const auto& tracks = sheet_.tracks;
        bool anyAudio = false;
        for (size_t k = 0; k < tracks.size(); ++k) {
            const CueIndex* start = tracks[k].index(1);
            if (!start) {
                return atLine(tracks[k].line) + trackName(tracks[k]) + " 没有 INDEX 01";
            }
            const CueIndex* previous = k > 0 ? tracks[k - 1].index(1) : nullptr;
            // Only neighbours in the same file are compared; a track that starts in a later file
            // can have any frame value.
            if (previous && previous->file == start->file && start->frames < previous->frames) {
                return atLine(start->line) + trackName(tracks[k]) + " 的起点 " +
                       cueTime(start->frames) + " 早于" + trackName(tracks[k - 1]) + " 的 " +
                       cueTime(previous->frames);
            }
            anyAudio = anyAudio || tracks[k].audio();
        }
        if (!anyAudio) {
            return "CUE 中没有音频音轨（只有数据音轨）";
        }
        for (size_t f = 0; f < sheet_.files.size(); ++f) {
            // A file with no INDEX 01 is accepted only at position 0, and only if some index of
            // any track lies in it; run then makes the whole file the hidden track.
            if (starts(int(f)) || (f == 0 && pregapOnly(0))) {
                continue;
            }
            return atLine(sheet_.files[f].line) + "FILE " + fileName(int(f)) +
                   " 中没有任何音轨的起点（INDEX 01）";
        }
        return {};
    }

    bool pregapOnly(int f) const {
        for (const CueTrack& t : sheet_.tracks) {
            for (const CueIndex& i : t.indexes) {
                if (i.file == f) {
                    return true;
                }
            }
        }
        return false;
    }

    // The audio before track 1, up to end (before clamping; -1: the whole file).
    AlbumTrack hiddenTrack(int f, int64_t end) const {
        AlbumTrack row;
        row.number = 0;
        row.file = f;
        row.firstSample = 0;
        // With end -1, the comparison below is false, so an open-ended hidden track never fails
        // for its length.
        row.endSample = end < 0 ? -1 : clamped(end, f);
        row.tags = tags(nullptr);
        if (extents_[f].sampleRate <= 0) {
            row.error = "FILE " + fileName(f) + " 的采样率未知";
        } else if (extents_[f].samples >= 0 && end > extents_[f].samples) {
            row.error = "隐藏音轨的结尾超出了文件 " + fileName(f) + " 的末尾（文件可能不完整）";
        }
        return row;
    }

    AlbumTags tags(const CueTrack* track) const {
        AlbumTags t;
        // The track's own value wins unless it is empty. For the hidden track (null track), every
        // field falls back to the disc's, and the title stays empty.
        const auto either = [](const std::string& own, const std::string& disc) {
            return own.empty() ? disc : own;
        };
        const auto remark = [&](const char* key, const std::string& disc) {
            return either(track ? track->remark(key) : std::string(), disc);
        };
        t.title = track ? track->title : std::string();
        t.performer = either(track ? track->performer : std::string(), sheet_.performer);
        t.album = sheet_.title;
        t.albumArtist = sheet_.performer;
        t.songwriter = either(track ? track->songwriter : std::string(), sheet_.songwriter);
        t.date = remark("DATE", sheet_.date);
        t.genre = remark("GENRE", sheet_.genre);
        t.comment = remark("COMMENT", sheet_.comment);
        t.isrc = track ? track->isrc : std::string();
        t.trackNumber = track ? track->number : 0;
        t.trackTotal = trackTotal_;
        t.discNumber = sheet_.discNumber;
        t.discTotal = sheet_.totalDiscs;
        return t;
    }

    // What is wrong with the track alone, empty when nothing is. end is where it ends before
    // clamping (-1: at the end of the file); length is its file's, -1 unknown.
    std::string trackError(size_t k, int64_t end, int64_t length) const {
        const CueTrack& track = sheet_.tracks[k];
        const CueIndex& start = *track.index(1);
        const int f = start.file;
        if (extents_[f].sampleRate <= 0) {
            return "FILE " + fileName(f) + " 的采样率未知";
        }
        // The copy is sorted by INDEX number so that indexes written out of line order are still
        // checked by number. Place orders by file, then frames, so an INDEX 02 in a later file
        // still counts as after INDEX 01.
        std::vector<CueIndex> byNumber = track.indexes;
        std::sort(byNumber.begin(), byNumber.end(),
                  [](const CueIndex& a, const CueIndex& b) { return a.number < b.number; });
        for (size_t i = 1; i < byNumber.size(); ++i) {
            if (placeOf(byNumber[i]) < placeOf(byNumber[i - 1])) {
                return atLine(byNumber[i].line) + trackName(track) + " 的 INDEX " +
                       twoDigits(byNumber[i].number) + " 早于 INDEX " +
                       twoDigits(byNumber[i - 1].number);
            }
        }
        const CueIndex* previousStart = k > 0 ? sheet_.tracks[k - 1].index(1) : nullptr;
        const CueIndex* nextStart =
            k + 1 < sheet_.tracks.size() ? sheet_.tracks[k + 1].index(1) : nullptr;
        for (const CueIndex& i : track.indexes) {
            // INDEX 00 may reach back into the previous file, but not past the previous track's
            // INDEX 01.
            if (i.number == 0 && previousStart && placeOf(i) < placeOf(*previousStart)) {
                return atLine(i.line) + trackName(track) + " 的 INDEX 00 早于上一音轨的起点";
            }
            // INDEX 02 and higher must stay in the track's own file and lie strictly before the
            // next track's start.
            if (i.number > 1 &&
                (i.file != f || (nextStart && !(placeOf(i) < placeOf(*nextStart))))) {
                return atLine(i.line) + trackName(track) + " 的 INDEX " + twoDigits(i.number) +
                       " 不在本音轨之内";
            }
            // Each index is checked against its own file's length, and only when both that length
            // and that file's rate are known.
            const int64_t length_i = extents_[i.file].samples;
            if (length_i >= 0 && extents_[i.file].sampleRate > 0 &&
                samples(i.frames, i.file) > length_i) {
                return atLine(i.line) + trackName(track) + " 的 INDEX " + twoDigits(i.number) +
                       "（" + cueTime(i.frames) + "）超出了文件 " + fileName(i.file) + " 的末尾";
            }
        }
        const int64_t first = samples(start.frames, f);
        // Zero length covers two cases. In the first, the next INDEX 01 equals this one. In the
        // second, the track is open-ended and starts at or past the file's known end.
        if (end == first || (end < 0 && length >= 0 && first >= length)) {
            return atLine(track.line) + trackName(track) + " 的长度为零";
        }
        return {};
    }

    const CueSheet& sheet_;
    const std::vector<FileExtent>& extents_;
    int trackTotal_ = 0;
};

}  // namespace

// With 75 frames a second, the fractional part rounds half up. At 32000 Hz, rest=1 gives
// (64000+75)/150 = 427, the nearest to 426.67. At 44100 Hz, rest=1 gives exactly 588. Non-positive
// frames or an unknown rate give 0.
int64_t AlbumLayout::samplesOf(int64_t frames, int sampleRate) {
    if (frames <= 0 || sampleRate <= 0) {
        return 0;
    }
    // Whole seconds apart, so that hours of frames at any rate stay far from overflowing.
    const int64_t seconds = frames / kCueFramesPerSecond;
    const int64_t rest = frames % kCueFramesPerSecond;
    return seconds * sampleRate +
           (rest * sampleRate * 2 + kCueFramesPerSecond) / (2 * kCueFramesPerSecond);
}

// The temporary Layout holds references, so it is built and run within this single expression.
AlbumLayout AlbumLayout::of(const CueSheet& sheet, const std::vector<FileExtent>& extents) {
    return Layout(sheet, extents).run();
}

}  // namespace talwyn::media
