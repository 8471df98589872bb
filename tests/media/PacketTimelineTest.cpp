#include "media/pipeline/PacketTimeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace talwyn::media {
namespace {

using Packet = PacketTimeline::Packet;

// Packets as a demuxer gives them: mostly one after another, some sharing a position (an Ogg
// page), some far apart or long (steps and durations beyond what a packet's record holds).
// A fixed duration (MP3, AAC) keeps the duration only in the anchors; wide steps (PCM in large
// packets) go past what a step's record holds.
std::vector<Packet> madePackets(unsigned seed, size_t count, int shared, bool huge,
                                bool fixedDuration = false, int64_t step = 400) {
    std::mt19937 random(seed);
    std::vector<Packet> packets;
    Packet next{1000, 0, 5000, 0};
    for (size_t i = 0; i < count; ++i) {
        next.duration = fixedDuration ? 1152 : 1152 + int64_t(random() % 3);
        if (huge && random() % 50 == 0) {
            next.duration = int64_t(1) << 33;
        }
        packets.push_back(next);
        next.pts += next.duration;
        if (int(random() % 100) < shared) {
            ++next.order;
        } else {
            next.order = 0;
            next.pos += step + int64_t(random() % 30);
            if (huge && random() % 50 == 0) {
                next.pos += int64_t(1) << 34;
            }
        }
    }
    return packets;
}

// Whatever the packets, the timeline answers as a plain list of them would.
TEST(PacketTimeline, AnswersAsThePlainListOfItsPacketsWould) {
    const struct {
        const char* name;
        size_t count;
        int shared;  // per cent of packets that share the next one's position
        bool huge;
        bool fixedDuration = false;
        int64_t step = 400;
    } cases[] = {
        {"one packet", 1, 0, false},
        {"a block and one", 65, 0, false},
        {"many, one per position", 1000, 0, false},
        {"pages of packets, across block edges", 1000, 60, false},
        {"steps and durations past 32 bits", 1000, 10, true},
        {"one fixed duration", 1000, 0, false, true},
        {"steps around 15 bits", 1000, 5, false, false, 32750},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Packet> packets =
            madePackets(7, c.count, c.shared, c.huge, c.fixedDuration, c.step);
        PacketTimeline timeline;
        for (const Packet& packet : packets) {
            timeline.append(packet);
        }
        ASSERT_EQ(timeline.size(), packets.size());
        EXPECT_EQ(timeline.back().pts, packets.back().pts);
        for (size_t i = 0; i < packets.size(); ++i) {
            const Packet got = timeline.at(i);
            ASSERT_EQ(got.pos, packets[i].pos) << i;
            ASSERT_EQ(got.order, packets[i].order) << i;
            ASSERT_EQ(got.pts, packets[i].pts) << i;
            ASSERT_EQ(got.duration, packets[i].duration) << i;
        }
        std::mt19937 random(11);
        for (int probe = 0; probe < 500; ++probe) {
            const Packet& near = packets[random() % packets.size()];
            const int64_t time = near.pts + int64_t(random() % 3) - 1;
            const int64_t pos = near.pos + int64_t(random() % 3) - 1;
            const auto afterTime =
                std::upper_bound(packets.begin(), packets.end(), time,
                                 [](int64_t t, const Packet& p) { return t < p.pts; });
            const auto fromPos =
                std::lower_bound(packets.begin(), packets.end(), pos,
                                 [](const Packet& p, int64_t at) { return p.pos < at; });
            ASSERT_EQ(timeline.firstAfterTime(time), size_t(afterTime - packets.begin())) << time;
            ASSERT_EQ(timeline.firstFrom(pos), size_t(fromPos - packets.begin())) << pos;
        }
        EXPECT_EQ(timeline.firstAfterTime(packets.front().pts - 1), 0u);
        EXPECT_EQ(timeline.firstFrom(packets.back().pos + 1), packets.size());
    }
}

}  // namespace
}  // namespace talwyn::media
