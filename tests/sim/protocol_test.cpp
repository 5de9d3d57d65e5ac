/*
 * FrameParser.feed turns raw bytes into frames. It skips bytes until a 0x55 start byte, takes the
 * next byte as the code, then collects the number of argument bytes that code requires. A frame
 * cut short at the end of one feed is kept in the parser and completed by the next call.
 */
#include "sim/protocol.h"

#include <gtest/gtest.h>

namespace {

TEST(SimFrameParser, SplitsJoinedFramesAndKeepsAPartialOne) {
    sim::FrameParser parser;
    // Code 4 has no arguments and code 3 has one. Code 2 needs three but gets only 0x01 here, so
    // it waits for the next feed.
    const std::uint8_t stream[] = {0x00, 0x55, 4, 0x55, 3, 0x02, 0x55, 2, 0x01};
    auto frames = parser.feed(stream, sizeof stream);
    ASSERT_EQ(frames.size(), 2u); // the leading stray byte is skipped
    EXPECT_EQ(frames[0].code, 4);
    EXPECT_TRUE(frames[0].args.empty());
    EXPECT_EQ(frames[1].code, 3);
    EXPECT_EQ(frames[1].args, std::vector<std::uint8_t>{0x02});

    const std::uint8_t rest[] = {0x00, 0x00};
    frames = parser.feed(rest, sizeof rest);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].args, (std::vector<std::uint8_t>{0x01, 0x00, 0x00}));
}

TEST(SimFrameParser, TemperatureSetCarriesSensorAndThreeCodeBytes) {
    sim::FrameParser parser;
    // Code 33 takes four argument bytes: the sensor byte, then three code bytes.
    const std::uint8_t stream[] = {0x55, 33, 0, 0x01, 0xBE, 0x6C, 0x55, 5};
    const auto frames = parser.feed(stream, sizeof stream);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].args, (std::vector<std::uint8_t>{0, 0x01, 0xBE, 0x6C}));
    EXPECT_EQ(frames[1].code, 5);
}

} // namespace
