#pragma once

#include <functional>
#include <string>

// Where a test stands between the look at a file to read and the reading of it, to change what
// the name leads to (in test builds only; elsewhere nothing happens).

namespace talwyn::media {

// Called once a file to read is open and found to be a regular file, before anything of it is
// read.
void inputChecked(const std::string& path);

// Test builds: the hook run there (empty: none). Not for use while files are being opened.
void setInputCheckedHook(std::function<void(const std::string& path)> hook);

}  // namespace talwyn::media
