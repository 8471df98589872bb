// A CUE sheet as any bytes, read as the program reads one beside a disc image: decoded (detected
// or in a forced encoding), parsed and laid out over files whose rates and lengths come from the
// input too. Whatever the bytes, the text is UTF-8, valid UTF-8 comes back as it was, and a
// layout covers each sample of each file exactly once with ordered, non-negative ranges.
//
// The input: one byte choosing detection or a forced encoding, one the rate of the files, two
// their lengths (which are unknown, how long the others are), then the sheet's bytes.

#include "../support/AlbumRanges.h"
#include "FuzzInput.h"
#include "media/album/AlbumLayout.h"
#include "media/album/CueSheet.h"
#include "media/album/SheetText.h"
#include "media/album/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace talwyn::media;

const talwyn::fuzz::Property check("cue sheet");

const char* const kForced[] = {"GB18030", "BIG5",     "SHIFT_JIS",    "EUC-KR",
                               "UTF-16",  "UTF-16LE", "WINDOWS-1251", "UTF-8"};
const int kRates[] = {44100, 48000, 8000, 22050, 96000, 1, 32000, 0};

std::vector<FileExtent> extentsOf(size_t files, uint8_t rateByte, uint8_t unknownBits,
                                  uint8_t lengthByte) {
    std::vector<FileExtent> extents;
    for (size_t f = 0; f < files; ++f) {
        FileExtent e;
        e.sampleRate = kRates[(rateByte + f * (rateByte >> 3)) % std::size(kRates)];
        // Up to about eight minutes: CD positions in sheets fall before and after the end.
        e.samples = (unknownBits >> (f % 8)) & 1
                        ? -1
                        : int64_t((lengthByte + 37 * f) % 256) * 2 * std::max(e.sampleRate, 1);
        extents.push_back(e);
    }
    return extents;
}

void checkCoverage(const AlbumLayout& layout, const std::vector<FileExtent>& extents) {
    for (size_t f = 0; f < extents.size(); ++f) {
        const auto ranges = talwyn::test::sortedRangesOf(layout, int(f));
        for (const auto& [first, end] : ranges) {
            check(first >= 0 && (end < 0 || end >= first), "a range is ordered, not negative");
            const int64_t length = extents[f].samples;
            check(length < 0 || (first <= length && end <= length), "a range ends in its file");
        }
        if (extents[f].sampleRate <= 0) {
            continue;  // positions in an unknown rate mean nothing: those tracks fail
        }
        check(!ranges.empty(), "every file of a usable sheet has a track");
        int64_t next = 0;
        for (size_t i = 0; i < ranges.size(); ++i) {
            const bool last = i + 1 == ranges.size();
            check(ranges[i].first == next, "the ranges of a file leave no gap and do not overlap");
            check(last == (ranges[i].second < 0), "the last range of a file, only, is open");
            next = ranges[i].second;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) {
        return 0;
    }
    const uint8_t mode = data[0], rateByte = data[1], unknownBits = data[2], lengthByte = data[3];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 4), size - 4);
    const bool detect = mode < 0x80;
    const std::string forced = detect ? "" : kForced[mode % std::size(kForced)];

    const SheetTextResult text = SheetText::decode(bytes, forced);
    check(text.ok() ? !text.encoding.empty() : text.text.empty(),
          "a decoded text names its encoding, a refused one has none");
    check(utf8::valid(text.text), "the text is UTF-8");
    check(text.text.substr(0, 3) != "\xEF\xBB\xBF", "no byte-order mark is left");
    if (detect && utf8::valid(bytes) && bytes.find('\0') == std::string_view::npos &&
        bytes.substr(0, 3) != "\xEF\xBB\xBF" && bytes.size() <= SheetText::kMaxBytes) {
        check(text.ok() && text.encoding == "UTF-8" && text.text == bytes,
              "valid UTF-8 is read as it is");
    }
    if (!text.ok()) {
        return 0;
    }

    const ParsedCueSheet parsed = CueSheet::parse(text.text);
    if (!parsed.ok()) {
        check(parsed.sheet.tracks.empty() && parsed.sheet.files.empty(),
              "a refused sheet gives nothing");
        return 0;
    }
    const CueSheet& sheet = parsed.sheet;
    check(!sheet.tracks.empty() && sheet.tracks.size() <= 99, "1 to 99 tracks");
    check(sheet.files.size() <= size_t(CueSheet::kMaxFiles), "a bounded number of files");
    for (size_t k = 0; k < sheet.tracks.size(); ++k) {
        const CueTrack& t = sheet.tracks[k];
        check(t.number >= 1 && t.number <= 99 && (k == 0 || t.number > sheet.tracks[k - 1].number),
              "track numbers rise within 1..99");
        check(t.indexes.size() <= 100, "at most 100 indexes a track");
        for (const CueIndex& i : t.indexes) {
            check(i.number >= 0 && i.number <= 99 && i.frames >= 0 && i.file >= 0 &&
                      i.file < int(sheet.files.size()),
                  "an index is in range and in a file of the sheet");
        }
    }

    const std::vector<FileExtent> extents =
        extentsOf(sheet.files.size(), rateByte, unknownBits, lengthByte);
    const AlbumLayout layout = AlbumLayout::of(sheet, extents);
    if (!layout.ok()) {
        check(layout.tracks.empty(), "a refused layout has no rows");
        return 0;
    }
    check(!layout.tracks.empty(), "a usable sheet has an audio row");
    for (size_t i = 0; i < layout.tracks.size(); ++i) {
        const AlbumTrack& t = layout.tracks[i];
        check(t.file >= 0 && t.file < int(sheet.files.size()), "a row reads a file of the sheet");
        check(i == 0 || t.number > layout.tracks[i - 1].number, "rows in the sheet's order");
        check(t.tags.trackNumber == t.number && t.tags.trackTotal >= t.number,
              "a row's number is its tag");
    }
    checkCoverage(layout, extents);
    return 0;
}
