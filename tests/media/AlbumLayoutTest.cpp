/*
 * Tests of AlbumLayout. AlbumLayout::of turns a parsed CUE sheet and one FileExtent per FILE (a
 * sample rate, and a length in samples or -1 when unknown) into audio tracks with sample ranges,
 * per-track errors, data tracks and tags. samplesOf turns CD frames into samples. The table test
 * compares each track with a Row, then has coverageFault check that the ranges tile every file.
 * The other tests check whole-sheet refusals and how tags are inherited.
 */
#include "media/album/AlbumLayout.h"
#include "support/AlbumRanges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace talwyn::media;

namespace {

// Samples at 44.1 kHz of a CD position: 588 a frame.
constexpr int64_t cd(int m, int s, int f) {
    // A CD second has 75 frames, so at 44.1 kHz a frame is 588 samples. For example, cd(4, 12, 33)
    // is (252 × 75 + 33) × 588 = 11132604. The final product is taken in 64 bits.
    return ((m * 60 + s) * 75 + f) * int64_t(588);
}
constexpr int kCd = 44100;

// A parse failure fails the test without stopping it; the sheet the parse returned is still used.
CueSheet sheetOf(const std::string& text) {
    ParsedCueSheet parsed = CueSheet::parse(text);
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    return parsed.sheet;
}

// Why the tracks of the layout (data tracks included) do not cover each sample of every file
// once, in order; empty when they do.
std::string coverageFault(const AlbumLayout& layout, const std::vector<FileExtent>& extents) {
    // Each file's ranges, as sorted by sortedRangesOf, must start at sample 0 and each start where
    // the one before ended. Only the last may stay open (an end below 0). A closed range may be
    // empty, but it must not run backwards or past a known length. For example, (0, 100) then
    // (120, -1) fails with "a range starts at 120, not 100".
    for (size_t f = 0; f < extents.size(); ++f) {
        const auto ranges = talwyn::test::sortedRangesOf(layout, int(f));
        if (ranges.empty()) {
            return "file " + std::to_string(f) + " has no track";
        }
        int64_t next = 0;
        for (size_t i = 0; i < ranges.size(); ++i) {
            const auto [first, end] = ranges[i];
            const bool last = i + 1 == ranges.size();
            if (first != next) {
                return "file " + std::to_string(f) + ": a range starts at " +
                       std::to_string(first) + ", not " + std::to_string(next);
            }
            if (last != (end < 0)) {
                return "file " + std::to_string(f) + ": only the last range is open";
            }
            // The length check is skipped when the file's length is unknown, that is, when samples
            // is below 0.
            if (!last && (end < first || (extents[f].samples >= 0 && end > extents[f].samples))) {
                return "file " + std::to_string(f) + ": a range ends at " + std::to_string(end);
            }
            next = end;
        }
    }
    return {};
}

// One expected track: its number (0 for the hidden track), the index of its FILE, its first
// sample, and its end sample, which is -1 when the track runs to the end of the file.
struct Row {
    int number;
    int file;
    int64_t first;
    int64_t end;
    const char* error;         // a part of the track's error; "" when it converts
    int64_t endPastFile = -1;  // where the sheet ends it past a file cut short
};

}  // namespace

