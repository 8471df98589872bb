/*
 * Turns the UTF-8 text of a CUE sheet into a CueSheet. parse removes byte-order marks and splits
 * the text into lines. It feeds each non-blank trimmed line to a Parser, which dispatches on the
 * line's first word. The Parser's one piece of state is track_, the last TRACK read. Lines read
 * before any TRACK describe the disc, and lines after it describe that track. The first line that
 * fails ends the parse, clearing the sheet and keeping only the error.
 */
#include "media/album/CueSheet.h"

#include "media/album/Utf8.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace talwyn::media {
namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// Only spaces and tabs are trimmed; other whitespace, such as a stray vertical tab, is later
// refused as a control character.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// The first word of s and what follows it, both trimmed.
std::pair<std::string_view, std::string_view> firstWord(std::string_view s) {
    s = trimmed(s);
    size_t end = 0;
    while (end < s.size() && !blank(s[end])) {
        ++end;
    }
    return {s.substr(0, end), trimmed(s.substr(end))};
}

// A value as written: between its first and last quote when it starts with one (quotes
// inside are part of it), else the text itself.
std::string unquoted(std::string_view value) {
    // Example: "\"Live \"Encore\"\"" gives Live "Encore". A lone opening quote, as in "\"Title",
    // gives everything after it, because the last quote is then at position 0.
    value = trimmed(value);
    if (value.empty() || value.front() != '"') {
        return std::string(value);
    }
    const size_t closing = value.rfind('"');
    return std::string(closing > 0 ? value.substr(1, closing - 1) : value.substr(1));
}

