/*
 * Packs each appended packet into a two-byte step, storing its duration only when it changes, and
 * keeps a whole anchor every kBlock packets or wherever a step cannot hold the packet. Every
 * lookup binary-searches the anchors and then rebuilds packets forward from the nearest one with
 * find. Rebuilding depends on the packets following each other without gaps, so each packet's pts
 * is the previous pts plus the previous duration.
 */
#include "media/pipeline/PacketTimeline.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace talwyn::media {
namespace {
// A step's top bit says that the packet's duration differs from the one before's.
constexpr uint16_t kNewDuration = 0x8000;
// The largest step that leaves the flag bit clear, 32767 bytes; a longer jump forces an anchor.
constexpr int64_t kMostStep = kNewDuration - 1;
// durations_ holds uint32_t, so a duration above this, or a negative one, forces an anchor.
constexpr int64_t kMostDuration = std::numeric_limits<uint32_t>::max();
}  // namespace

void PacketTimeline::append(const Packet& packet) {
    const size_t index = size();
    const int64_t step = index > 0 ? packet.pos - last_.pos : 0;
    // Index 0 is always an anchor, so anchorOf finds one for every index below size().
    const bool whole = index % kBlock == 0 || step < 0 || step > kMostStep || packet.duration < 0 ||
                       packet.duration > kMostDuration;
    if (whole) {
        anchors_.push_back({index, durations_.size(), packet});
        // The anchor's own step is only a placeholder: find never reads the step at an anchor's
        // index.
        steps_.push_back(0);
    } else if (packet.duration != last_.duration) {
        // Packets at 1000 and 1417 give a step of 417; with a changed duration it is stored as
        // 0x8000 | 417, and the duration is appended to durations_.
        steps_.push_back(uint16_t(step) | kNewDuration);
        durations_.push_back(uint32_t(packet.duration));
    } else {
        steps_.push_back(uint16_t(step));
    }
    last_ = packet;
}

// The last anchor at or before the index; index must be below size().
const PacketTimeline::Anchor& PacketTimeline::anchorOf(size_t index) const {
    const auto after = std::upper_bound(anchors_.begin(), anchors_.end(), index,
                                        [](size_t i, const Anchor& a) { return i < a.index; });
    return *(after - 1);
}

PacketTimeline::Packet PacketTimeline::at(size_t index) const {
    Packet packet;
    find(anchorOf(index), index + 1, [&](const Packet& p, size_t i) {
        packet = p;
        return i == index;
    });
    return packet;
}

size_t PacketTimeline::find(const Anchor& from, size_t end, const Found& found) const {
    Packet packet = from.packet;
    size_t duration = from.duration;
    for (size_t i = from.index; i < end; ++i) {
        if (i > from.index) {
            const uint16_t step = steps_[i] & ~kNewDuration;
            // Advanced by the previous packet's duration before any new duration is read, since
            // this packet starts where that one ended.
            packet.pts += packet.duration;
            // A zero step means the same position as the packet before, so order counts up; any
            // other step restarts it at zero.
            packet.order = step == 0 ? packet.order + 1 : 0;
            packet.pos += step;
            if (steps_[i] & kNewDuration) {
                packet.duration = durations_[duration++];
            }
        }
        if (found(packet, i)) {
            return i;
        }
    }
    return end;
}

// The anchors are in the packets' order, by time and by position alike: the answer lies between
// the last anchor before what is sought and the next.
size_t PacketTimeline::firstAfterTime(int64_t pts) const {
    const auto after =
        std::upper_bound(anchors_.begin(), anchors_.end(), pts,
                         [](int64_t t, const Anchor& a) { return t < a.packet.pts; });
    // Even packet 0, the first anchor, starts after the time.
    if (after == anchors_.begin()) {
        return 0;
    }
    // The walk stops at the next anchor, which starts after the time, so returning end there gives
    // that anchor's index.
    return find(*(after - 1), after == anchors_.end() ? size() : after->index,
                [pts](const Packet& p, size_t) { return p.pts > pts; });
}

size_t PacketTimeline::firstFrom(int64_t pos) const {
    const auto after =
        std::upper_bound(anchors_.begin(), anchors_.end(), pos,
                         [](int64_t p, const Anchor& a) { return p <= a.packet.pos; });
    if (after == anchors_.begin()) {
        return 0;
    }
    return find(*(after - 1), after == anchors_.end() ? size() : after->index,
                [pos](const Packet& p, size_t) { return p.pos >= pos; });
}

}  // namespace talwyn::media
