#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

// Where each packet of one audio stream lies in its file and in time, read once ahead of a split
// conversion. The packets follow each other without gaps in time, so a packet is kept as its
// distance in bytes from the one before and its duration: eight bytes each, whatever the file's
// length, against the four times as many a plain record would take; kept in chunks, so that it
// grows without copying itself.

namespace talwyn::media {

class PacketTimeline {
  public:
    struct Packet {
        int64_t pos = 0;
        int order = 0;  // among the packets that start at pos
        int64_t pts = 0, duration = 0;
    };

    // The packet must start where the last one ended, at or after its position.
    void append(const Packet& packet);
    size_t size() const { return steps_.size(); }
    bool empty() const { return steps_.empty(); }
    Packet at(size_t index) const;
    const Packet& back() const { return last_; }
    // The first packet that starts after the time; size() when none does.
    size_t firstAfterTime(int64_t pts) const;
    // The first packet that starts at or after the byte position; size() when none does.
    size_t firstFrom(int64_t pos) const;

  private:
    static constexpr size_t kBlock = 64;
    // Every kBlock-th packet, or one that the steps cannot reach, is kept whole.
    struct Anchor {
        size_t index;
        Packet packet;
    };
    using Found = std::function<bool(const Packet&, size_t)>;
    const Anchor& anchorOf(size_t index) const;
    // Walks the packets from the anchor up to end; the first the test finds, or end.
    size_t find(const Anchor& from, size_t end, const Found& found) const;
    std::deque<Anchor> anchors_;
    Packet last_;
    std::deque<uint32_t> steps_, durations_;  // bytes from the packet before; duration
};

}  // namespace talwyn::media