// Digits only, at most maxDigits of them.
bool number(std::string_view s, size_t maxDigits, int64_t& value) {
    // The digit limit bounds the value before it is built: the longest number read has six digits,
    // so the value cannot overflow.
    if (s.empty() || s.size() > maxDigits) {
        return false;
    }
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

// mm:ss:ff in frames; the minutes may pass 99 (an image of more than 99 minutes).
bool time(std::string_view s, int64_t& frames) {
    const size_t first = s.find(':');
    const size_t second = first == std::string_view::npos ? first : s.find(':', first + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    int64_t minutes = 0, seconds = 0, rest = 0;
    if (!number(s.substr(0, first), 6, minutes) ||
        !number(s.substr(first + 1, second - first - 1), 2, seconds) ||
        !number(s.substr(second + 1), 2, rest) || seconds >= 60 || rest >= kCueFramesPerSecond) {
        return false;
    }
    // Example: "03:25:40" gives (3 * 60 + 25) * 75 + 40 = 15415 frames. A third colon, as in
    // "1:2:3:4", leaves "3:4" as the frames, which number refuses.
    frames = (minutes * 60 + seconds) * kCueFramesPerSecond + rest;
    return true;
}

bool knownTrackType(const std::string& type) {
    static const std::array<const char*, 10> types = {
        "AUDIO",      "CDG",        "MODE1/2048", "MODE1/2352", "MODE2/2048",
        "MODE2/2324", "MODE2/2336", "MODE2/2352", "CDI/2336",   "CDI/2352"};
    return std::any_of(types.begin(), types.end(), [&](const char* t) { return type == t; });
}

bool knownFileType(const std::string& type) {
    static const std::array<const char*, 8> types = {"WAVE", "WAV",    "MP3",      "AIFF",
                                                     "FLAC", "BINARY", "MOTOROLA", "APE"};
    return std::any_of(types.begin(), types.end(), [&](const char* t) { return type == t; });
}

// REM DISCNUMBER: "2" or "2/3".
void discNumbers(std::string_view value, int& disc, int& total) {
    // With no slash, substr(0, npos) is the whole value. Example: "2/3" sets disc 2 and total 3,
    // while "2" sets only the disc. A part that is zero or not a number leaves its field as it
    // was.
    const size_t slash = value.find('/');
    int64_t n = 0;
    if (number(trimmed(value.substr(0, slash)), 3, n) && n > 0) {
        disc = int(n);
    }
    if (slash != std::string_view::npos && number(trimmed(value.substr(slash + 1)), 3, n) &&
        n > 0) {
        total = int(n);
    }
}

class Parser {
  public:
    explicit Parser(CueSheet& sheet) : sheet_(sheet) {}

    // The error of the line, empty when it is read.
    std::string line(std::string_view text, int lineNumber) {
        line_ = lineNumber;
        for (char c : text) {
            // Runs on the trimmed line, so the tabs that are allowed can only be inside it; any
            // other byte below 0x20, or DEL, marks the text as binary.
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
                return fault("含有控制字符，不是文本（不像是 CUE 文件）");
            }
        }
        const auto [word, rest] = firstWord(text);
        // Keywords match in any ASCII case, so "file" and "File" read as FILE.
        const std::string keyword = utf8::asciiUpper(word);
        // The disc fields and track fields are chosen by whether a TRACK has been read yet. ISRC
        // and FLAGS before the first TRACK, and unknown keywords, fall through to the empty result
        // and are passed over.
        if (keyword == "REM") {
            remark(rest);
        } else if (keyword == "TITLE") {
            (track_ ? track_->title : sheet_.title) = unquoted(rest);
        } else if (keyword == "PERFORMER") {
            (track_ ? track_->performer : sheet_.performer) = unquoted(rest);
        } else if (keyword == "SONGWRITER") {
            (track_ ? track_->songwriter : sheet_.songwriter) = unquoted(rest);
        } else if (keyword == "CATALOG") {
            sheet_.catalog = unquoted(rest);
        } else if (keyword == "CDTEXTFILE") {
            sheet_.cdTextFile = unquoted(rest);
        } else if (keyword == "FILE") {
            return file(rest);
        } else if (keyword == "TRACK") {
            return track(rest);
        } else if (keyword == "INDEX") {
            return index(rest);
        } else if (keyword == "PREGAP" || keyword == "POSTGAP") {
            return gap(keyword, rest);
        } else if (keyword == "ISRC" && track_) {
            track_->isrc = unquoted(rest);
        } else if (keyword == "FLAGS" && track_) {
            // Each word of the line becomes one flag in upper case, in the order written.
            for (std::string_view flags = rest; !flags.empty();) {
                const auto [flag, more] = firstWord(flags);
                track_->flags.push_back(utf8::asciiUpper(flag));
                flags = more;
            }
        }
        return {};
    }

  private:
    std::string fault(const std::string& what) const {
        return "第 " + std::to_string(line_) + " 行：" + what;
    }

    void remark(std::string_view rest) {
        const auto [word, value] = firstWord(rest);
        const std::string key = utf8::asciiUpper(word);
        if (key.empty()) {
            return;
        }
        if (track_) {
            // Inside a track every REM is kept as a track remark, including GENRE or DATE, which
            // before the first TRACK would set disc fields.
            track_->remarks.emplace_back(key, unquoted(value));
        } else if (key == "GENRE") {
            sheet_.genre = unquoted(value);
        } else if (key == "DATE") {
            sheet_.date = unquoted(value);
        } else if (key == "COMMENT") {
            sheet_.comment = unquoted(value);
        } else if (key == "DISCID") {
            sheet_.discId = unquoted(value);
        } else if (key == "DISCNUMBER") {
            discNumbers(unquoted(value), sheet_.discNumber, sheet_.totalDiscs);
        } else if (key == "TOTALDISCS") {
            int ignored = 0;
            // TOTALDISCS fills totalDiscs through the disc slot, so "3" sets it to 3 and anything
            // after a slash is dropped.
            discNumbers(unquoted(value), sheet_.totalDiscs, ignored);
        } else {
            sheet_.remarks.emplace_back(key, unquoted(value));
        }
    }

    std::string file(std::string_view rest) {
        // The count is checked before the entry is added, so at most kMaxFiles entries are stored.
        if (int(sheet_.files.size()) >= CueSheet::kMaxFiles) {
            return fault("FILE 太多（最多 " + std::to_string(CueSheet::kMaxFiles) + " 个）");
        }
        CueFile entry;
        entry.line = line_;
        const size_t closing = rest.rfind('"');
        // The quoted form needs a second quote after the first; the name runs to the last quote,
        // and the type is the first word after it.
        if (!rest.empty() && rest.front() == '"' && closing > 0) {
            entry.name = std::string(rest.substr(1, closing - 1));
            entry.type = utf8::asciiUpper(firstWord(rest.substr(closing + 1)).first);
        } else {
            // Unquoted: the last word is the type when it reads as one, not as part of a name.
            std::string_view name = rest;
            if (!name.empty() && name.front() == '"') {
                name.remove_prefix(1);
            }
            const size_t space = name.find_last_of(" \t");
            if (space != std::string_view::npos) {
                const std::string type = utf8::asciiUpper(name.substr(space + 1));
                // Example: in "CDImage.wav WAVE" the last word is a known type and the name
                // becomes "CDImage.wav". In "My Album.flac" the last word contains a dot and is
                // not a known type, so the whole text stays the name.
                if (knownFileType(type) || type.find('.') == std::string::npos) {
                    entry.type = type;
                    name = trimmed(name.substr(0, space));
                }
            }
            entry.name = std::string(name);
        }
        if (entry.name.empty()) {
            return fault("FILE 缺少文件名");
        }
        sheet_.files.push_back(std::move(entry));
        return {};
    }

    std::string track(std::string_view rest) {
        if (sheet_.files.empty()) {
            return fault("TRACK 之前没有 FILE");
        }
        const auto [numberText, typeText] = firstWord(rest);
        int64_t n = 0;
        if (!number(numberText, 2, n) || n < 1 || n > 99) {
            return fault("TRACK 的编号无效（应为 01 到 99）");
        }
        // Numbers must rise strictly but may skip, so 01, 02, 05 is read and 03 after 05 is
        // refused.
        if (!sheet_.tracks.empty() && n <= sheet_.tracks.back().number) {
            return fault("音轨 " + twoDigits(n) + " 的编号不大于前一音轨的 " +
                         twoDigits(sheet_.tracks.back().number));
        }
        const std::string type = utf8::asciiUpper(firstWord(typeText).first);
        if (type.empty()) {
            return fault("TRACK 缺少类型（如 AUDIO）");
        }
        if (!knownTrackType(type)) {
            return fault("不认识的音轨类型 " + type);
        }
        CueTrack entry;
        entry.number = int(n);
        entry.type = type;
        entry.line = line_;
        sheet_.tracks.push_back(std::move(entry));
        // A push_back may move the tracks, so track_ is set again right after it and always points
        // to the vector's last element.
        track_ = &sheet_.tracks.back();
        return {};
    }

    std::string index(std::string_view rest) {
        if (!track_) {
            return fault("INDEX 不在任何 TRACK 之内");
        }
        const auto [numberText, more] = firstWord(rest);
        int64_t n = 0;
        // Two digits at most already bound the index number to 0..99.
        if (!number(numberText, 2, n)) {
            return fault("INDEX 的编号无效（应为 00 到 99）");
        }
        int64_t frames = 0;
        if (!time(firstWord(more).first, frames)) {
            return fault("INDEX 的时间无效（应为 分:秒:帧，如 03:25:40）");
        }
        if (track_->index(int(n))) {
            return fault("音轨 " + twoDigits(track_->number) + " 的 INDEX " + twoDigits(n) +
                         " 重复");
        }
        // The index belongs to the most recent FILE. That FILE exists because a TRACK, which
        // requires a FILE, must come before any INDEX.
        track_->indexes.push_back(CueIndex{int(n), frames, int(sheet_.files.size()) - 1, line_});
        return {};
    }

    std::string gap(const std::string& keyword, std::string_view rest) {
        if (!track_) {
            return fault(keyword + " 不在任何 TRACK 之内");
        }
        int64_t frames = 0;
        if (!time(firstWord(rest).first, frames)) {
            return fault(keyword + " 的时间无效（应为 分:秒:帧）");
        }
        (keyword == "PREGAP" ? track_->pregapFrames : track_->postgapFrames) = frames;
        return {};
    }

    CueSheet& sheet_;
    CueTrack* track_ = nullptr;
    int line_ = 0;
};

}  // namespace

