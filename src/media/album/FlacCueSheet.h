#pragma once

#include <string>
#include <string_view>

// The CUESHEET metadata block a FLAC file may carry (as `metaflac --import-cuesheet-from` and
// rippers write it), given back as the text of a CUE sheet so that it is read as any other
// sheet. The block holds places and ISRCs, no titles: the disc's title and performer come from
// the file's own tags. Places are whole CD frames when the block is a CD's; another block's
// places are taken at the frame they fall in.

namespace talwyn::media {

struct FlacCueSheetDisc {
    std::string fileName;  // the FILE line's name
    int sampleRate = 0;
    std::string title, performer;  // the disc's; may be empty
};

// The sheet text of a CUESHEET block's body; empty when it is damaged or holds fewer than two
// sound tracks.
std::string flacCueSheetText(std::string_view body, const FlacCueSheetDisc& disc);

// The sheet text of the CUESHEET block of the FLAC file at the path (an ID3v2 tag before it is
// passed over); empty when it has none or is no FLAC file. Only a regular file is read.
std::string readFlacCueSheet(const std::string& path, const FlacCueSheetDisc& disc);

}  // namespace talwyn::media
