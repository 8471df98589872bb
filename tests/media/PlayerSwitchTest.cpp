// The preview player closing one file and opening the next, as a user going through the rows.

#include "media/player/Player.h"
#include "support/MediaFiles.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

using namespace talwyn;

// Whatever the order and pace of the switches, and whether a file is opened on the caller's
// thread or in the background, no picture of a closed file is shown or told once Stop has
// returned: each picture event shows the open file's picture size (the clips differ in shape),
// and a closed file tells neither its opening nor its end.
TEST(PlayerSwitch, AClosedFileShowsAndTellsNothing) {
    const test::MediaFiles& media = test::MediaFiles::get();
    struct File {
        std::string path;
        int width;  // of its pictures in a 200x150 screen
    };
    const File files[] = {{media.clip.toStdString(), 200}, {media.shortClip.toStdString(), 182}};
    media::Player player;
    std::mutex mutex;
    int expected = 0;  // the open file's picture width; 0 while none is open
    int pictures = 0, strays = 0, ends = 0, opens = 0;
    player.setEvents({[&](int64_t, int, int) {
                          std::lock_guard lock(mutex);
                          ++opens;
                          strays += expected == 0;
                      },
                      {},
                      [&](media::TPlayState state) {
                          std::lock_guard lock(mutex);
                          ends += state == media::TPlayState::psEnd && expected == 0;
                      },
                      [&] {
                          const int width = player.CurrentFrame().width;
                          std::lock_guard lock(mutex);
                          ++pictures;
                          strays += width != expected;
                      },
                      {}});
    std::mt19937 random(20261212);
    for (int step = 0; step < 80; ++step) {
        const File& file = files[random() % 2];
        player.Stop(false);
        {
            std::lock_guard lock(mutex);
            expected = file.width;
        }
        const bool paused = random() % 4 == 0;
        if (random() % 2 == 0) {
            ASSERT_TRUE(player.Open(file.path, 200, 150, paused)) << player.LastErrMsg();
        } else {
            player.OpenInBackground(file.path, 200, 150, paused);
        }
        if (random() % 3 == 0) {
            player.Resume();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
        if (random() % 4 == 0) {
            player.Stop(false);
            std::lock_guard lock(mutex);
            expected = 0;
        }
    }
    player.Stop(true);
    std::lock_guard lock(mutex);
    EXPECT_GT(pictures, 10);
    EXPECT_GT(opens, 40);
    EXPECT_EQ(strays, 0);
    EXPECT_EQ(ends, 0);
}

// Files opened in the background one after another, as a user selects rows: one that is not
// media, or is a pipe (which must not be waited on), is told in the log with why, LastErrMsg()
// says the same, and the player is left closed; the next file opens as usual. One closed at once
// tells nothing.
TEST(PlayerSwitch, BackgroundOpensTellTheirOutcomes) {
    const test::MediaFiles& media = test::MediaFiles::get();
    const std::string broken = (media.folder + QStringLiteral("/not media.mp4")).toStdString();
    {
        QFile file(QString::fromStdString(broken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is text, not a film\n");
    }
    const std::string pipe = (media.folder + QStringLiteral("/pipe.mp4")).toStdString();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string clip = media.clip.toStdString();
    struct Step {
        std::string path;
        bool stopAtOnce;
        bool opens;       // onFileOpen is told
        const char* why;  // what onLog tells, or nothing
    };
    const Step steps[] = {
        {clip, false, true, nullptr},
        {broken, false, false, "not media.mp4"},
        {clip, false, true, nullptr},
        {broken, true, false, nullptr},
        {clip, true, false, nullptr},
        {pipe, false, false, "不是普通文件"},
        {clip, false, true, nullptr},
        {broken, false, false, "not media.mp4"},
        {broken, false, false, "not media.mp4"},
        {clip, false, true, nullptr},
    };
    media::Player player;
    std::mutex mutex;
    std::condition_variable told;
    int opens = 0;
    std::vector<std::string> logs;
    player.setEvents({[&](int64_t duration, int width, int) {
                          std::lock_guard lock(mutex);
                          opens += duration > 0 && width == 320;
                          told.notify_all();
                      },
                      {},
                      {},
                      {},
                      [&](const std::string& line) {
                          std::lock_guard lock(mutex);
                          logs.push_back(line);
                          told.notify_all();
                      }});
    for (const Step& step : steps) {
        SCOPED_TRACE(step.path + (step.stopAtOnce ? " stopped at once" : ""));
        {
            std::lock_guard lock(mutex);
            opens = 0;
            logs.clear();
        }
        player.OpenInBackground(step.path, 200, 150, true);
        if (step.stopAtOnce) {
            player.Stop(false);
            // The player may have opened the file before Stop was given (a busy machine can
            // hold this thread between the two calls); what counts is that nothing is told once
            // Stop has returned.
            std::lock_guard lock(mutex);
            opens = 0;
            logs.clear();
        }
        {
            std::unique_lock lock(mutex);
            told.wait_for(lock, std::chrono::seconds(step.opens || step.why ? 10 : 1),
                          [&] { return opens > 0 || !logs.empty(); });
        }
        EXPECT_EQ(player.isOpen(), step.opens);
        std::lock_guard lock(mutex);
        EXPECT_EQ(opens, step.opens ? 1 : 0);
        if (step.why) {
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_NE(logs[0].find(step.why), std::string::npos) << logs[0];
            EXPECT_EQ(player.LastErrMsg(), logs[0]);
        } else {
            EXPECT_TRUE(logs.empty()) << logs.front();
        }
    }
    player.Stop(true);
    std::remove(pipe.c_str());
}