const CueIndex* CueTrack::index(int n) const {
    // Linear search over the sheet's order; with duplicates refused by the parser, at most one
    // index can match.
    for (const CueIndex& i : indexes) {
        if (i.number == n) {
            return &i;
        }
    }
    return nullptr;
}

std::string CueTrack::remark(std::string_view key) const {
    // The key is compared exactly, so the caller passes it in upper case, as remarks are stored;
    // the first remark with that key wins.
    for (const auto& [k, value] : remarks) {
        if (k == key) {
            return value;
        }
    }
    return {};
}

ParsedCueSheet CueSheet::parse(std::string_view text) {
    ParsedCueSheet result;
    // The size is checked on the raw text before anything else, byte-order marks included.
    if (text.size() > kMaxTextBytes) {
        result.error = "CUE 文件太大（超过 1 MiB），不像是 CUE 文件";
        return result;
    }
    // Repeated marks are all removed, so text with two leading marks still reads from its first
    // keyword.
    while (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    Parser parser(result.sheet);
    int lineNumber = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        // Blank lines are counted too, so the numbers in messages match the lines an editor shows.
        ++lineNumber;
        const std::string_view line = trimmed(text.substr(start, end - start));
        if (!line.empty()) {
            result.error = parser.line(line, lineNumber);
            if (!result.error.empty()) {
                result.sheet = CueSheet{};
                return result;
            }
        }
        // CR LF advances past both bytes, while a lone CR or LF advances one. At the final line
        // end is the text's size, start moves past it, and the loop ends.
        start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    }
    if (result.sheet.tracks.empty()) {
        result.error = "CUE 文件中没有音轨（TRACK），不是可用的 CUE 文件";
        result.sheet = CueSheet{};
    }
    return result;
}

std::string twoDigits(int64_t n) {
    char text[24];
    // "%02lld" pads to two digits without cutting longer numbers: 3 gives "03" and 123 gives
    // "123". The 24 bytes hold any long long with its sign.
    std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(n));
    return text;
}

}  // namespace talwyn::media