TEST(AlbumLayout, TracksCoverEachFileOnce) {
    const std::string oneFile = "FILE \"CDImage.wav\" WAVE\n";
    const struct {
        const char* what;
        std::string sheet;
        std::vector<FileExtent> extents;
        std::vector<Row> rows;
        // The numbers of the tracks expected in dataTracks; these tracks are not among the rows.
        std::vector<int> dataTracks = {};
    } cases[] = {
        {"a single track",
         oneFile + "TRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         {{kCd, cd(40, 0, 0)}},
         {{1, 0, 0, -1, ""}}},
        {"pregaps belong to the track before",
         oneFile + "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                   "TRACK 02 AUDIO\nINDEX 00 04:10:00\nINDEX 01 04:12:33\n"
                   "TRACK 03 AUDIO\nINDEX 00 08:00:70\nINDEX 01 08:01:00\nINDEX 02 09:00:00\n",
         {{kCd, cd(12, 0, 0)}},
         {{1, 0, 0, cd(4, 12, 33), ""},
          {2, 0, cd(4, 12, 33), cd(8, 1, 0), ""},
          {3, 0, cd(8, 1, 0), -1, ""}}},
        {"48 kHz: 640 samples a frame",
         oneFile + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:01\n"
                   "TRACK 03 AUDIO\nINDEX 01 01:00:74\n",
         {{48000, -1}},
         {{1, 0, 0, 640, ""}, {2, 0, 640, 60 * 48000 + 74 * 640, ""}, {3, 0, 2927360, -1, ""}}},
        {"8 kHz: to the nearest sample",
         oneFile + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:01\n"
                   "TRACK 03 AUDIO\nINDEX 01 00:00:02\nTRACK 04 AUDIO\nINDEX 01 00:00:74\n",
         {{8000, 100000}},
         {{1, 0, 0, 107, ""}, {2, 0, 107, 213, ""}, {3, 0, 213, 7893, ""}, {4, 0, 7893, -1, ""}}},
        {"more than a second before track 1: the hidden track",
         oneFile + "TRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:01:01\n"
                   "TRACK 02 AUDIO\nINDEX 01 03:00:00\n",
         {{kCd, cd(6, 0, 0)}},
         {{0, 0, 0, cd(0, 1, 1), ""},
          {1, 0, cd(0, 1, 1), cd(3, 0, 0), ""},
          {2, 0, cd(3, 0, 0), -1, ""}}},
        {"a second or less before track 1 joins it",
         oneFile + "TRACK 01 AUDIO\nINDEX 01 00:01:00\nTRACK 02 AUDIO\nINDEX 01 03:00:00\n",
         {{kCd, -1}},
         {{1, 0, 0, cd(3, 0, 0), ""}, {2, 0, cd(3, 0, 0), -1, ""}}},
        {"one FILE a track, gaps at the start of each file",
         "FILE 01.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "FILE 02.wav WAVE\nTRACK 02 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:02:10\n"
         "FILE 03.wav WAVE\nTRACK 03 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:30:00\n",
         {{kCd, cd(3, 0, 0)}, {kCd, cd(4, 0, 0)}, {kCd, cd(5, 0, 0)}},
         {{1, 0, 0, -1, ""}, {2, 1, 0, -1, ""}, {3, 2, 0, -1, ""}}},
        {"one FILE a track, gaps at the end of each file",
         "FILE 01.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 03:58:50\n"
         "FILE 02.wav WAVE\nINDEX 01 00:00:00\nTRACK 03 AUDIO\nINDEX 00 02:00:00\n"
         "FILE 03.wav WAVE\nINDEX 01 00:00:00\n",
         {{kCd, cd(4, 0, 0)}, {kCd, cd(2, 1, 0)}, {kCd, -1}},
         {{1, 0, 0, -1, ""}, {2, 1, 0, -1, ""}, {3, 2, 0, -1, ""}}},
        {"two discs' worth in two FILEs",
         "FILE a.flac WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 02:00:00\n"
         "FILE b.flac WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\nTRACK 04 AUDIO\nINDEX 01 01:00:00\n",
         {{kCd, cd(5, 0, 0)}, {96000, 96000 * 300}},
         {{1, 0, 0, cd(2, 0, 0), ""},
          {2, 0, cd(2, 0, 0), -1, ""},
          {3, 1, 0, 96000 * 60, ""},
          {4, 1, 96000 * 60, -1, ""}}},
        {"a data track ends the audio before it",
         oneFile + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 03:00:00\n"
                   "TRACK 03 MODE1/2352\nINDEX 01 06:00:00\n",
         {{kCd, cd(9, 0, 0)}},
         {{1, 0, 0, cd(3, 0, 0), ""}, {2, 0, cd(3, 0, 0), cd(6, 0, 0), ""}},
         {3}},
        {"a data track first, in a file of its own",
         "FILE data.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
         "FILE audio.wav WAVE\nTRACK 02 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:02:00\n"
         "TRACK 03 AUDIO\nINDEX 01 04:00:00\n",
         {{kCd, -1}, {kCd, cd(8, 0, 0)}},
         {{2, 1, 0, cd(4, 0, 0), ""}, {3, 1, cd(4, 0, 0), -1, ""}},
         {1}},
        {"a first file of nothing but a pregap is the hidden track",
         "FILE 00.wav WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00\n"
         "FILE 01.wav WAVE\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 03:00:00\n",
         {{kCd, cd(0, 0, 30)}, {kCd, cd(6, 0, 0)}},
         {{0, 0, 0, -1, ""}, {1, 1, 0, cd(3, 0, 0), ""}, {2, 1, cd(3, 0, 0), -1, ""}}},
        {"a file cut short: the tracks past its end fail, the one running past it is what the "
         "file holds (and is known to be cut), those before convert",
         oneFile + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 03:00:00\n"
                   "TRACK 03 AUDIO\nINDEX 00 05:58:00\nINDEX 01 06:00:00\n"
                   "TRACK 04 AUDIO\nINDEX 01 09:00:00\n",
         {{kCd, cd(5, 0, 0)}},
         {{1, 0, 0, cd(3, 0, 0), ""},
          {2, 0, cd(3, 0, 0), cd(5, 0, 0), "", cd(6, 0, 0)},
          {3, 0, cd(5, 0, 0), cd(5, 0, 0), "第 7 行：音轨 03 的 INDEX 00（05:58:00）超出了文件"},
          {4, 0, cd(5, 0, 0), -1, "第 10 行：音轨 04 的 INDEX 01（09:00:00）超出了文件"}}},
        {"audio before a first data track, in a file ending before both",
         oneFile + "TRACK 01 MODE1/2352\nINDEX 01 00:31:00\nTRACK 02 AUDIO\nINDEX 01 04:00:00\n",
         {{kCd, cd(0, 10, 0)}},
         {{0, 0, 0, cd(0, 10, 0), "隐藏音轨的结尾超出了文件 CDImage.wav 的末尾"},
          {2, 0, cd(0, 10, 0), -1, "第 5 行：音轨 02 的 INDEX 01（04:00:00）超出了文件"}},
         {1}},
        {"a track ending exactly at the file's end converts",
         oneFile + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 03:00:00\n",
         {{kCd, cd(3, 0, 0) + 1}},
         {{1, 0, 0, cd(3, 0, 0), ""}, {2, 0, cd(3, 0, 0), -1, ""}}},
        {"zero-length tracks",
         oneFile + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 03:00:00\n"
                   "TRACK 03 AUDIO\nINDEX 01 03:00:00\nTRACK 04 AUDIO\nINDEX 01 05:00:00\n",
         {{kCd, cd(5, 0, 0)}},
         {{1, 0, 0, cd(3, 0, 0), ""},
          {2, 0, cd(3, 0, 0), cd(3, 0, 0), "第 4 行：音轨 02 的长度为零"},
          {3, 0, cd(3, 0, 0), cd(5, 0, 0), ""},
          {4, 0, cd(5, 0, 0), -1, "第 8 行：音轨 04 的长度为零"}}},
        {"indexes of one track out of order",
         oneFile + "TRACK 01 AUDIO\nINDEX 01 00:00:00\nINDEX 02 00:30:00\nINDEX 03 00:20:00\n"
                   "TRACK 02 AUDIO\nINDEX 01 01:00:00\nINDEX 00 01:10:00\n"
                   "TRACK 03 AUDIO\nINDEX 00 00:59:00\nINDEX 01 02:00:00\n"
                   "TRACK 04 AUDIO\nINDEX 01 03:00:00\nINDEX 02 04:00:00\n"
                   "TRACK 05 AUDIO\nINDEX 01 03:30:00\n",
         {{kCd, -1}},
         {{1, 0, 0, cd(1, 0, 0), "第 5 行：音轨 01 的 INDEX 03 早于 INDEX 02"},
          {2, 0, cd(1, 0, 0), cd(2, 0, 0), "第 7 行：音轨 02 的 INDEX 01 早于 INDEX 00"},
          {3, 0, cd(2, 0, 0), cd(3, 0, 0), "第 10 行：音轨 03 的 INDEX 00 早于上一音轨的起点"},
          {4, 0, cd(3, 0, 0), cd(3, 30, 0), "第 14 行：音轨 04 的 INDEX 02 不在本音轨之内"},
          {5, 0, cd(3, 30, 0), -1, ""}}},
        {"a file of unknown rate",
         "FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
         "FILE b.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
         {{0, -1}, {kCd, -1}},
         {{1, 0, 0, -1, "FILE a.wav 的采样率未知"}, {2, 1, 0, -1, ""}}},
    };
    // Cue times become samples at the file's rate. In the 48 kHz case, 01:00:74 is 60 × 48000 + 74
    // × 640 = 2927360. At 8 kHz, frames 1, 2 and 74 come to 106.67, 213.33 and 7893.33, which
    // round to 107, 213 and 7893.
    for (const auto& c : cases) {
        const AlbumLayout layout = AlbumLayout::of(sheetOf(c.sheet), c.extents);
        ASSERT_TRUE(layout.ok()) << c.what << ": " << layout.error;
        // The rows hold the audio tracks in order, with the hidden track 0 first when there is
        // one; data tracks show up only in dataTracks.
        ASSERT_EQ(layout.tracks.size(), c.rows.size()) << c.what;
        for (size_t i = 0; i < c.rows.size(); ++i) {
            const Row& want = c.rows[i];
            const AlbumTrack& got = layout.tracks[i];
            // Number 0 is the hidden track. In its case, INDEX 01 of track 1 lies 76 frames after
            // sample 0, more than one second's 75, so samples 0 to cd(0, 1, 1) = 44688 become
            // track 0. When track 1 starts at 00:01:00, exactly 75 frames in, it starts at sample
            // 0 instead.
            EXPECT_EQ(got.number, want.number) << c.what << " #" << i;
            // file is the index of the FILE in the sheet. A track whose file opens with its own
            // pregap still starts at sample 0 of that file, as the one-FILE-a-track cases show.
            EXPECT_EQ(got.file, want.file) << c.what << " #" << i;
            // A track starts at its INDEX 01, and its INDEX 00 pregap belongs to the track before.
            // For example, track 2 of the pregap case starts at cd(4, 12, 33) = 11132604, not at
            // its INDEX 00 at 04:10:00.
            EXPECT_EQ(got.firstSample, want.first) << c.what << " #" << i;
            EXPECT_EQ(got.endSample, want.end) << c.what << " #" << i;
            // endPastFile stays -1 except for a track that runs past a file cut short. In that
            // case the sheet runs track 2 from 03:00:00 to 06:00:00, but the file is 5 minutes
            // long, so the track ends at cd(5, 0, 0) and endPastFile keeps cd(6, 0, 0).
            EXPECT_EQ(got.endPastFile, want.endPastFile) << c.what << " #" << i;
            // An empty expected error means the track must convert; otherwise the expected text
            // need only appear somewhere within got.error.
            if (*want.error == '\0') {
                EXPECT_TRUE(got.ok()) << c.what << " #" << i << ": " << got.error;
            } else {
                EXPECT_NE(got.error.find(want.error), std::string::npos)
                    << c.what << " #" << i << ": " << got.error;
            }
        }
        std::vector<int> data;
        for (const DataTrack& t : layout.dataTracks) {
            data.push_back(t.number);
        }
        EXPECT_EQ(data, c.dataTracks) << c.what;
        // Coverage is checked only when every file's rate is known; the unknown-rate case has a
        // rate of 0.
        if (std::all_of(c.extents.begin(), c.extents.end(),
                        [](const FileExtent& e) { return e.sampleRate > 0; })) {
            // Failing and empty tracks still keep their place. In the cut-short case, track 3 is
            // the empty range at cd(5, 0, 0) and track 4 opens there, so the file is still tiled.
            EXPECT_EQ(coverageFault(layout, c.extents), "") << c.what;
        }
    }
}

