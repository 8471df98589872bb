#include "cli/WorkList.h"
#include "joblist/OutputNaming.h"
#include "media/output/OutputTarget.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <string>

using namespace talwyn;

namespace {

struct NameCase {
    std::string input;    // the input's file name
    std::string ext;      // the profile's extension
    std::string output;   // the output's name in an empty folder
    std::string variant;  // its name when that is taken
};

std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

void touch(const std::string& path) {
    std::ofstream(path).put('x');
}

// The window names a row's output when it is added (and again at start).
std::pair<std::string, std::string> windowNames(const NameCase& c) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    const auto taken = [](const QString& path) { return joblist::OutputNaming::occupied(path); };
    const QString wanted = joblist::OutputNaming::outputPath(
        QString::fromStdString("/in/" + c.input), folder, QString::fromStdString(c.ext));
    const QString first = joblist::OutputNaming::uniquePath(wanted, false, taken);
    touch(first.toStdString());
    const QString second = joblist::OutputNaming::uniquePath(wanted, false, taken);
    const auto name = [&](const QString& path) {
        return path.mid(folder.size() + 1).toStdString();
    };
    return {name(first), name(second)};
}

// The engine takes a wanted name when the task starts.
std::pair<std::string, std::string> claimedNames(const std::string& folder,
                                                 const std::string& wanted) {
    media::OutputNames names;
    const auto noInput = [](const std::string&) { return false; };
    const std::string first = names.claim(wanted, false, noInput);
    names.release(first);
    touch(first);
    const std::string second = names.claim(wanted, false, noInput);
    names.release(second);
    return {first.substr(folder.size() + 1), second.substr(folder.size() + 1)};
}

// The command-line tool wants the input's name in the output folder, and the engine takes it.
std::pair<std::string, std::string> cliNames(const NameCase& c) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    cli::WorkItem item;
    item.name = "/in/" + c.input;
    return claimedNames(folder, cli::wantedOutputOf(item, folder, c.ext));
}

// A name the window chose, taken by the engine when the batch starts.
std::pair<std::string, std::string> engineNames(const NameCase& c) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    return claimedNames(folder, folder + "/" + c.output);
}

}  // namespace

// Odd names get the same output name, and the same "_1" when it is taken, whichever way they
// go: added in the window, named on the command line, or taken by the engine at start.
TEST(OutputNameAgreement, WindowCommandLineAndEngineNameAlike) {
    const std::string longName = repeated("歌", 100);  // 300 bytes: too long for any folder
    const NameCase cases[] = {
        {"clip.avi", ".mp3", "clip.mp3", "clip_1.mp3"},
        {"a.tar.gz", ".wav", "a.tar.wav", "a.tar_1.wav"},
        {"song.flac.mp3", ".wav", "song.flac.wav", "song.flac_1.wav"},
        {"noext", ".wav", "noext.wav", "noext_1.wav"},
        {"clip.avi", "", "clip", "clip_1"},
        // A hidden file's name is all stem: it keeps it whole and stays hidden.
        {".flac", ".wav", ".flac.wav", ".flac_1.wav"},
        {".wav", ".wav", ".wav.wav", ".wav_1.wav"},
        {".wav", "", ".wav", ".wav_1"},
        {".a.b", ".wav", ".a.wav", ".a_1.wav"},
        {"...", ".wav", "....wav", "....wav_1"},
        // Dots a name ends with do not run into the new extension.
        {"song.", ".wav", "song.wav", "song_1.wav"},
        {"song..mp3", ".wav", "song.wav", "song_1.wav"},
        {".a.", ".wav", ".a.wav", ".a_1.wav"},
        {"歌 曲 (1).flac", ".wav", "歌 曲 (1).wav", "歌 曲 (1)_1.wav"},
        // Shortened at a character, extension and "_N" kept: 83 characters of 3 bytes fit
        // beside ".wav" (253 bytes) and beside "_1.wav" (255).
        {longName + ".flac", ".wav", repeated("歌", 83) + ".wav", repeated("歌", 83) + "_1.wav"},
        {repeated("a", 300), ".mp3", repeated("a", 251) + ".mp3", repeated("a", 249) + "_1.mp3"},
    };
    {
        QTemporaryDir dir;
        ASSERT_EQ(media::longestNameIn(dir.path().toStdString()), 255u)
            << "the long names assume the usual file systems";
    }
    for (const NameCase& c : cases) {
        const std::pair expected{c.output, c.variant};
        EXPECT_EQ(windowNames(c), expected) << "window: " << c.input << " " << c.ext;
        EXPECT_EQ(cliNames(c), expected) << "command line: " << c.input << " " << c.ext;
        EXPECT_EQ(engineNames(c), expected) << "engine: " << c.input << " " << c.ext;
    }
}

// No name of a visible input becomes hidden, and no name loses its stem, whatever is swapped
// or added.
TEST(OutputNameAgreement, NamesKeepAStemAndStayVisible) {
    for (const char* name : {"a", "a.", "a..", "a.b.", "a.wav", "a..wav", "_.wav", "a b.c d"}) {
        for (const char* ext : {"", ".wav", ".tar.gz"}) {
            const std::string output = media::withExtension(name, ext);
            ASSERT_FALSE(output.empty()) << name;
            EXPECT_NE(output.front(), '.') << name << " " << ext;
            for (int n = 0; n < 3; ++n) {
                const std::string variant = media::nameVariant("/out/" + output, n);
                EXPECT_NE(variant[5], '.') << variant;
                EXPECT_FALSE(media::splitName(variant.substr(5)).stem.empty()) << variant;
            }
        }
    }
    for (const char* name : {".a", "..a", ".a.b", ".", "..."}) {
        const std::string output = media::withExtension(name, ".wav");
        EXPECT_EQ(output.rfind(media::splitName(name).stem, 0), 0u)
            << name << ": the hidden stem is kept whole";
        EXPECT_FALSE(media::splitName(output).stem.empty()) << name;
    }
}
