// A FLAC file's CUESHEET block read as a sheet: places, pregaps and ISRCs kept, the lead-out and
// damaged or one-track blocks giving no album.

#include "media/album/CueSheet.h"
#include "media/album/FlacCueSheet.h"
#include "support/FlacBlocks.h"

#include <gtest/gtest.h>

using namespace talwyn;
using talwyn::test::FlacCueTrack;

namespace {

// 588 samples are one CD frame at 44100 Hz (44100 / 75), so the offsets below are whole frames and
// read back as those frame counts.
constexpr uint64_t kFrame = 588;  // samples of a CD frame

// Each entry gives a track number, its start in samples, its indices as (number, offset from the
// track's start), whether it is audio, and its ISRC. Track 2's index 0 sits at its start and index
// 1 is 75 frames later. Track 170 has no indices and must not appear among the tracks read.
const std::vector<FlacCueTrack> kDisc = {
    {1, 0, {{1, 0}}, true, "CNA010012345"},
    {2, 675 * kFrame, {{0, 0}, {1, 75 * kFrame}}, true, ""},  // a second of pregap
    {3, 1500 * kFrame, {{1, 0}}, false, ""},                  // data
    {4, 1600 * kFrame, {{1, 0}}, true, ""},
    {170, 2000 * kFrame, {}, true, ""},  // lead-out
};

}  // namespace

TEST(FlacCueSheet, BlocksBecomeSheetsOrNothing) {
    const std::string whole = test::flacCueSheetBlock(kDisc);
    // Every case but the first expects no sheet: no rate to turn samples into frames, a block cut
    // short, or a block with only one track besides the lead-out or a data track.
    const struct {
        const char* what;
        std::string body;
        int rate;
        std::vector<int> tracks;  // numbers read; none: no sheet
    } cases[] = {
        {"a disc", whole, 44100, {1, 2, 3, 4}},
        {"no rate known", whole, 0, {}},
        {"cut inside its last track", whole.substr(0, whole.size() - 20), 44100, {}},
        {"cut inside its head", whole.substr(0, 300), 44100, {}},
        {"one track and the lead-out", test::flacCueSheetBlock({kDisc[0], kDisc[4]}), 44100, {}},
        {"one sound track and data", test::flacCueSheetBlock({kDisc[0], kDisc[2]}), 44100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The file name, rate, title and performer passed here must come back in the parsed sheet,
        // as the checks below show.
        const std::string text =
            media::flacCueSheetText(c.body, {"disc.flac", c.rate, "专辑", "歌手"});
        if (c.tracks.empty()) {
            EXPECT_EQ(text, "");
            continue;
        }
        const media::ParsedCueSheet parsed = media::CueSheet::parse(text);
        ASSERT_TRUE(parsed.ok()) << parsed.error << "\n" << text;
        EXPECT_EQ(parsed.sheet.title, "专辑");
        EXPECT_EQ(parsed.sheet.performer, "歌手");
        ASSERT_EQ(parsed.sheet.files.size(), 1u);
        EXPECT_EQ(parsed.sheet.files[0].name, "disc.flac");
        std::vector<int> numbers;
        for (const media::CueTrack& track : parsed.sheet.tracks) {
            numbers.push_back(track.number);
        }
        EXPECT_EQ(numbers, c.tracks);
        // Only the whole-disc case reaches here, so indexing up to tracks[3] relies on its four
        // tracks.
        const auto& tracks = parsed.sheet.tracks;
        EXPECT_EQ(tracks[0].isrc, "CNA010012345");
        // This is asserted first because index(0) is dereferenced on the next line.
        ASSERT_NE(tracks[1].index(0), nullptr);
        // Track 2 starts at 675 × 588 samples, which is 675 frames, so index 0 is at 675 and index
        // 1 at 675 + 75 = 750.
        EXPECT_EQ(tracks[1].index(0)->frames, 675);
        EXPECT_EQ(tracks[1].index(1)->frames, 750);
        EXPECT_FALSE(tracks[2].audio());
        EXPECT_EQ(tracks[3].index(1)->frames, 1600);
    }
}
