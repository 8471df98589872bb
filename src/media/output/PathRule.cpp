/*
 * Resolves names to one absolute spelling, and compares two names by device and inode when both
 * exist, falling back to comparing those spellings.
 */
#include "media/output/PathRule.h"

#include <sys/stat.h>

#include <filesystem>

namespace talwyn::media {

std::string normalPath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) {
        return path;
    }
    // weakly_canonical resolves links only in the part that exists; on failure the absolute path
    // is only tidied lexically, without resolving links.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal().string() : canonical.string();
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0) {
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }
    return normalPath(a) == normalPath(b);
}

}  // namespace talwyn::media
