#include "media/input/ProbeCache.h"
#include "support/MediaMaker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>

using talwyn::media::ProbeCache;
using talwyn::test::makeMedia;
using talwyn::test::MediaSpec;

namespace fs = std::filesystem;

namespace {

MediaSpec sound(double seconds) {
    MediaSpec spec;
    spec.video = false;
    spec.seconds = seconds;
    return spec;
}

// Sets the file's times back to what they were, to the nanosecond, as a copy that keeps times
// does.
void setTimes(const std::string& path, const struct stat& before) {
    const timespec times[2] = {before.st_atim, before.st_mtim};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

// A file is probed once while it stays as it was; any change to it, even one that keeps its
// size and modification time, is probed again; a refusal holds as long as the file is as it was.
TEST(ProbeCache, ProbesAFileOnceUntilItChanges) {
    const fs::path folder = fs::temp_directory_path() / ("probe-cache-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string file = (folder / "a.wav").string();
    ASSERT_EQ(makeMedia(file, sound(1.0)), "");
    ProbeCache cache;
    std::string error;
    const auto durationNow = [&]() -> int64_t {
        const auto probed = cache.load(file, {}, error);
        return probed ? probed->info.Duration : -1;
    };

    const struct {
        const char* step;
        std::function<void()> change;
        int64_t probes;  // the count after the step
        double seconds;  // what the probe says
    } steps[] = {
        {"first look", [] {}, 1, 1.0},
        {"again, unchanged", [] {}, 1, 1.0},
        {"rewritten longer", [&] { ASSERT_EQ(makeMedia(file, sound(2.0)), ""); }, 2, 2.0},
        {"rewritten, same size and time",
         [&] {
             struct stat before {};
             stat(file.c_str(), &before);
             ASSERT_EQ(makeMedia(file, sound(2.0)), "");
             setTimes(file, before);
         },
         3, 2.0},
        {"replaced by another file under the same name",
         [&] {
             const std::string other = (folder / "b.wav").string();
             ASSERT_EQ(makeMedia(other, sound(3.0)), "");
             fs::rename(other, file);
         },
         4, 3.0},
        {"unchanged once more", [] {}, 4, 3.0},
        {"spoilt: refused", [&] { std::ofstream(file, std::ios::trunc) << "no sound here"; }, 5,
         -1},
        {"still spoilt: the refusal holds", [] {}, 5, -1},
        {"mended", [&] { ASSERT_EQ(makeMedia(file, sound(1.0)), ""); }, 6, 1.0},
    };
    for (const auto& step : steps) {
        step.change();
        const int64_t duration = durationNow();
        EXPECT_EQ(cache.probesRun(), step.probes) << step.step;
        if (step.seconds < 0) {
            EXPECT_EQ(duration, -1) << step.step;
            EXPECT_FALSE(error.empty()) << step.step;
        } else {
            EXPECT_NEAR(duration / 1e6, step.seconds, 0.05) << step.step;
        }
    }
    EXPECT_EQ(cache.find((folder / "missing.wav").string()), nullptr);
    fs::remove_all(folder);
}
