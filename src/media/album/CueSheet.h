#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A CUE sheet as its text says it, read line by line: the disc's fields, the FILE entries and
// the TRACKs with their INDEX positions. Nothing here knows the audio files; AlbumLayout turns
// this into sample ranges.
//
// What is read: keywords in any case, after any spaces or tabs; values quoted or not (a quoted
// value runs to the last quote of its line, so quotes inside a title are kept); CR LF, LF and CR
// line ends; a byte-order mark before the first line. Unknown keywords are passed over.
//
// What is refused, with the line number in the message: a malformed INDEX, PREGAP or POSTGAP
// time (mm:ss:ff, seconds below 60, frames below 75; minutes may pass 99), an INDEX number
// outside 00..99 or given twice in a track, a TRACK number outside 01..99 or not above the one
// before, an unknown track type, a TRACK before any FILE, an INDEX, PREGAP or POSTGAP outside a
// TRACK, control characters (binary data), more than kMaxFiles FILEs, a text larger than
// kMaxTextBytes, and a sheet without any TRACK.

namespace talwyn::media {

inline constexpr int kCueFramesPerSecond = 75;

// A number as a sheet writes its tracks and indexes: two digits at least ("03").
std::string twoDigits(int64_t n);

struct CueFile {
    std::string name;  // as written, without its quotes
    std::string type;  // WAVE, MP3, AIFF, BINARY, MOTOROLA, FLAC …, upper case; may be empty
    int line = 0;
};

struct CueIndex {
    int number = 0;      // 0..99
    int64_t frames = 0;  // from the start of its file, 75 a second
    int file = 0;        // the FILE entry whose file holds it
    int line = 0;
};

struct CueTrack {
    int number = 0;    // 1..99
    std::string type;  // AUDIO, CDG, MODE1/2352 …
    std::string title, performer, songwriter, isrc;
    std::vector<std::string> flags;  // DCP, 4CH, PRE, SCMS
    // Silence the sheet adds before or after the track, not in any file; -1 when not given.
    int64_t pregapFrames = -1, postgapFrames = -1;
    std::vector<CueIndex> indexes;  // in the sheet's order
    // REM lines inside the track, key in upper case (REM DATE, REM REPLAYGAIN_TRACK_GAIN …).
    std::vector<std::pair<std::string, std::string>> remarks;
    int line = 0;

    bool audio() const { return type == "AUDIO"; }
    // The index of that number, or null.
    const CueIndex* index(int number) const;
    // The value of the track's REM of that key (upper case), empty when none.
    std::string remark(std::string_view key) const;
};

struct ParsedCueSheet;

struct CueSheet {
    static constexpr size_t kMaxTextBytes = size_t(3) << 20;  // 1 MiB of bytes, as UTF-8
    static constexpr int kMaxFiles = 99;

    std::string title, performer, songwriter, catalog, cdTextFile;
    // REM GENRE, REM DATE, REM COMMENT, REM DISCID
    std::string genre, date, comment, discId;
    // REM DISCNUMBER ("2" or "2/3") and REM TOTALDISCS; 0 when not given.
    int discNumber = 0, totalDiscs = 0;
    // The other REM lines before the first TRACK, key in upper case.
    std::vector<std::pair<std::string, std::string>> remarks;
    std::vector<CueFile> files;
    std::vector<CueTrack> tracks;

    // The sheet of UTF-8 text (SheetText::decode gives it), or why it is refused.
    static ParsedCueSheet parse(std::string_view text);
};

struct ParsedCueSheet {
    CueSheet sheet;
    std::string error;  // in Chinese, for the user, with the line it concerns

    bool ok() const { return error.empty(); }
};

}  // namespace talwyn::media
