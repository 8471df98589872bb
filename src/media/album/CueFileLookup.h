#pragma once

#include <string>
#include <string_view>
#include <vector>

// Which file a sheet's FILE line means. Sheets often name a file that is not there as written:
// the image was compressed after ripping (the sheet says "CDImage.wav", the folder holds
// "CDImage.ape"), renamed along with the sheet, or the name differs in case (written on
// Windows). The rules, first match wins:
//  1. the name exactly;
//  2. the name ignoring the case of ASCII letters;
//  3. the name's stem with an audio extension (exactly, then ignoring case);
//  4. for a sheet with a single FILE, an audio file with the sheet's own stem.
// When several files fit a rule, lossless formats come before lossy ones (FLAC, APE, WavPack,
// TTA, TAK, WAV … then M4A, MP3, Ogg …).
//
// A name may lead elsewhere: a relative name with folders is taken relative to the sheet's
// folder as it is, unchecked (the caller opens it with the program's safe opener, and says so
// when it cannot). An absolute name is looked for by its last part beside the sheet first (the
// sheet was moved with its audio), then as it is; a Windows one ("C:\Rips\CDImage.wav") by its
// last part only. Backslashes separate folders, as on Windows.
//
// Pure: it looks at the listing it is given, never at the disk.

namespace talwyn::media {

enum class CueFileMatch {
    Exact,
    IgnoringCase,
    OtherExtension,  // rule 3
    SheetStem,       // rule 4
    Elsewhere,       // a name with folders, taken as written
    Missing,
};

struct CueFileChoice {
    CueFileMatch match = CueFileMatch::Missing;
    std::string path;  // the file to read: in the sheet's folder, or as the name says
    // For the user when the name was not taken as written, e.g. "CUE 中的 CDImage.wav 不存在，
    // 改用 CDImage.ape"; empty for Exact and Elsewhere.
    std::string note;

    bool found() const { return match != CueFileMatch::Missing; }
};

class CueFileLookup {
  public:
    // folderNames: the names in the sheet's folder; fileName: the FILE line's name; sheetStem:
    // the sheet's file name without ".cue"; singleFile: the sheet has one FILE line.
    static CueFileChoice find(const std::string& sheetFolder,
                              const std::vector<std::string>& folderNames,
                              const std::string& fileName, const std::string& sheetStem,
                              bool singleFile);

    // Whether a file name ends in the extension of an audio format a disc image comes in.
    static bool audioName(std::string_view name);
};

}  // namespace talwyn::media
