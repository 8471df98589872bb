/*
 * Picks the file a CUE sheet's FILE line stands for, looking only at a listing of the sheet's
 * folder that the caller supplies. find first normalizes the name: backslashes become slashes and
 * leading "./" parts are removed. A relative name with folders is sent out as Elsewhere at once.
 * Any other name is tried against the listing by its base name: exactly, then ignoring ASCII case,
 * then under another audio extension, and finally under the sheet's own stem.
 */
#include "media/album/CueFileLookup.h"

#include <algorithm>
#include <optional>

namespace talwyn::media {
namespace {

// Lossless first: the better copy when a folder holds two.
const std::string_view kAudioExtensions[] = {
    "flac", "ape", "wv",  "tta", "tak", "ofr", "wav",  "w64", "rf64", "aiff", "aif", "caf",
    "m4a",  "mka", "dsf", "dff", "mp3", "ogg", "opus", "mpc", "wma",  "ac3",  "dts"};

// Folds only ASCII A to Z; the bytes of UTF-8 multibyte characters pass unchanged, so non-Latin
// names must match exactly.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// A leading dot is not an extension: ".flac" keeps its whole name as its stem, while "a.b.wav" has
// the stem "a.b".
std::string_view stemOf(std::string_view name) {
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

// The rank of a name's audio extension (lower is better), or none.
std::optional<size_t> audioRank(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    const std::string_view extension = name.substr(dot + 1);
    // The rank is the position in kAudioExtensions: "CDImage.flac" ranks 0 and "CDImage.mp3" ranks
    // 16, so the FLAC copy wins.
    for (size_t i = 0; i < std::size(kAudioExtensions); ++i) {
        if (sameIgnoringCase(extension, kAudioExtensions[i])) {
            return i;
        }
    }
    return std::nullopt;
}

// The best audio file of the listing whose stem is stem: exactly, else ignoring case.
std::optional<std::string> audioWithStem(const std::vector<std::string>& names,
                                         std::string_view stem) {
    // An exact stem match anywhere in the listing beats any match that only ignores case, whatever
    // its rank.
    for (const bool ignoreCase : {false, true}) {
        const std::string* best = nullptr;
        size_t bestRank = 0;
        for (const std::string& name : names) {
            const auto rank = audioRank(name);
            const std::string_view s = stemOf(name);
            const bool same = ignoreCase ? sameIgnoringCase(s, stem) : s == stem;
            // The strict comparison keeps the earliest listed name when two names share a rank.
            if (rank && same && (!best || *rank < bestRank)) {
                best = &name;
                bestRank = *rank;
            }
        }
        if (best) {
            return *best;
        }
    }
    return std::nullopt;
}

// An empty folder yields the bare name, and a folder that already ends in a slash gets no second
// one.
std::string joined(const std::string& folder, std::string_view name) {
    if (folder.empty()) {
        return std::string(name);
    }
    return folder.back() == '/' ? folder + std::string(name) : folder + "/" + std::string(name);
}

// Receives names whose backslashes are already slashes, so "C:\Rips\x.wav" arrives as
// "C:/Rips/x.wav"; a leading "//" also counts.
bool windowsAbsolute(std::string_view name) {
    const bool drive = name.size() >= 3 && ((lower(name[0]) >= 'a' && lower(name[0]) <= 'z')) &&
                       name[1] == ':' && name[2] == '/';
    return drive || name.substr(0, 2) == "//";
}

}  // namespace

bool CueFileLookup::audioName(std::string_view name) {
    return audioRank(name).has_value();
}

CueFileChoice CueFileLookup::find(const std::string& sheetFolder,
                                  const std::vector<std::string>& folderNames,
                                  const std::string& fileName, const std::string& sheetStem,
                                  bool singleFile) {
    std::string name = fileName;
    std::replace(name.begin(), name.end(), '\\', '/');
    // Every leading "./" goes, so "././CD.wav" is looked up as "CD.wav".
    while (name.substr(0, 2) == "./") {
        name.erase(0, 2);
    }
    const size_t slash = name.rfind('/');
    const bool absolute = !name.empty() && name.front() == '/';
    // Example: "Disc 1\CDImage.wav" becomes "Disc 1/CDImage.wav" and is returned joined to the
    // sheet's folder, without the listing being consulted.
    if (slash != std::string::npos && !absolute && !windowsAbsolute(name)) {
        return {CueFileMatch::Elsewhere, joined(sheetFolder, name), {}};
    }
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const auto chosen = [&](CueFileMatch match, const std::string& found) {
        CueFileChoice choice{match, joined(sheetFolder, found), {}};
        if (match != CueFileMatch::Exact) {
            choice.note = "CUE 中的 " + fileName + " 不存在，改用 " + found;
        }
        return choice;
    };
    // An empty base (an empty name, or one ending in a slash) skips the three name rules.
    if (!base.empty()) {
        if (std::find(folderNames.begin(), folderNames.end(), base) != folderNames.end()) {
            return chosen(CueFileMatch::Exact, base);
        }
        for (const std::string& candidate : folderNames) {
            if (sameIgnoringCase(candidate, base)) {
                return chosen(CueFileMatch::IgnoringCase, candidate);
            }
        }
        if (const auto other = audioWithStem(folderNames, stemOf(base))) {
            return chosen(CueFileMatch::OtherExtension, *other);
        }
    }
    if (singleFile) {
        if (const auto own = audioWithStem(folderNames, sheetStem)) {
            return chosen(CueFileMatch::SheetStem, *own);
        }
    }
    // Only a name starting with a slash reaches this return; a drive-letter name that no rule
    // matched ends as Missing.
    if (absolute) {
        return {CueFileMatch::Elsewhere, name, {}};
    }
    return {CueFileMatch::Missing, {}, "CUE 中的 " + fileName + " 不存在"};
}

}  // namespace talwyn::media
