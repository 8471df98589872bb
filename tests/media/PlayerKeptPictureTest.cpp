// What the preview player keeps to show, which is what a snapshot saves, as a user opens, plays,
// seeks, stops and switches files: always a picture of the open file (its first picture after
// opening or going back to the start), and nothing once the file is closed.

#include "media/player/Player.h"
#include "support/MediaMaker.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace talwyn;

namespace {

enum class Shade { None, Red, Green, Blue, Yellow, Other };

const char* nameOf(Shade shade) {
    const char* const names[] = {"none", "red", "green", "blue", "yellow", "other"};
    return names[int(shade)];
}

std::ostream& operator<<(std::ostream& out, Shade shade) {
    return out << nameOf(shade);
}

// The colour in the middle of the picture, as near as the codec and the scaling keep it.
Shade shadeOf(const media::PlayerPicture& picture) {
    if (picture.width <= 0) {
        return Shade::None;
    }
    const size_t middle = (size_t(picture.height / 2) * picture.width + picture.width / 2) * 4;
    const int blue = picture.rgb32[middle], green = picture.rgb32[middle + 1],
              red = picture.rgb32[middle + 2];
    struct Known {
        Shade shade;
        int red, green, blue;
    };
    for (const Known& known : {Known{Shade::Red, 255, 0, 0}, Known{Shade::Green, 0, 255, 0},
                               Known{Shade::Blue, 0, 0, 255}, Known{Shade::Yellow, 255, 255, 0}}) {
        if (std::abs(red - known.red) + std::abs(green - known.green) +
                std::abs(blue - known.blue) <
            120) {
            return known.shade;
        }
    }
    return Shade::Other;
}

// Y, U and V of the shades (BT.601, limited range).
constexpr std::array<uint8_t, 3> kRed{81, 90, 240}, kGreen{145, 54, 34}, kBlue{41, 240, 110},
    kYellow{210, 16, 146};

struct Clip {
    std::string path;
    Shade first, later;  // of its first picture, and of every other one
};

// Two clips of different shapes, each with its own colours, and a file that is no media.
struct Clips {
    QTemporaryDir dir;
    Clip a, b, broken;

    Clips() {
        test::MediaSpec spec;
        spec.seconds = 0.8;
        spec.solidYuv = {kRed, kGreen};
        a = {dir.filePath(QStringLiteral("a.avi")).toStdString(), Shade::Red, Shade::Green};
        EXPECT_EQ(test::makeMedia(a.path, spec), "");
        spec.seconds = 0.5;
        spec.width = 176;
        spec.height = 144;
        spec.solidYuv = {kBlue, kYellow};
        b = {dir.filePath(QStringLiteral("b.avi")).toStdString(), Shade::Blue, Shade::Yellow};
        EXPECT_EQ(test::makeMedia(b.path, spec), "");
        broken = {dir.filePath(QStringLiteral("c.avi")).toStdString(), Shade::None, Shade::None};
        QFile file(QString::fromStdString(broken.path));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is text, not a film\n");
    }
};

enum class Command {
    OpenPaused,
    OpenPausedInBackground,
    OpenPlaying,
    OpenPlayingInBackground,
    Play,
    PlayThenPause,
    SeekToStart,
    SeekInside,
    Stop,
    StopAndWait,
};
constexpr int kCommands = int(Command::StopAndWait) + 1;

const char* nameOf(Command command) {
    const char* const names[] = {"open paused",   "open paused in the background",
                                 "open playing",  "open playing in the background",
                                 "play",          "play then pause",
                                 "seek to start", "seek inside",
                                 "stop",          "stop and wait"};
    return names[int(command)];
}

struct Step {
    Command command;
    const Clip* clip;  // the file an Open opens
};

}  // namespace

