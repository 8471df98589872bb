// The preview player closing one file and opening the next, as a user going through the rows.

#include "media/Player.h"
#include "support/MediaFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

using namespace talwyn;

// Whatever the order and pace of the switches, no picture of a closed file is shown or told
// once Stop has returned: each picture event shows the open file's picture size (the clips
// differ in shape), and a closed file tells no end.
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
    int pictures = 0, strays = 0, ends = 0;
    player.setEvents({{},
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
        ASSERT_TRUE(player.Open(file.path, 200, 150, random() % 4 == 0)) << player.LastErrMsg();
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
    EXPECT_EQ(strays, 0);
    EXPECT_EQ(ends, 0);
}
