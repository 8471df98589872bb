// A FLAC file's CUESHEET block as any bytes, read as the program reads an image's own sheet:
// found among the file's metadata blocks (behind an ID3v2 tag or not), turned into sheet text.
// Whatever the bytes, a text given is UTF-8 that the sheet's reader takes, with two sound tracks
// or more; a damaged block gives none.
//
// The input: one byte choosing the sample rate, then the file.

#include "FuzzInput.h"
#include "media/album/CueSheet.h"
#include "media/album/FlacCueSheet.h"
#include "media/album/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

using namespace talwyn::media;

const talwyn::fuzz::Property check("flac cuesheet");
const int kRates[] = {44100, 48000, 8000, 96000, 1, 192000, 0, 22050};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    static const talwyn::fuzz::MemoryFile file;
    file.fill(data + 1, size - 1);
    // The disc's tags as files carry them, a control character and a quote among them.
    const FlacCueSheetDisc disc{"disc \"1\".flac", kRates[data[0] % std::size(kRates)],
                                "专辑\x01\r\n名", "歌手\t\"甲\""};
    const std::string text = readFlacCueSheet(file.path(), disc);
    if (text.empty()) {
        return 0;
    }
    check(utf8::valid(text), "the sheet is UTF-8");
    const ParsedCueSheet parsed = CueSheet::parse(text);
    check(parsed.ok(), "the sheet made of a block is one the reader takes: " + parsed.error);
    const auto sound = std::count_if(parsed.sheet.tracks.begin(), parsed.sheet.tracks.end(),
                                     [](const CueTrack& t) { return t.audio(); });
    check(sound >= 2, "an album of two sound tracks or more");
    for (const CueTrack& track : parsed.sheet.tracks) {
        check(track.index(1) != nullptr, "every track has its INDEX 01");
    }
    return 0;
}
