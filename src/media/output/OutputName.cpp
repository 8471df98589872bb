/*
 * Builds output file names. It splits a name into stem and extension, cleans text into a usable
 * stem, moves a name into an output folder with a new extension, and adds or removes the
 * incomplete mark. It also finds a free variant stem_n that fits the folder's name length limit.
 * Lengths are counted in bytes and cut only at UTF-8 character starts.
 */
#include "media/output/OutputName.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace talwyn::media {
namespace {

size_t nameStartOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

size_t leadingDots(const std::string& name) {
    const size_t first = name.find_first_not_of('.');
    return first == std::string::npos ? name.size() : first;
}

}  // namespace

NameParts splitName(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    // A dot among the leading dots starts no extension: .bashrc and ..x have none, a.tar.gz splits
    // as a.tar and .gz, and ..x.y splits as ..x and .y.
    if (dot == std::string::npos || dot < leadingDots(fileName)) {
        return {fileName, {}};
    }
    return {fileName.substr(0, dot), fileName.substr(dot)};
}

std::string safeFileStem(const std::string& text) {
    std::string stem;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            continue;
        }
        stem.push_back(std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos ? '_' : c);
    }
    // Leading spaces and dots and trailing spaces are dropped: " .a b. " becomes "a b."; if
    // nothing is left, the stem is "_".
    const size_t first = stem.find_first_not_of(" .");
    const size_t last = stem.find_last_not_of(' ');
    stem = first == std::string::npos ? std::string() : stem.substr(first, last - first + 1);
    return stem.empty() ? "_" : stem;
}

std::string withExtension(const std::string& fileName, const std::string& ext) {
    std::string stem = splitName(fileName).stem;
    // Trailing dots of the stem go, but never a hidden name's leading dots: song..mp3 with .ogg
    // gives song.ogg (its stem is song.), and a stem of ... stays ..., since npos + 1 wraps to 0.
    const size_t keep = std::max(leadingDots(stem), stem.find_last_not_of('.') + 1);
    stem.resize(std::min(stem.size(), keep));
    return stem + ext;
}

std::string outputPathFor(const std::string& inputPath, const std::string& folder,
                          const std::string& ext) {
    return folder + '/' + withExtension(inputPath.substr(nameStartOf(inputPath)), ext);
}

std::string outcomeName(const std::string& path, const std::string& inputPath, bool incomplete) {
    const std::string mark = kIncompleteMark;
    const auto marked = [&](const std::string& stem) {
        return stem.size() > mark.size() && stem.ends_with(mark);
    };
    const size_t nameStart = nameStartOf(path);
    const NameParts parts = splitName(path.substr(nameStart));
    const std::string folder = path.substr(0, nameStart);
    if (!incomplete) {
        // A complete outcome loses the mark ending its stem, unless the input's own stem ends with
        // the mark too; then the mark belongs to the name.
        if (!marked(parts.stem) ||
            marked(splitName(inputPath.substr(nameStartOf(inputPath))).stem)) {
            return path;
        }
        return folder + parts.stem.substr(0, parts.stem.size() - mark.size()) + parts.extension;
    }
    if (marked(parts.stem)) {
        return path;
    }
    const size_t nameMax = longestNameFor(path);
    // The mark's bytes are reserved before fitting, so stem, mark and extension together stay
    // within the folder's limit.
    const std::string fitted =
        nameMax > mark.size() ? fittedVariant(path, 0, nameMax - mark.size()) : std::string();
    if (fitted.empty()) {
        return path;  // no room for the mark: the claim shortens the name as it can
    }
    const NameParts shortened = splitName(fitted.substr(nameStart));
    return folder + shortened.stem + mark + shortened.extension;
}

std::string nameVariant(const std::string& path, int n) {
    return fittedVariant(path, n, std::string::npos);
}

std::string fittedVariant(const std::string& path, int n, size_t nameMax) {
    const size_t nameStart = nameStartOf(path);
    NameParts parts = splitName(path.substr(nameStart));
    std::string suffix;
    if (n != 0) {
        suffix = '_';
        suffix += std::to_string(n);
    }
    std::string& stem = parts.stem;
    const size_t fixed = suffix.size() + parts.extension.size();
    if (nameMax != std::string::npos && stem.size() + fixed > nameMax) {
        if (fixed >= nameMax) {
            return {};
        }
        size_t cut = nameMax - fixed;
        // Steps back over UTF-8 continuation bytes (10xxxxxx) so a whole character is dropped.
        // Example: with a 255-byte limit, .flac and _3 leave 248 bytes for the stem, and fewer if
        // byte 248 continues a character.
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) {
            --cut;  // not inside a character
        }
        // A hidden name cut down to its dots would be no name at all.
        if (cut == 0 || cut <= leadingDots(stem)) {
            return {};
        }
        stem.resize(cut);
    }
    return path.substr(0, nameStart) + stem + suffix + parts.extension;
}

size_t longestNameIn(const std::string& folder) {
    // pathconf returns -1 on error or when there is no limit; 255 is used then.
    const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return longest > 0 ? size_t(longest) : 255;
}

size_t longestNameFor(const std::string& path) {
    const size_t slash = path.rfind('/');
    return longestNameIn(slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : path.substr(0, slash));
}

bool occupied(const std::string& path) {
    struct stat status {};
    // lstat does not follow links, so a link, even one leading nowhere, counts as occupied.
    return ::lstat(path.c_str(), &status) == 0;
}

std::string firstFreeVariant(const std::string& path, bool overwrite,
                             const std::function<bool(const std::string&)>& taken) {
    const size_t nameMax = longestNameFor(path);
    for (int n = 0; n < kMostVariants; ++n) {
        const std::string candidate = fittedVariant(path, n, nameMax);
        // The bare name (n = 0) is returned as is when overwriting. An empty candidate, meaning no
        // variant fits, ends the search, and so does using up kMostVariants tries.
        if (candidate.empty() || (n == 0 && overwrite) || !taken(candidate)) {
            return candidate;
        }
    }
    return {};
}

}  // namespace talwyn::media
