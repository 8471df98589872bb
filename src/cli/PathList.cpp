/*
 * Turns the text of a path list, read whole from a file or from standard input, into paths added
 * after the caller's own; readPathList does the reading and splitPathList cuts the text at each
 * newline or NUL.
 */
#include "cli/PathList.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>

namespace talwyn::cli {

std::vector<std::string> splitPathList(std::string_view text, bool nulSeparated) {
    std::vector<std::string> paths;
    const char separator = nulSeparated ? '\0' : '\n';
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view path = text.substr(start, end - start);
        if (!nulSeparated && !path.empty() && path.back() == '\r') {
            path.remove_suffix(1);
        }
        if (!path.empty()) {
            paths.emplace_back(path);
        }
        // A separator at the very end leaves start equal to the size and ends the loop, so a
        // closing newline adds no empty entry; "a\n\nb\n" gives two paths.
        start = end + 1;
    }
    return paths;
}

bool readPathList(const std::string& source, bool nulSeparated, std::vector<std::string>& paths,
                  std::string& error) {
    std::string text;
    if (source == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        std::ifstream file(source, std::ios::binary);
        if (!file) {
            error = "无法读取列表 " + source + ": " + std::strerror(errno);
            return false;
        }
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    for (std::string& path : splitPathList(text, nulSeparated)) {
        paths.push_back(std::move(path));
    }
    return true;
}

}  // namespace talwyn::cli