// After each command, and once the player has settled, the picture it keeps is the one the
// command leads to; a picture told or kept at any moment is one of the file open then (while a
// file is being replaced, of either). A set sequence comes first (play A, stop; open B, stop;
// close), then a seeded random one.
TEST(PlayerKeptPicture, FollowsTheOpenFileThroughAnySequence) {
    const Clips clips;
    std::vector<Step> steps = {
        {Command::OpenPaused, &clips.a},
        {Command::Play, nullptr},
        {Command::Stop, nullptr},
        {Command::OpenPausedInBackground, &clips.a},
        {Command::SeekInside, nullptr},
        {Command::OpenPaused, &clips.b},
        {Command::Stop, nullptr},
        {Command::OpenPlaying, &clips.a},
        {Command::OpenPaused, &clips.b},
        {Command::SeekToStart, nullptr},
        {Command::OpenPaused, &clips.broken},
        {Command::OpenPaused, &clips.a},
        {Command::StopAndWait, nullptr},
    };
    std::mt19937 random(20261213);
    const Clip* const files[] = {&clips.a, &clips.b, &clips.a, &clips.b, &clips.broken};
    for (int i = 0; i < 40; ++i) {
        steps.push_back({Command(random() % kCommands), files[random() % 5]});
    }

    media::Player player;
    std::mutex mutex;
    std::vector<const Clip*> allowed;  // the files whose pictures may be told now
    int told = 0, strays = 0;
    const auto belongs = [](Shade shade, const std::vector<const Clip*>& clips) {
        for (const Clip* clip : clips) {
            if (shade == clip->first || shade == clip->later) {
                return true;
            }
        }
        return false;
    };
    player.setEvents({{},
                      {},
                      {},
                      [&] {
                          const Shade shade = shadeOf(player.CurrentFrame());
                          std::lock_guard lock(mutex);
                          ++told;
                          // A Stop given meanwhile leaves nothing kept.
                          strays += shade != Shade::None && !belongs(shade, allowed);
                      },
                      {}});
    const auto allow = [&](std::vector<const Clip*> clips) {
        std::lock_guard lock(mutex);
        allowed = std::move(clips);
    };

    const Clip* open = nullptr;  // as the commands leave it
    Shade kept = Shade::None;    // once settled; Other: any picture of the open file
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const bool opens = step.command <= Command::OpenPlayingInBackground;
        SCOPED_TRACE(std::to_string(i) + ": " + nameOf(step.command) +
                     (opens ? " " + step.clip->path : std::string()));
        if (opens) {
            allow({open ? open : step.clip, step.clip});
        }
        switch (step.command) {
            case Command::OpenPaused:
            case Command::OpenPlaying: {
                const bool paused = step.command == Command::OpenPaused;
                EXPECT_EQ(player.Open(step.clip->path, 200, 150, paused),
                          step.clip != &clips.broken);
                open = step.clip;
                kept = paused ? open->first : open->later;  // a file that plays settles at its end
                break;
            }
            case Command::OpenPausedInBackground:
            case Command::OpenPlayingInBackground: {
                const bool paused = step.command == Command::OpenPausedInBackground;
                player.OpenInBackground(step.clip->path, 200, 150, paused);
                open = step.clip;
                kept = paused ? open->first : open->later;
                break;
            }
            case Command::Play:
                player.Resume();
                kept = open ? open->later : Shade::None;
                break;
            case Command::PlayThenPause:
                player.Resume();
                player.Pause();
                kept = open ? Shade::Other : Shade::None;
                break;
            case Command::SeekToStart:
                player.Seek(0);
                kept = open ? open->first : Shade::None;
                break;
            case Command::SeekInside:
                player.Seek(200000 + int64_t(random() % 200000));
                kept = open ? open->later : Shade::None;
                break;
            case Command::Stop:
            case Command::StopAndWait:
                player.Stop(step.command == Command::StopAndWait);
                open = nullptr;
                kept = Shade::None;
                break;
        }
        if (open == &clips.broken) {
            open = nullptr;
            kept = Shade::None;
        }
        allow(open ? std::vector<const Clip*>{open} : std::vector<const Clip*>{});
        // At once: nothing of a closed or replaced file.
        const Shade now = shadeOf(player.CurrentFrame());
        EXPECT_TRUE(now == Shade::None || (open && belongs(now, {open}))) << nameOf(now);
        if (!opens || step.clip != &clips.broken) {
            EXPECT_EQ(player.isOpen(), open != nullptr);
        }

        player.waitUntilIdle();
        const Shade settled = shadeOf(player.CurrentFrame());
        EXPECT_EQ(player.isOpen(), open != nullptr);
        if (kept == Shade::Other) {
            EXPECT_TRUE(belongs(settled, {open})) << nameOf(settled);
        } else {
            EXPECT_EQ(settled, kept) << nameOf(settled) << " kept, " << nameOf(kept) << " expected";
        }
    }
    std::lock_guard lock(mutex);
    EXPECT_GT(told, 10);
    EXPECT_EQ(strays, 0);
}
