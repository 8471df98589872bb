// The preview player closing one file and opening the next, as a user going through the rows.

#include "media/Player.h"
#include "support/MediaFiles.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <condition_variable>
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

// A file opened in the background that turns out not to be media: the log says why, LastErrMsg()
// says the same, and the player is left closed. One that is good but closed at once tells nothing.
TEST(PlayerSwitch, ABackgroundOpenTellsItsOutcome) {
    const test::MediaFiles& media = test::MediaFiles::get();
    const std::string broken = (media.folder + QStringLiteral("/not media.mp4")).toStdString();
    {
        QFile file(QString::fromStdString(broken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is text, not a film\n");
    }
    struct Case {
        std::string path;
        bool stopAtOnce;
        bool opens;  // onFileOpen is told
        bool logs;   // onLog tells why it is not open
    };
    const Case cases[] = {
        {media.clip.toStdString(), false, true, false},
        {broken, false, false, true},
        {media.clip.toStdString(), true, false, false},
        {broken, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.stopAtOnce ? " stopped at once" : ""));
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
        player.OpenInBackground(c.path, 200, 150, true);
        if (c.stopAtOnce) {
            player.Stop(false);
        }
        {
            std::unique_lock lock(mutex);
            told.wait_for(lock, std::chrono::seconds(c.opens || c.logs ? 10 : 1),
                          [&] { return opens > 0 || !logs.empty(); });
        }
        EXPECT_EQ(player.isOpen(), c.opens);
        player.Stop(true);
        std::lock_guard lock(mutex);
        EXPECT_EQ(opens, c.opens ? 1 : 0);
        if (c.logs) {
            ASSERT_EQ(logs.size(), 1u);
            EXPECT_NE(logs[0].find("not media.mp4"), std::string::npos) << logs[0];
            EXPECT_EQ(player.LastErrMsg(), logs[0]);
        } else {
            EXPECT_TRUE(logs.empty()) << logs.front();
        }
    }
}
