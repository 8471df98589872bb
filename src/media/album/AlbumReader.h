#pragma once

#include "media/TaskOptions.h"

#include <atomic>
#include <string>
#include <vector>

// An album: a disc image and the CUE sheet that says where its tracks begin, read into one job
// per track, each a part of a file with the tags the sheet gives it. The sheet is a file of its
// own (named, or lying beside the image under its stem, or any sheet of the image's folder that
// names it) or is embedded in the image (a CUESHEET tag of FLAC or Ogg, the APEv2 "Cuesheet" of
// APE and WavPack). The sheet's bytes and the files it names are untrusted: the sheet is read
// only when it is a regular file of sensible size, and its files are opened by the program's
// safe opener (no device, pipe, playlist or reference to another file). The album's cover is
// the picture beside its sheet named cover, folder or front (.jpg, .png or .jpeg, in any case),
// looked for once for all its tracks.

namespace talwyn::media {

struct AlbumTrackJob {
    int number = 0;        // the sheet's track number; 0: the audio hidden before track 1
    std::string image;     // the file the track is read from
    TInputRange range;     // its samples there
    int64_t duration = 0;  // microseconds; 0 when it runs to the file's end of unknown length
    int64_t samples = -1;  // its length in samples as far as its file holds it; -1: unknown
    TTagList tags;         // what its output is told it is
    std::string name;      // the output's stem: "03 尾声", safe as a file name
    std::string label;     // "[03] 尾声", shown beside the image's name
    // The track as lists name it: "CDImage.flac [03] 尾声" (the sheet's name when its file is
    // missing).
    std::string shown;
    std::string error;  // why this track cannot be converted (the others can)
    // The picture beside the sheet (an embedded sheet's: beside the image), for an output whose
    // image has no cover of its own; empty: none.
    std::string cover;
};

struct Album {
    std::string sheet;                // the sheet's file, or the image whose sheet is embedded
    std::string encoding;             // the sheet's text encoding, as detected or given
    bool forced = false;              // the encoding was given, not detected
    std::vector<std::string> images;  // every file the sheet reads
    std::vector<std::string> notes;   // for the user: a FILE found under another name, …
    std::vector<AlbumTrackJob> tracks;
    std::string error;  // why nothing of it can be converted

    bool ok() const { return error.empty(); }
};

class AlbumReader {
  public:
    // Whether the name is that of a CUE sheet.
    static bool isSheet(const std::string& path);

    // The album of a sheet file. encoding: the sheet's text encoding; empty: detected.
    static Album readSheet(const std::string& sheetPath, const std::string& encoding = {},
                           const std::atomic<bool>* abandon = nullptr);
    // The album an image belongs to: of the sheet beside it under its stem, else of another
    // sheet of its folder that names it, else of the sheet embedded in it. Nothing (an album
    // without tracks and without error) when it has none: it is a file like any other.
    // lookBeside: false when the folder is known to hold no sheet.
    static Album albumOf(const std::string& imagePath, const std::string& encoding = {},
                         const std::atomic<bool>* abandon = nullptr, bool lookBeside = true);
};

}  // namespace talwyn::media
