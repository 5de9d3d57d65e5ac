#include "link/reply.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A fresh exchange as a sender leaves it before the reply comes in.
std::unique_ptr<Exchange> expecting(std::uint16_t length, std::uint8_t echo) {
    auto x = std::make_unique<Exchange>();
    x->ReplyLength = length;
    x->EchoCode = echo;
    return x;
}

ReceiveOutcome receive(Exchange& x, std::vector<std::uint8_t> bytes) {
    return assembleReply(x, bytes.data(), bytes.size());
}

TEST(Reply, EchoCompletesInOneEventAndClearsThePort) {
    auto x = expecting(2, 4);
    const auto outcome = receive(*x, {0x33, 4});
    EXPECT_TRUE(x->ReplyDone);
    EXPECT_EQ(x->ReplyStatus, 2);
    EXPECT_TRUE(outcome.clearPortBuffers);
}

TEST(Reply, DataReplySplitOverThreeEventsCompletesOnTheNinthByte) {
    auto x = expecting(9, 2);
    receive(*x, {0x55, 0, 3});
    EXPECT_FALSE(x->ReplyDone);
    receive(*x, {0x13, 0x20, 0x07});
    EXPECT_FALSE(x->ReplyDone);
    EXPECT_EQ(x->ReplyStatus, 0);
    receive(*x, {0xD0, 0x33, 2});
    EXPECT_TRUE(x->ReplyDone);
    EXPECT_EQ(x->ReplyStatus, 2);
    EXPECT_EQ(x->ReplyCount, 9);
}

TEST(Reply, EchoAtTheStartCompletesAsSoonAsTheLengthIsReached) {
    auto x = expecting(5, 36);
    receive(*x, {0x33, 36, 1});
    EXPECT_FALSE(x->ReplyDone); // too short yet
    receive(*x, {0xBE, 0x6C, 0x99});
    EXPECT_TRUE(x->ReplyDone);
    EXPECT_EQ(x->ReplyStatus, 2);
}

TEST(Reply, ChannelSelectionEchoDependsOnTheMask) {
    auto mask2 = expecting(2, 2);
    receive(*mask2, {0x33, 2});
    EXPECT_TRUE(mask2->ReplyDone);

    auto mask0 = expecting(2, 1);
    receive(*mask0, {0x33, 0});
    EXPECT_FALSE(mask0->ReplyDone);
    receive(*mask0, {0x33, 1});
    EXPECT_TRUE(mask0->ReplyDone);
}

TEST(Reply, EndMarkerInItsOwnEventCompletesALongerReply) {
    auto x = expecting(9, 2);
    receive(*x, {0x55, 0, 3, 0x13, 0x20, 0x07, 0xD0});
    EXPECT_FALSE(x->ReplyDone);
    receive(*x, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_TRUE(x->ReplyDone);
    EXPECT_EQ(x->ReplyStatus, 1);
}

TEST(Reply, EndMarkerNotLongerThanExpectedDoesNotComplete) {
    auto x = expecting(9, 2);
    receive(*x, {0x55, 0, 3, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_FALSE(x->ReplyDone);
}

TEST(Reply, BurstIsCutAtExpectedLengthPlusSixPerEvent) {
    auto x = expecting(2, 99);
    std::vector<std::uint8_t> burst(20, 0x11);
    receive(*x, burst);
    EXPECT_EQ(x->ReplyCount, 8);
    EXPECT_FALSE(x->ReplyDone);
    // Every later event still stores its first byte.
    receive(*x, burst);
    EXPECT_EQ(x->ReplyCount, 9);
}

TEST(Reply, NeverWritesPastTheBuffer) {
    auto x = expecting(65535, 99);
    std::vector<std::uint8_t> chunk(ReceiveChunkSize, 0x11);
    for (int i = 0; i < 20; ++i)
        receive(*x, chunk);
    EXPECT_EQ(x->ReplyCount, x->ReplyBuffer.size() - 1);
}

} // namespace
