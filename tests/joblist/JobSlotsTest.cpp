#include "joblist/JobSlots.h"

#include <gtest/gtest.h>

using namespace talwyn;
using joblist::JobSlots;

TEST(JobSlots, AllocateRemoveAndReuseOnlyAfterInit) {
    JobSlots pool;
    EXPECT_EQ(pool.freeCount(), 501);

    EXPECT_EQ(pool.allocate({}), 0);
    EXPECT_EQ(pool.marker(0), JobSlots::kFull);
    EXPECT_EQ(pool.freeCount(), 500);
    for (int i = 1; i < JobSlots::kCount; ++i) {
        ASSERT_EQ(pool.marker(i), JobSlots::kFree) << i;
    }

    pool.markDeleted(0);
    EXPECT_EQ(pool.marker(0), JobSlots::kDeleted);
    EXPECT_EQ(pool.allocate({}), 1);  // a removed row's slot is not reused

    pool.InitValues();
    EXPECT_EQ(pool.freeCount(), 501);
    EXPECT_EQ(pool.allocate({}), 0);
}

// What the file was when it was added comes back as it was stored. (What a job writes is not
// stored in a slot: the task builder derives it from the row's choice; JobFlowWindowTest checks
// the renamed output reaches it.)
TEST(JobSlots, StoredInputRecordComesBack) {
    JobSlots pool;
    media::TInputOptions input;
    input.FileName = "/music/歌.flac";
    input.RecordedSize = 1234;
    const int slot = pool.allocate(input);
    EXPECT_EQ(pool.input(slot).FileName, "/music/歌.flac");
    EXPECT_EQ(pool.input(slot).RecordedSize, 1234);
    EXPECT_EQ(pool.marker(slot), JobSlots::kFull);
}

TEST(JobSlots, ExhaustionNeverGoesBeyondTheLastSlot) {
    JobSlots pool;
    for (int i = 0; i < JobSlots::kCount; ++i) {
        ASSERT_EQ(pool.allocate({}), i);
        if (i % 2 == 0) {
            pool.markDeleted(i);
        }
    }
    EXPECT_EQ(pool.freeCount(), 0);
    EXPECT_EQ(pool.allocate({}), -1);
    pool.markDeleted(501);  // out of range: ignored
    pool.markDeleted(-1);
    EXPECT_EQ(pool.allocate({}), -1);
}
