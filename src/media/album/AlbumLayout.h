#pragma once

#include "media/album/CueSheet.h"

#include <cstdint>
#include <string>
#include <vector>

// Where each track of a CUE sheet lies in its audio files, in samples, and the tags it gets.
// The rules are those of a "gaps appended" rip, the rippers' default:
//  - A track runs from its INDEX 01 to the INDEX 01 of the next track (audio or data) when that
//    is in the same file, else to the end of its file. A pregap (INDEX 00) so belongs to the
//    track before it.
//  - Audio at the start of a file before its first INDEX 01: in the first file, more than one
//    second of it is a track of its own, number 0 (the hidden first track; its title is left
//    empty for the caller to name), one second or less joins the first track; in a later file it
//    joins that file's first track. A first file with nothing but a pregap (INDEX 00 of a track
//    that starts in the next file) is the hidden track whole.
//  - Positions: frames × rate / 75, exact where it divides (588 samples a frame at 44.1 kHz,
//    640 at 48 kHz), else to the nearest sample.
//  - The last track of a file is open-ended: it runs to the end of the file however long the
//    decoder finds it, and a position past a known end is clamped to it.
// So the tracks of a file, data tracks included, cover each of its samples exactly once.
// Data tracks (MODE1/2352 …) give no row; they are listed apart and still end the track before.
//
// What makes the whole sheet unusable (AlbumLayout::error; no row):
//  - a track without INDEX 01 (its start is unknown, and so is its neighbours' end);
//  - an INDEX 01 before the previous track's in the same file (the sheet contradicts itself);
//  - a FILE in which no track starts (other than a first file holding only a pregap), so that
//    its audio would belong to no track;
//  - no audio track at all, or lengths given for another number of files than the sheet has.
// What fails one track only (AlbumTrack::error; it keeps its range, the others convert):
//  - its file's sample rate is unknown;
//  - its indexes out of order: a higher INDEX before a lower one, an INDEX 00 before the
//    previous track's start, an INDEX 02… at or past the next track's start or in another file;
//  - an INDEX of it past its file's known end, or its end past it (a cut or wrong file);
//  - a length of zero.

namespace talwyn::media {

// What the caller found of a FILE's audio: its rate, and its length in samples (-1 unknown).
struct FileExtent {
    int sampleRate = 0;
    int64_t samples = -1;
};

struct AlbumTags {
    std::string title;                 // empty for the hidden track
    std::string performer;             // the track's PERFORMER, else the disc's
    std::string album;                 // the disc's TITLE
    std::string albumArtist;           // the disc's PERFORMER
    std::string songwriter;            // the track's SONGWRITER, else the disc's
    std::string date, genre, comment;  // the track's REM of that name, else the disc's
    std::string isrc;
    int trackNumber = 0;                // 0 for the hidden track
    int trackTotal = 0;                 // the highest audio track number of the sheet
    int discNumber = 0, discTotal = 0;  // 0 when the sheet does not say
};

struct AlbumTrack {
    int number = 0;  // the sheet's TRACK number; 0 for the hidden first track
    int file = 0;    // the FILE entry (CueSheet::files) it is read from
    int64_t firstSample = 0;
    int64_t endSample = -1;  // exclusive; -1: to the end of the file
    AlbumTags tags;
    int line = 0;       // its TRACK line in the sheet; 0 for the hidden track
    std::string error;  // when set, this track cannot be converted (the others can)
    // Where the sheet ends it when that is past the end of its file (a file cut short): the
    // track is what the file holds, up to endSample, and is known to be incomplete. -1: none.
    int64_t endPastFile = -1;

    bool ok() const { return error.empty(); }
};

// A data track: no row, but the samples it spans are not another track's.
struct DataTrack {
    int number = 0;
    int file = 0;
    int64_t firstSample = 0;
    int64_t endSample = -1;
};

class AlbumLayout {
  public:
    // The layout of the sheet's audio tracks over its files (extents in the order of
    // CueSheet::files).
    static AlbumLayout of(const CueSheet& sheet, const std::vector<FileExtent>& extents);

    // CD frames at a sample rate, to the nearest sample.
    static int64_t samplesOf(int64_t frames, int sampleRate);

    std::vector<AlbumTrack> tracks;  // the hidden track first, then the sheet's order
    std::vector<DataTrack> dataTracks;
    std::string error;  // when set, nothing of the sheet can be converted

    bool ok() const { return error.empty(); }
};

}  // namespace talwyn::media
