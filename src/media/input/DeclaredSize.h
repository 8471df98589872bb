#pragma once

#include <cstdint>
#include <string>

// What a file's container says of its own extent, read from its header without the libraries:
// where its data ends (WAV, RF64, W64, AIFF, CAF, AU, ASF, AVI, MP4/MOV, Matroska, an MP3's Xing
// frame, Ogg's pages and the end of each of its streams) or how many samples it holds (FLAC). A
// file shorter than that was cut; a duration in a header proves nothing, as writers get it wrong,
// but a byte count the file does not reach means data is missing.

namespace talwyn::media {

struct DeclaredSize {
    int64_t fileSize = -1;
    // The byte where the container's data ends as declared; -1 when it declares none (or says
    // "up to the end", as streaming writers do).
    int64_t dataEnd = -1;
    // A WAV whose data is followed by zeros to the end (a recorder's preallocation, a recording
    // saved after a crash): where the zeros begin; -1 otherwise.
    int64_t zeroTail = -1;
    // FLAC: the samples its stream information counts (written when the file was finished),
    // at this rate; -1 when it does not say.
    int64_t declaredSamples = -1;
    int sampleRate = 0;
    // WAV, AIFF: where the sound data begins; -1 when not found.
    int64_t dataStart = -1;
    // WAV, AIFF: the header's sizes are what a streaming writer puts when it cannot go back to
    // fill them in (0 or all ones, or SoX's near 2 GiB): the data runs to the end of the file,
    // and a count of frames in the header is not the sound's.
    bool lengthUnknown = false;
    // A header of the kind RIFF, RIFX or AIFF are: sizes of 32 bits, so no more than 4 GiB.
    bool narrowSizes = false;

    // The file ends where its container allows, but a stream begun in it never ends (an Ogg
    // stream without its end-of-stream page).
    bool unended = false;

    // The container declares more bytes than the file has.
    bool cut() const { return dataEnd >= 0 && fileSize >= 0 && dataEnd > fileSize; }
};

DeclaredSize declaredSizeOf(const std::string& path);
// The same of a file already open (the descriptor stays the caller's).
DeclaredSize declaredSizeOf(int fd);

// Why a WAV or AIFF file just written does not describe itself (its data larger than its header
// can say, the sizes never filled in); empty when it does, or is of another kind.
std::string headerProblemOf(const std::string& path);

}  // namespace talwyn::media
