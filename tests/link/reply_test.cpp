/*
 * Tests assembleReply, which feeds received bytes into an Exchange and decides when the exchange
 * is done. Also tests dataReplyFor, which picks a data read's reply out of a finished exchange.
 * Each test builds an Exchange with an expected length and echo code, then feeds it chunks as
 * separate receive events.
 */
#include "link/reply.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// 0x33 followed by the echo code completes the exchange with status 2 and asks for the port
// buffers to be cleared.
TEST(Reply, EchoCompletesInOneEventAndClearsThePort) {
    auto x = expecting(2, 4);
    const auto outcome = receive(*x, {0x33, 4});
    EXPECT_TRUE(x->ReplyDone);
    EXPECT_EQ(x->ReplyStatus, 2);
    EXPECT_TRUE(outcome.clearPortBuffers);
}

// Nine bytes ending with 0x33 and echo code 2 complete the exchange only when the ninth byte
// arrives; until then the status stays 0.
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

// An echo at the start does not end the exchange early. It completes once the count reaches the
// expected 5, with the extra byte arriving in the same event.
TEST(Reply, EchoAtTheStartCompletesAsSoonAsTheLengthIsReached) {
    auto x = expecting(5, 36);
    receive(*x, {0x33, 36, 1});
    EXPECT_FALSE(x->ReplyDone); // too short yet
    receive(*x, {0xBE, 0x6C, 0x99});
    EXPECT_TRUE(x->ReplyDone);
    EXPECT_EQ(x->ReplyStatus, 2);
}

// A mask-0 selection expects echo 1, so 0x33, 0 is not taken and 0x33, 1 is.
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

// Five 0xFF bytes end a reply with status 1 once the total exceeds the expected length: 7 + 5 = 12
// bytes against 9.
TEST(Reply, EndMarkerInItsOwnEventCompletesALongerReply) {
    auto x = expecting(9, 2);
    receive(*x, {0x55, 0, 3, 0x13, 0x20, 0x07, 0xD0});
    EXPECT_FALSE(x->ReplyDone);
    receive(*x, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_TRUE(x->ReplyDone);
    EXPECT_EQ(x->ReplyStatus, 1);
}

// Here the marker ends at byte 9, equal to the expected length, so the exchange stays open.
TEST(Reply, EndMarkerNotLongerThanExpectedDoesNotComplete) {
    auto x = expecting(9, 2);
    receive(*x, {0x55, 0, 3, 0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_FALSE(x->ReplyDone);
}

// One event stores at most the expected length plus six bytes: 2 + 6 = 8 of the 20.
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

// With a huge expected length, the count stops one below the buffer size however many chunks
// arrive.
TEST(Reply, NeverWritesPastTheBuffer) {
    auto x = expecting(65535, 99);
    std::vector<std::uint8_t> chunk(ReceiveChunkSize, 0x11);
    for (int i = 0; i < 20; ++i)
        receive(*x, chunk);
    EXPECT_EQ(x->ReplyCount, x->ReplyBuffer.size() - 1);
}

// A data read's reply counts only when the received bytes end with a whole reply of the channel
// asked for: the receive rules alone complete an exchange on stale or foreign bytes too.
TEST(Reply, DataReplyIsTakenOnlyWholeAndForTheChannelAskedFor) {
    using B = std::vector<std::uint8_t>;
    // The high nibble of byte 3 names the channel. marked1 is the 12-byte form that ends with the
    // marker and has status 1.
    const B channel1{0x55, 0, 3, 0x13, 0x20, 0x07, 0xD0, 0x33, 2};
    const B channel2{0x55, 0, 3, 0x23, 0x20, 0x07, 0xD0, 0x33, 2};
    const B marked1{0x55, 0, 6, 0x13, 0x21, 0x07, 0xD0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const B channel4{0x55, 0, 3, 0x03, 0x20, 0x07, 0xD0, 0x33, 2};
    auto join = [](B a, const B& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        B bytes;
        int channel;
        bool taken;
        std::uint8_t status;
    };
    const Case cases[] = {
        {"whole, its channel", channel1, 1, true, 2},
        {"another channel's reply", channel2, 1, false, 0},
        {"channel 4 reports the nibble 0", channel4, 4, true, 2},
        {"a stray byte before it", join({0xA5}, channel1), 1, true, 2},
        {"an older reply's end before it", join({0x33, 1}, channel1), 1, true, 2},
        {"the position mark", marked1, 1, true, 1},
        // The selection's echo '3', 2 at the start completes a 9-byte exchange on receipt.
        {"the selection's echo and a cut reply",
         join({0x33, 2}, B(channel2.begin(), channel2.begin() + 7)), 2, false, 0},
        {"cut short before its echo", B(channel1.begin(), channel1.begin() + 7), 1, false, 0},
        {"no 0x55 where the reply starts", B{0x54, 0, 3, 0x13, 0x20, 0x07, 0xD0, 0x33, 2}, 1, false,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto x = expecting(9, 2);
        receive(*x, c.bytes);
        // dataReplyFor looks only at finished exchanges, so each case is marked done whatever
        // assembleReply decided.
        x->ReplyDone = true; // however it ended, the exchange is over
        const auto reply = dataReplyFor(*x, c.channel);
        ASSERT_EQ(reply.has_value(), c.taken);
        if (!reply)
            continue;
        EXPECT_EQ(reply->status, c.status);
        // The reply is taken from the end of the received bytes: 9 bytes back, or 12 for the
        // marked form.
        const std::size_t start = c.bytes.size() - (c.status == 1 ? 12 : 9);
        EXPECT_TRUE(std::equal(reply->bytes.begin(), reply->bytes.begin() + 7,
                               c.bytes.begin() + static_cast<std::ptrdiff_t>(start)));
    }

    // An exchange that timed out counts nothing, whatever its buffer holds.
    auto late = expecting(9, 2);
    receive(*late, channel1);
    // A timed-out exchange gives nothing, even with a whole channel 1 reply in its buffer.
    late->ReplyDone = false;
    late->ReplyTimedOut = true;
    EXPECT_FALSE(dataReplyFor(*late, 1).has_value());
}

} // namespace