TEST(AlbumLayout, SheetsThatCannotBeUsed) {
    const struct {
        std::string sheet;
        size_t files;
        const char* error;
    } cases[] = {
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 01:00:00\n",
         1, "第 4 行：音轨 02 没有 INDEX 01"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 02:00:00\nTRACK 02 AUDIO\nINDEX 01 01:00:00\n",
         1, "第 5 行：音轨 02 的起点 01:00:00 早于音轨 01 的 02:00:00"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE b.wav WAVE\n"
         "FILE c.wav WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
         3, "第 4 行：FILE b.wav 中没有任何音轨的起点"},
        {"FILE a.wav WAVE\nFILE b.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 2,
         "第 1 行：FILE a.wav 中没有任何音轨的起点"},
        {"FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", 1, "没有音频音轨"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", 2,
         "CUE 中有 1 个 FILE，却给出了 2 个文件的长度"},
    };
    for (const auto& c : cases) {
        // Each FILE is given 44.1 kHz and an unknown length. In the last case, two extents are
        // handed to a sheet with only one FILE.
        const AlbumLayout layout =
            AlbumLayout::of(sheetOf(c.sheet), std::vector<FileExtent>(c.files, {kCd, -1}));
        EXPECT_FALSE(layout.ok()) << c.sheet;
        EXPECT_NE(layout.error.find(c.error), std::string::npos) << c.sheet << "→ " << layout.error;
        // A refused sheet yields no tracks at all, not a partial layout.
        EXPECT_TRUE(layout.tracks.empty());
    }
}

