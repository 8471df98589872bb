#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

// Where each packet of one audio stream lies in its file and in time, read once ahead of a split
// conversion. The packets follow each other without gaps in time, so a packet is kept as its
// distance in bytes from the one before, and its duration only where it differs from the one
// before's: two bytes a packet for most streams (where a packet's duration is fixed), against the
// sixteen times as many a plain record would take; kept in chunks, so that it grows without
// copying itself.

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
        size_t duration;  // the place in durations_ of the next packet whose duration changes
        Packet packet;
    };
    using Found = std::function<bool(const Packet&, size_t)>;
    const Anchor& anchorOf(size_t index) const;
    // Walks the packets from the anchor up to end; the first the test finds, or end.
    size_t find(const Anchor& from, size_t end, const Found& found) const;
    std::deque<Anchor> anchors_;
    Packet last_;
    std::deque<uint16_t> steps_;      // bytes from the packet before; its duration changes
    std::deque<uint32_t> durations_;  // the durations that change, in order
};

}  // namespace talwyn::media
