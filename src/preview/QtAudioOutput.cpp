#include "preview/QtAudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>

namespace talwyn::preview {

using Clock = std::chrono::steady_clock;

// Half a second of sound between the player and the sink. It also keeps the time: each pull of
// the sink is noted with when it happened, and a pull is heard the sink's latency later, at the
// sound's own rate. Time paused does not count.
class QtAudioOutput::Buffer : public QIODevice {
  public:
    Buffer(size_t capacity, int64_t bytesPerSecond)
        : data_(capacity), bytesPerSecond_(bytesPerSecond) {}

    size_t push(const char* bytes, size_t count) {
        std::unique_lock lock(mutex_);
        const bool wasEmpty = size_ == 0;
        const size_t taken = std::min(count, data_.size() - size_);
        // At most two blocks: up to the end of the storage, then from its start.
        const size_t tail = (head_ + size_) % data_.size();
        const size_t first = std::min(taken, data_.size() - tail);
        std::memcpy(data_.data() + tail, bytes, first);
        std::memcpy(data_.data(), bytes + first, taken - first);
        size_ += taken;
        lock.unlock();
        if (wasEmpty && taken > 0) {
            // A sink that found nothing to play waits to be told (queued to its thread).
            emit readyRead();
        }
        return taken;
    }
    void forget() {
        std::lock_guard lock(mutex_);
        head_ = size_ = 0;
        consumed_ = 0;
        pulls_.clear();
    }
    void setLatency(Clock::duration latency) {
        std::lock_guard lock(mutex_);
        latency_ = latency;
    }
    void setPaused(bool paused) {
        std::lock_guard lock(mutex_);
        const Clock::time_point now = Clock::now();
        if (paused && !pausedSince_) {
            pausedSince_ = now;
        } else if (!paused && pausedSince_) {
            pausedFor_ += now - *pausedSince_;
            pausedSince_.reset();
        }
    }
    // Bytes heard by now.
    int64_t heard() {
        std::lock_guard lock(mutex_);
        const Clock::time_point cutoff = playingTime() - latency_;
        for (auto pull = pulls_.rbegin(); pull != pulls_.rend(); ++pull) {
            if (pull->when <= cutoff) {
                const auto since =
                    std::chrono::duration_cast<std::chrono::microseconds>(cutoff - pull->when);
                return pull->before +
                       std::min(pull->after - pull->before,
                                since.count() * bytesPerSecond_ / 1000000 & ~int64_t(3));
            }
        }
        return 0;
    }

  protected:
    qint64 readData(char* out, qint64 wanted) override {
        std::lock_guard lock(mutex_);
        const size_t count = std::min(size_t(std::max<qint64>(0, wanted)), size_);
        const size_t first = std::min(count, data_.size() - head_);
        std::memcpy(out, data_.data() + head_, first);
        std::memcpy(out + first, data_.data(), count - first);
        head_ = (head_ + count) % data_.size();
        size_ -= count;
        if (count > 0) {
            const Clock::time_point now = playingTime();
            pulls_.push_back({now, consumed_, consumed_ + int64_t(count)});
            consumed_ += int64_t(count);
            // Only the pulls not yet heard, and the one being heard, are needed.
            while (pulls_.size() > 2 &&
                   pulls_[1].when <= now - latency_ - std::chrono::seconds(1)) {
                pulls_.pop_front();
            }
        }
        return qint64(count);
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    qint64 bytesAvailable() const override { return 1 << 16; }
    bool isSequential() const override { return true; }

  private:
    struct Pull {
        Clock::time_point when;  // in playing time
        int64_t before, after;   // bytes taken in all, before and after this pull
    };
    // The steady clock less the time spent paused; with the mutex held.
    Clock::time_point playingTime() const {
        const Clock::time_point now = Clock::now();
        return (pausedSince_ ? *pausedSince_ : now) - pausedFor_;
    }

    std::mutex mutex_;
    std::vector<char> data_;
    size_t head_ = 0, size_ = 0;
    int64_t consumed_ = 0;
    int64_t bytesPerSecond_;
    std::deque<Pull> pulls_;
    Clock::duration latency_{};
    std::optional<Clock::time_point> pausedSince_;
    Clock::duration pausedFor_{};
};

QtAudioOutput::QtAudioOutput() = default;

QtAudioOutput::~QtAudioOutput() {
    stop();
}

bool QtAudioOutput::start(int sampleRate, int channels) {
    stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        return false;
    }
    sampleRate_ = sampleRate;
    channels_ = channels;
    const int64_t bytesPerSecond = int64_t(sampleRate) * channels * 2;
    buffer_ = std::make_unique<Buffer>(size_t(bytesPerSecond / 2), bytesPerSecond);
    buffer_->open(QIODevice::ReadOnly);
    sink_ = std::make_unique<QAudioSink>(device, format);
    sink_->setVolume(muted_ ? 0.0 : 1.0);
    sink_->start(buffer_.get());
    // The sink keeps about its buffer's worth of sound taken but not yet heard.
    buffer_->setLatency(std::chrono::microseconds(std::max<int64_t>(0, sink_->bufferSize()) *
                                                  1000000 / bytesPerSecond));
    return sink_->error() == QAudio::NoError;
}

size_t QtAudioOutput::write(const int16_t* samples, size_t frames) {
    if (!buffer_) {
        return frames;
    }
    const size_t bytesPerFrame = size_t(channels_) * 2;
    return buffer_->push(reinterpret_cast<const char*>(samples), frames * bytesPerFrame) /
           bytesPerFrame;
}

int64_t QtAudioOutput::playedMicroseconds() {
    if (!buffer_ || sampleRate_ == 0) {
        return 0;
    }
    // The sound heard, which the pictures follow.
    return buffer_->heard() * 1000000 / (int64_t(sampleRate_) * channels_ * 2);
}

void QtAudioOutput::clear() {
    if (buffer_) {
        buffer_->forget();
    }
}

void QtAudioOutput::setPaused(bool paused) {
    if (sink_) {
        paused ? sink_->suspend() : sink_->resume();
        buffer_->setPaused(paused);
    }
}

void QtAudioOutput::setMuted(bool muted) {
    muted_ = muted;
    if (sink_) {
        sink_->setVolume(muted ? 0.0 : 1.0);
    }
}

void QtAudioOutput::stop() {
    if (sink_) {
        sink_->stop();
        sink_.reset();
    }
    buffer_.reset();
}

}  // namespace talwyn::preview