TEST(AlbumLayout, Tags) {
    const CueSheet sheet = sheetOf(
        "REM GENRE Cantopop\nREM DATE 1993\nREM COMMENT \"ripped\"\nREM DISCNUMBER 1/2\n"
        "PERFORMER \"张学友\"\nSONGWRITER \"Various\"\nTITLE \"吻别\"\n"
        "FILE \"CDImage.ape\" WAVE\n"
        "TRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:03:00\n"
        "TRACK 02 AUDIO\nTITLE \"一路上有你\"\nPERFORMER \"张学友 & 汤宝如\"\nSONGWRITER "
        "\"陈耀川\"\n"
        "ISRC HKA119300002\nREM DATE 1992\nREM GENRE Ballad\nREM COMMENT \"live\"\n"
        "INDEX 01 04:00:00\n"
        "TRACK 03 AUDIO\nTITLE \"吻别\"\nINDEX 01 08:00:00\n"
        "TRACK 04 MODE1/2352\nINDEX 01 12:00:00\n");
    const AlbumLayout layout = AlbumLayout::of(sheet, {{kCd, cd(20, 0, 0)}});
    ASSERT_TRUE(layout.ok()) << layout.error;
    // There are four audio tracks: the hidden track 0 (because INDEX 01 of track 1 lies 3 seconds
    // after its INDEX 00), then tracks 1 to 3. Data track 4 is left out.
    ASSERT_EQ(layout.tracks.size(), 4u);

    // The hidden track has no title of its own; the sheet's PERFORMER and TITLE give its performer
    // and album.
    const AlbumTags& hidden = layout.tracks[0].tags;
    EXPECT_EQ(layout.tracks[0].number, 0);
    EXPECT_EQ(hidden.title, "");
    EXPECT_EQ(hidden.trackNumber, 0);
    EXPECT_EQ(hidden.performer, "张学友");
    EXPECT_EQ(hidden.album, "吻别");

    const AlbumTags& one = layout.tracks[1].tags;
    // Track 1 has no TITLE, so its title stays empty instead of taking the sheet's. REM DATE,
    // GENRE and COMMENT come from the sheet, and DISCNUMBER 1/2 splits into disc 1 of 2.
    EXPECT_EQ(one.title, "");
    EXPECT_EQ(one.performer, "张学友");
    EXPECT_EQ(one.albumArtist, "张学友");
    EXPECT_EQ(one.album, "吻别");
    EXPECT_EQ(one.songwriter, "Various");
    EXPECT_EQ(one.date, "1993");
    EXPECT_EQ(one.genre, "Cantopop");
    EXPECT_EQ(one.comment, "ripped");
    EXPECT_EQ(one.trackNumber, 1);
    // The hidden track 0 is not counted either, so tracks 1 to 3 make the total of 3.
    EXPECT_EQ(one.trackTotal, 3);  // the data track is no track of the album
    EXPECT_EQ(one.discNumber, 1);
    EXPECT_EQ(one.discTotal, 2);

    const AlbumTags& two = layout.tracks[2].tags;
    // A track's own TITLE, PERFORMER, SONGWRITER and REM values replace the sheet's, while
    // albumArtist keeps the sheet's PERFORMER.
    EXPECT_EQ(two.title, "一路上有你");
    EXPECT_EQ(two.performer, "张学友 & 汤宝如");
    EXPECT_EQ(two.albumArtist, "张学友");
    EXPECT_EQ(two.songwriter, "陈耀川");
    EXPECT_EQ(two.isrc, "HKA119300002");
    EXPECT_EQ(two.date, "1992");
    EXPECT_EQ(two.genre, "Ballad");
    EXPECT_EQ(two.comment, "live");
    // line is the 1-based sheet line of the TRACK 02 statement, which is the twelfth line.
    EXPECT_EQ(layout.tracks[2].line, 12);

    // Track 3 takes nothing from track 2: it has no ISRC, and its date falls back to the sheet's
    // 1993.
    EXPECT_EQ(layout.tracks[3].tags.title, "吻别");
    EXPECT_EQ(layout.tracks[3].tags.isrc, "");
    EXPECT_EQ(layout.tracks[3].tags.date, "1993");
}

