/*
 * Checks the frame layout: a 0x55 lead byte, the command code, then only as many of the four
 * argument bytes as that code takes. Also checks the echo-code and error-text helpers.
 */
#include "link/frame.h"

#include <gtest/gtest.h>

namespace {

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

struct FrameCase {
    std::uint8_t code;
    std::uint8_t b1, b2, b3, b4;
    QByteArray frame;
};

// Code 26 takes five arguments, so a zero byte follows the four given. A code with no known count,
// such as 12, is sent alone.
TEST(Frame, CarriesOnlyTheArgumentsTheCodeTakes) {
    const FrameCase cases[] = {
        {4, 9, 9, 9, 9, bytes({0x55, 4})},                // laser on: none
        {3, 0x02, 9, 9, 9, bytes({0x55, 3, 0x02})},       // channel selection
        {2, 0x01, 0, 0, 9, bytes({0x55, 2, 0x01, 0, 0})}, // data read
        {18, 1, 0x80, 0x2C, 0x01, bytes({0x55, 18, 1, 0x80, 0x2C, 0x01})},
        {26, 1, 2, 3, 4, bytes({0x55, 26, 1, 2, 3, 4, 0})}, // five: a zero byte ends it
        {36, 0, 0, 9, 9, bytes({0x55, 36, 0, 0})},
        {12, 1, 2, 3, 4, bytes({0x55, 12})}, // unknown: code alone
    };
    for (const auto& c : cases)
        EXPECT_EQ(buildFrame(c.code, c.b1, c.b2, c.b3, c.b4).toHex(), c.frame.toHex())
            << "code " << int(c.code);
}

// For code 3, the echo is the low four bits of the mask, or 1 when those bits are zero. Any other
// code echoes itself.
TEST(Frame, EchoCodeFollowsTheChannelMaskAndIsNeverZero) {
    EXPECT_EQ(echoCodeFor(3, 0x02), 2);
    EXPECT_EQ(echoCodeFor(3, 0x03), 3);
    EXPECT_EQ(echoCodeFor(3, 0x00), 1);
    EXPECT_EQ(echoCodeFor(3, 0x30), 1); // only the low four bits count
    EXPECT_EQ(echoCodeFor(36, 0x02), 36);
}

TEST(Frame, UnknownCodeMessageUsesTwoUpperCaseHexDigits) {
    EXPECT_EQ(unknownCommandMessage(12), "Error comand $0C in RunMC procedure");
    EXPECT_EQ(unknownCommandMessage(0xAB), "Error comand $AB in RunMC procedure");
    // Code 12 has no argument count, which is why buildFrame sends it alone. Code 35 takes twelve,
    // the calibration frame's length after the code.
    EXPECT_FALSE(commandArgumentCount(12).has_value());
    EXPECT_EQ(commandArgumentCount(35), 12);
}

} // namespace
