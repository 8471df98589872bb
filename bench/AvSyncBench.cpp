// The preview player's picture against its sound: plays a clip with a white flash and a beep at
// the same moments through the real sound output, records what the sound device plays from its
// monitor, and prints for every flash how far the picture was shown after (+) or before (-) the
// beep was heard. Usage: talwyn-avsync-bench CLIP MONITOR-DEVICE-DESCRIPTION-PART

#include "media/player/Player.h"
#include "preview/QtAudioOutput.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Used for both flashes and beeps, so both sets of times share one origin.
double secondsSince(Clock::time_point origin, Clock::time_point t) {
    return std::chrono::duration<double>(t - origin).count();
}

// Sound from the monitor: each chunk stamped with the time it arrived. A sample's time is its
// chunk's arrival less the samples after it in the chunk.
class Recorder : public QIODevice {
  public:
    // The device opens itself write-only so the audio source can write into it. The rate turns
    // sample counts into seconds.
    explicit Recorder(int rate) : rate_(rate) { open(QIODevice::WriteOnly); }
    // The list is copied under the lock because writeData keeps adding to it while sound arrives.
    std::vector<double> beepStarts(Clock::time_point origin) {
        std::lock_guard lock(mutex_);
        std::vector<double> seconds;
        for (Clock::time_point t : beeps_) {
            seconds.push_back(secondsSince(origin, t));
        }
        return seconds;
    }

    double seconds() {
        std::lock_guard lock(mutex_);
        return double(samples_) / rate_;
    }
    int loudest() {
        std::lock_guard lock(mutex_);
        return loudest_;
    }

  protected:
    // Nothing can be read from this device, so reading always fails.
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 bytes) override {
        // The arrival time is taken before waiting for the lock, so a wait does not delay the
        // stamp.
        const Clock::time_point arrived = Clock::now();
        const auto* samples = reinterpret_cast<const int16_t*>(data);
        // This assumes the Int16 mono format that main asks for.
        const qint64 count = bytes / 2;  // mono
        std::lock_guard lock(mutex_);
        samples_ += count;
        for (qint64 i = 0; i < count; ++i) {
            loudest_ = std::max(loudest_, std::abs(int(samples[i])));
            const bool loud = std::abs(samples[i]) > 1000;
            // A beep starts at a sample louder than 1000 after more than rate/5 quiet samples,
            // which is 8820 samples or 0.2 s at 44100. quietFor_ starts very large so the first
            // loud sample counts.
            if (loud && quietFor_ > rate_ / 5) {
                // For example, in a 441-sample chunk the sample at i = 0 gets 441·1000000/44100 =
                // 10000 µs, so it is stamped 10 ms before the chunk arrived.
                beeps_.push_back(arrived -
                                 std::chrono::microseconds((count - i) * 1000000 / rate_));
            }
            quietFor_ = loud ? 0 : quietFor_ + 1;
        }
        return bytes;
    }

  private:
    int rate_;
    std::mutex mutex_;
    std::vector<Clock::time_point> beeps_;
    qint64 quietFor_ = 1 << 30;
    qint64 samples_ = 0;
    int loudest_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    if (argc != 3) {
        std::fputs("usage: talwyn-avsync-bench CLIP MONITOR-DEVICE-DESCRIPTION-PART\n", stderr);
        return 2;
    }
    QAudioDevice monitor;
    for (const QAudioDevice& device : QMediaDevices::audioInputs()) {
        // Any device whose description contains the argument matches, and the last match wins.
        if (device.description().contains(QString::fromLocal8Bit(argv[2]))) {
            monitor = device;
        }
    }
    if (monitor.isNull()) {
        std::fputs("no recording device of that name\n", stderr);
        return 1;
    }
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    Recorder recorder(44100);
    QAudioSource source(monitor, format);
    // The size is in bytes: 882 bytes is 441 Int16 samples, or 10 ms. Small chunks keep each
    // chunk's arrival stamp close to its samples.
    source.setBufferSize(44100 * 2 / 100);  // 10 ms
    source.start(&recorder);

    const Clock::time_point origin = Clock::now();
    std::mutex mutex;
    std::vector<double> flashes;
    bool bright = false;
    talwyn::media::Player player(std::make_unique<talwyn::preview::QtAudioOutput>());
    talwyn::media::Player::Events events;
    events.onPicture = [&] {
        // The time is taken before the frame is fetched, so the fetch does not delay the stamp.
        const Clock::time_point shown = Clock::now();
        const talwyn::media::PlayerPicture picture = player.CurrentFrame();
        if (picture.width == 0) {
            return;
        }
        // This is the byte offset of the centre pixel at 4 bytes per pixel. At 320×180 it is
        // (90·320 + 160)·4 = 115840; +1 reads that pixel's second byte.
        const size_t middle = (size_t(picture.height / 2) * picture.width + picture.width / 2) * 4;
        const bool white = picture.rgb32[middle + 1] > 200;
        std::lock_guard lock(mutex);
        // Only a change from dark to white counts, so a flash that lasts several frames is
        // recorded once.
        if (white && !bright) {
            flashes.push_back(secondsSince(origin, shown));
        }
        bright = white;
    };
    events.onState = [&](talwyn::media::TPlayState state) {
        if (state == talwyn::media::TPlayState::psEnd) {
            // The quit is queued so that it runs from the event loop rather than inside the
            // callback.
            QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
        }
    };
    player.setEvents(events);
    if (!player.Open(argv[1], 320, 180, false)) {
        std::fprintf(stderr, "cannot open: %s\n", player.LastErrMsg().c_str());
        return 1;
    }
    // A message left after a successful Open still counts as a failure.
    if (!player.LastErrMsg().empty()) {
        std::fprintf(stderr, "%s\n", player.LastErrMsg().c_str());
        return 1;
    }
    // The clip gets at most 30 s if its end is never reached.
    QTimer::singleShot(30000, &application, &QCoreApplication::quit);
    application.exec();
    QTimer::singleShot(300, &application, &QCoreApplication::quit);  // the last beep's sound
    application.exec();
    // Player and source are stopped before the recorder is read, so no more samples arrive.
    player.Stop(true);
    source.stop();

    const std::vector<double> beeps = recorder.beepStarts(origin);
    std::printf("flashes shown: %zu, beeps heard: %zu (%.1f s recorded, loudest %d)\n",
                flashes.size(), beeps.size(), recorder.seconds(), recorder.loudest());
    std::vector<double> offsets;
    for (double flash : flashes) {
        // The beep nearest in time belongs to this flash.
        const auto nearest = std::min_element(beeps.begin(), beeps.end(), [&](double a, double b) {
            return std::abs(a - flash) < std::abs(b - flash);
        });
        if (nearest != beeps.end() && std::abs(*nearest - flash) < 0.5) {
            // For example, a flash at 2.040 s with its beep at 2.000 s gives +40 ms: the picture
            // came after the sound.
            offsets.push_back((flash - *nearest) * 1000);
            std::printf("flash at %7.3f s, beep at %7.3f s: picture %+6.1f ms\n", flash, *nearest,
                        offsets.back());
        }
    }
    if (offsets.empty()) {
        std::puts("no flash had a beep near it");
        return 1;
    }
    std::sort(offsets.begin(), offsets.end());
    // For an even count, size/2 picks the upper of the two middle values.
    std::printf("picture after sound: median %+.1f ms, from %+.1f to %+.1f ms (%zu flashes)\n",
                offsets[offsets.size() / 2], offsets.front(), offsets.back(), offsets.size());
    return 0;
}