TEST(AlbumLayout, FramesToSamples) {
    const struct {
        int64_t frames;
        int rate;
        int64_t samples;
    } cases[] = {
        {1, 44100, 588},
        {75, 44100, 44100},
        {1, 48000, 640},
        {1, 96000, 1280},
        {1, 88200, 1176},
        {1, 22050, 294},
        {1, 32000, 427},  // 426.67
        {2, 32000, 853},  // 853.33
        {1, 11025, 147},
        {1, 8000, 107},  // 106.67
        {3, 50, 2},      // exactly 2
        {1, 150, 2},     // exactly 2
        {1, 1, 0},       // 0.013
        {37, 1, 0},      // 0.493
        {38, 1, 1},      // 0.507
        {0, 44100, 0},
        {-5, 44100, 0},
        {10, 0, 0},
        // 999999 minutes at the highest rate an int holds: no overflow.
        {int64_t(999999) * 4500 + 74, 2147483647,
         int64_t(999999) * 60 * 2147483647 + (int64_t(74) * 2147483647 + 37) / 75},
    };
    // samplesOf gives frames × rate / 75, rounded to the nearest sample, and 0 when frames or rate
    // is zero or frames is negative. For example, at 32 kHz one frame is 426.67 samples, so 427,
    // and 37 frames at 1 Hz come to 0.493, so 0.
    for (const auto& c : cases) {
        // In the last case, frames × rate is about 9.66 × 10^18, more than an int64_t holds. The
        // expected value therefore adds whole minutes (4500 frames, or 60 × rate samples, each) to
        // the rounded rest, where adding 37, half of 75, before dividing rounds to the nearest
        // sample.
        EXPECT_EQ(AlbumLayout::samplesOf(c.frames, c.rate), c.samples)
            << c.frames << " frames at " << c.rate;
    }
}
