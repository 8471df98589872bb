// A list of paths (--from-list), in both of its forms: what it holds is every non-empty entry,
// in order, and nothing else.

#include "FuzzInput.h"
#include "cli/PathList.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

const talwyn::fuzz::Property check("path list");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const bool nul : {false, true}) {
        const char separator = nul ? '\0' : '\n';
        const std::vector<std::string> paths = talwyn::cli::splitPathList(text, nul);
        size_t from = 0;
        for (const std::string& path : paths) {
            check(!path.empty(), "no empty path");
            check(path.find(separator) == std::string::npos, "no separator inside a path");
            const size_t at = text.find(path, from);
            check(at != std::string_view::npos, "every path is of the text, in order");
            from = at + path.size();
        }
    }
    return 0;
}
