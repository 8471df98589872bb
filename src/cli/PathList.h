#pragma once

#include <string>
#include <string_view>
#include <vector>

// A list of paths given to talwynwav-cli convert --from-list: one a line, or NUL-separated for
// names that may hold a line break. Names are bytes, as given.

namespace talwyn::cli {

// The paths of the list's text, empty entries left out; a line's closing "\r" (a list written
// on Windows) is not part of its path.
std::vector<std::string> splitPathList(std::string_view text, bool nulSeparated);

// Reads the paths of a list ("-" for standard input) after those already in paths; false with a
// reason.
bool readPathList(const std::string& source, bool nulSeparated, std::vector<std::string>& paths,
                  std::string& error);

}  // namespace talwyn::cli
