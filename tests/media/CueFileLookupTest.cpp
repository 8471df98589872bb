/*
 * Checks how CueFileLookup::find picks the audio file that a CUE sheet's FILE line means. It takes
 * the sheet's folder, that folder's listing, the named file, the sheet's stem, and whether the
 * sheet has a single FILE. Each choice carries how it matched, the path found and a note for the
 * user, and found() must be true for every match except Missing. audioName decides which listed
 * names count as audio.
 */
#include "media/album/CueFileLookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace talwyn::media;

TEST(CueFileLookup, FindsTheFileASheetMeans) {
    // One listing serves every case. It holds a same-stem pair in lossless and lossy forms, a
    // non-audio file with a stem of its own, and a name with two extensions beside its shorter
    // twin.
    const std::vector<std::string> folder = {
        "Album.cue", "CDImage.ape", "cover.jpg", "Track01.FLAC", "notes.txt",
        "Live.cue",  "Live.mp3",    "Live.flac", "x.wav.flac",   "x.wav"};
    // A folder part is dropped for absolute paths and for .\, so those names are matched in the
    // folder. A name under a relative subfolder is joined to /m unchanged and reported as
    // Elsewhere, even when a same-stem file lies in the folder. An absolute path with nothing
    // matching here is kept as given. Notes are empty for Exact and Elsewhere; otherwise they
    // quote the name as written.
    const struct {
        const char* fileName;
        const char* sheetStem;
        bool singleFile;
        CueFileMatch match;
        const char* path;
        const char* note;
    } cases[] = {
        {"CDImage.ape", "Album", true, CueFileMatch::Exact, "/m/CDImage.ape", ""},
        {"cdimage.APE", "Album", true, CueFileMatch::IgnoringCase, "/m/CDImage.ape",
         "CUE 中的 cdimage.APE 不存在，改用 CDImage.ape"},
        {"CDImage.wav", "Album", true, CueFileMatch::OtherExtension, "/m/CDImage.ape",
         "CUE 中的 CDImage.wav 不存在，改用 CDImage.ape"},
        {"track01.wav", "Album", false, CueFileMatch::OtherExtension, "/m/Track01.FLAC",
         "CUE 中的 track01.wav 不存在，改用 Track01.FLAC"},
        // Lossless before lossy when both are there.
        {"Live.wav", "Album", true, CueFileMatch::OtherExtension, "/m/Live.flac",
         "CUE 中的 Live.wav 不存在，改用 Live.flac"},
        {"Range.wav", "Live", true, CueFileMatch::SheetStem, "/m/Live.flac",
         "CUE 中的 Range.wav 不存在，改用 Live.flac"},
        // The sheet's own stem only speaks for a sheet of one FILE.
        {"Range.wav", "Live", false, CueFileMatch::Missing, "", "CUE 中的 Range.wav 不存在"},
        // A text or picture of the same stem is no audio.
        {"notes.wav", "Nothing", true, CueFileMatch::Missing, "", "CUE 中的 notes.wav 不存在"},
        {"x.wav", "Album", true, CueFileMatch::Exact, "/m/x.wav", ""},
        {"C:\\Rips\\Album\\CDImage.ape", "Album", true, CueFileMatch::Exact, "/m/CDImage.ape", ""},
        {"D:\\Rips\\CDImage.wav", "Album", true, CueFileMatch::OtherExtension, "/m/CDImage.ape",
         "CUE 中的 D:\\Rips\\CDImage.wav 不存在，改用 CDImage.ape"},
        {".\\CDImage.ape", "Album", true, CueFileMatch::Exact, "/m/CDImage.ape", ""},
        {"audio\\CDImage.flac", "Album", true, CueFileMatch::Elsewhere, "/m/audio/CDImage.flac",
         ""},
        {"../other/disc.flac", "Album", true, CueFileMatch::Elsewhere, "/m/../other/disc.flac", ""},
        {"/home/bob/rip/CDImage.ape", "Album", true, CueFileMatch::Exact, "/m/CDImage.ape", ""},
        {"/srv/music/disc.flac", "Nothing", true, CueFileMatch::Elsewhere, "/srv/music/disc.flac",
         ""},
        {"", "Nothing", true, CueFileMatch::Missing, "", "CUE 中的  不存在"},
    };
    for (const auto& c : cases) {
        const CueFileChoice choice =
            CueFileLookup::find("/m", folder, c.fileName, c.sheetStem, c.singleFile);
        EXPECT_EQ(choice.match, c.match) << c.fileName;
        EXPECT_EQ(choice.path, c.path) << c.fileName;
        EXPECT_EQ(choice.note, c.note) << c.fileName;
        // found() is checked in every case, so it must agree with match for each kind.
        EXPECT_EQ(choice.found(), c.match != CueFileMatch::Missing) << c.fileName;
    }
}

TEST(CueFileLookup, AudioNames) {
    const struct {
        const char* name;
        bool audio;
    } cases[] = {
        {"a.flac", true}, {"a.APE", true}, {"a.wv", true},   {"a.tta", true},
        {"a.m4a", true},  {"a.Wav", true}, {"a.cue", false}, {"a.jpg", false},
        {"a.log", false}, {"flac", false}, {".flac", false}, {"a.flac.txt", false},
    };
    // Extensions compare without case, and only the last one counts. A name that is only an
    // extension, bare or dotted, is not audio.
    for (const auto& c : cases) {
        EXPECT_EQ(CueFileLookup::audioName(c.name), c.audio) << c.name;
    }
}
