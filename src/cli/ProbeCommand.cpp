#include "cli/CliCommands.h"

#include "cli/ShownText.h"
#include "media/input/Probe.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace talwyn::cli {
namespace {

// The probe's description with the file's name, its first line, shown safely. The name is taken
// off by its length, not at a line's end: a name may hold a newline too.
std::string described(const media::Probe& probe, const std::string& file) {
    const std::string text = probe.FileInfoText();
    const std::string head = "文件: " + file + "\n";
    if (text.compare(0, head.size(), head) != 0) {
        // Not the layout expected: each line on its own, at the price of a newline in the name.
        std::string shown;
        for (size_t start = 0; start < text.size();) {
            const size_t end = std::min(text.find('\n', start), text.size());
            shown += shownText(std::string_view(text).substr(start, end - start));
            shown += end < text.size() ? "\n" : "";
            start = end + 1;
        }
        return shown;
    }
    return "文件: " + shownText(file) + "\n" + text.substr(head.size());
}

}  // namespace

int runProbe(const std::vector<std::string>& files) {
    if (files.empty()) {
        std::fputs("talwynwav-cli: probe needs at least one file\n", stderr);
        return 2;
    }
    int status = 0;
    for (const std::string& file : files) {
        media::Probe probe;
        if (probe.LoadFile(file)) {
            std::fputs((described(probe, file) + "\n").c_str(), stdout);
        } else {
            std::fprintf(stderr, "talwynwav-cli: %s\n", shownText(probe.LastErrMsg()).c_str());
            status = 1;
        }
    }
    return status;
}

}  // namespace talwyn::cli
