#include "media/pipeline/PacketTimeline.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace talwyn::media {
namespace {
constexpr int64_t kMostStep = std::numeric_limits<uint32_t>::max();
}  // namespace

void PacketTimeline::append(const Packet& packet) {
    const size_t index = size();
    const int64_t step = index > 0 ? packet.pos - last_.pos : 0;
    const bool whole = index % kBlock == 0 || step < 0 || step > kMostStep || packet.duration < 0 ||
                       packet.duration > kMostStep;
    if (whole) {
        anchors_.push_back({index, packet});
    }
    steps_.push_back(whole ? 0 : uint32_t(step));
    durations_.push_back(whole ? 0 : uint32_t(packet.duration));
    last_ = packet;
}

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
    for (size_t i = from.index; i < end; ++i) {
        if (i > from.index) {
            packet.pts += packet.duration;
            packet.order = steps_[i] == 0 ? packet.order + 1 : 0;
            packet.pos += steps_[i];
            packet.duration = durations_[i];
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
    if (after == anchors_.begin()) {
        return 0;
    }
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
