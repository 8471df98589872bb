#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Writes small test media with the FFmpeg libraries: a moving test picture (MPEG-4 video) and a
// tone (16-bit PCM), in the container the file name's extension asks for.

namespace talwyn::test {

struct MediaSpec {
    double seconds = 2.0;
    bool video = true;
    int width = 320, height = 240, fps = 25;
    // The shape of a pixel, width to height, written in the video's own header.
    int pixelWidth = 1, pixelHeight = 1;
    // A still picture: black with a white block in its top left corner, to see how it is turned.
    bool cornerMark = false;
    // Solid pictures instead: picture i has colour i of the list (the rest the last one), as Y,
    // U and V, to tell which file a player shows and whether it is the first picture.
    std::vector<std::array<uint8_t, 3>> solidYuv;
    // A display matrix that shows the pictures turned clockwise by this many degrees (a multiple
    // of 90), after mirroring them left-right when asked (MP4 and MOV only).
    int displayTurn = 0;
    bool displayMirror = false;
    bool audio = true;
    int sampleRate = 44100, channels = 2;
    // The sound's depth: 16, 24 or 32 bits, or 32-bit floating point. The codec follows the
    // extension: MP3 for ".mp3", FLAC for ".flac", AAC for ".m4a", Vorbis for ".ogg", else PCM
    // of that depth.
    int bits = 16;
    bool floatSamples = false;
    // Samples per frame of the sound's encoder; 0: the encoder's own choice (FLAC: 4096 is what
    // the reference encoder writes, where the libraries choose 4608).
    int frameSize = 0;
    // The sound's encoder by name (e.g. "pcm_s16be", "wmav2"), instead of the extension's choice.
    std::string audioCodec;
    // Options of the muxer, e.g. {"live", "1"} for a Matroska file written as a live stream.
    std::vector<std::pair<std::string, std::string>> muxerOptions;
    // A JPEG cover picture of this size (width 0: none), and text tags, for the file.
    int coverWidth = 0, coverHeight = 0;
    std::vector<std::pair<std::string, std::string>> tags = {{"title", "测试音轨"}};
};

// Returns an empty text on success, else what failed.
std::string makeMedia(const std::string& path, const MediaSpec& spec);

// A still picture file of a solid colour (shade: its grey level, to tell two apart): PNG for a
// name ending in ".png" (any case), else JPEG. Returns an empty text, or what failed.
std::string makePicture(const std::string& path, int width, int height, int shade = 200);

}  // namespace talwyn::test
