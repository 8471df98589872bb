// Time to read a CUE sheet: decoding (with detection), parsing and laying out its tracks, on a
// sheet of 99 tracks (UTF-8, and GBK to time the detection) and one of 1 MiB, the largest taken.
// Usage: talwyn-cue-bench [--write DIR]   (DIR gets the sheets as files, for other readers)
//        talwyn-cue-bench --show RUNS FILE… (what is read of each sheet, and the time to decode
//                                            and parse it, on average over RUNS)

#include "media/album/AlbumLayout.h"
#include "media/album/CueSheet.h"
#include "media/album/SheetText.h"

#include <iconv.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace talwyn::media;

namespace {

std::string position(int frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", frames / 4500, frames / 75 % 60,
                  frames % 75);
    return text;
}

// 99 tracks of a long image, 1:30 apart, so that the later ones start past 99 minutes; padding
// lines a track make it larger.
std::string sheet(size_t paddingLines) {
    std::string s =
        "REM GENRE \"华语流行\"\r\nREM DATE 2003\r\nREM DISCNUMBER 2/3\r\nREM DISCID 9A0B3C63\r\n"
        "REM COMMENT \"ExactAudioCopy v1.6\"\r\nCATALOG 4988005123456\r\nPERFORMER \"群星\"\r\n"
        "TITLE \"华语金曲九十九首 第二辑\"\r\nFILE \"群星 - 华语金曲.flac\" WAVE\r\n";
    for (int t = 1; t <= 99; ++t) {
        char n[8];
        std::snprintf(n, sizeof n, "%02d", t);
        s +=
            std::string("  TRACK ") + n + " AUDIO\r\n    TITLE \"第" + n + "首 晴天 (现场版)\"\r\n";
        s += std::string("    PERFORMER \"周杰伦 & 群星\"\r\n    ISRC CNA010300") + n + "1\r\n";
        for (size_t p = 0; p < paddingLines; ++p) {
            s += "    REM COMMENT \"这一行只是为了让文件变大而写的说明文字 padding line\"\r\n";
        }
        const int start = (t - 1) * 90 * 75;
        if (t > 1) {
            s += "    INDEX 00 " + position(start - 150) + "\r\n";
        }
        s += "    INDEX 01 " + position(start) + "\r\n";
    }
    return s;
}

std::string inGbk(const std::string& utf8) {
    const iconv_t cd = ::iconv_open("GBK", "UTF-8");
    std::string out(utf8.size() * 2, '\0');
    char* in = const_cast<char*>(utf8.data());
    char* to = out.data();
    size_t inLeft = utf8.size(), toLeft = out.size();
    if (cd == reinterpret_cast<iconv_t>(-1) ||
        ::iconv(cd, &in, &inLeft, &to, &toLeft) == size_t(-1)) {
        std::perror("iconv");
        std::exit(1);
    }
    ::iconv_close(cd);
    out.resize(out.size() - toLeft);
    return out;
}

template <typename F>
double microsecondsEach(int runs, F&& f) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        f();
    }
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    return took.count() / runs;
}

std::string orDash(const std::string& s) {
    return s.empty() ? "-" : s;
}

// One line of what a sheet gives, in the fields bench/cue_parse.sh sets beside another reader's.
int show(int runs, int count, char** files) {
    for (int i = 0; i < count; ++i) {
        std::ifstream in(files[i], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        const SheetTextResult text = SheetText::decode(bytes);
        const ParsedCueSheet parsed = CueSheet::parse(text.text);
        const double took =
            microsecondsEach(runs, [&] { (void)CueSheet::parse(SheetText::decode(bytes).text); });
        const CueSheet& s = parsed.sheet;
        if (!text.ok() || !parsed.ok()) {
            std::printf("%s\tours\terror: %s%s\n", files[i], text.error.c_str(),
                        parsed.error.c_str());
            continue;
        }
        const auto& tracks = s.tracks;
        const int64_t firstLength = tracks.size() > 1 && tracks[0].index(1) && tracks[1].index(1)
                                        ? tracks[1].index(1)->frames - tracks[0].index(1)->frames
                                        : -1;
        const CueIndex* last = tracks.back().index(1);
        std::printf(
            "%s\tours\ttracks=%zu\ttitle=%s\ttrack2=%s\tgenre=%s\tdisc=%d/%d\tlast_start=%s\t"
            "track1_frames=%lld\tus=%.0f\n",
            files[i], tracks.size(), orDash(s.title).c_str(),
            orDash(tracks.size() > 1 ? tracks[1].title : "").c_str(), orDash(s.genre).c_str(),
            s.discNumber, s.totalDiscs, last ? position(int(last->frames)).c_str() : "-",
            static_cast<long long>(firstLength), took);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--show") {
        return show(argc > 2 ? std::atoi(argv[2]) : 1, argc - 3, argv + 3);
    }
    std::string big = sheet(0);
    const size_t perLine = sheet(1).size() - big.size();  // 99 padding lines' worth
    big = sheet((SheetText::kMaxBytes - big.size()) / perLine);
    const struct {
        const char* name;
        std::string bytes;
        int runs;
    } sheets[] = {
        {"99.cue", sheet(0), 2000},
        {"99-gbk.cue", inGbk(sheet(0)), 500},
        {"1mib.cue", big, 20},
        {"1mib-gbk.cue", inGbk(big), 5},
    };
    if (argc == 3 && std::string(argv[1]) == "--write") {
        for (const auto& s : sheets) {
            std::ofstream(std::string(argv[2]) + "/" + s.name, std::ios::binary) << s.bytes;
        }
    }
    // The first detection builds the tables of common characters; not part of a sheet's time.
    (void)SheetText::decode(sheets[1].bytes);

    std::printf("%-14s %9s %9s %11s %9s %10s %11s\n", "sheet", "bytes", "encoding", "decode_us",
                "parse_us", "layout_us", "total_us");
    for (const auto& s : sheets) {
        const SheetTextResult text = SheetText::decode(s.bytes);
        const ParsedCueSheet parsed = CueSheet::parse(text.text);
        const std::vector<FileExtent> extents = {{44100, -1}};
        const AlbumLayout layout = AlbumLayout::of(parsed.sheet, extents);
        if (!text.ok() || !parsed.ok() || !layout.ok() || layout.tracks.size() != 99) {
            std::fprintf(stderr, "%s: not read: %s%s%s\n", s.name, text.error.c_str(),
                         parsed.error.c_str(), layout.error.c_str());
            return 1;
        }
        const double decode = microsecondsEach(s.runs, [&] { (void)SheetText::decode(s.bytes); });
        const double parse = microsecondsEach(s.runs, [&] { (void)CueSheet::parse(text.text); });
        const double lay =
            microsecondsEach(s.runs, [&] { (void)AlbumLayout::of(parsed.sheet, extents); });
        std::printf("%-14s %9zu %9s %11.1f %9.1f %10.1f %11.1f\n", s.name, s.bytes.size(),
                    text.encoding.c_str(), decode, parse, lay, decode + parse + lay);
    }
    return 0;
}
