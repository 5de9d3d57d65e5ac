#include "files/text_scanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Every number of a line, read as the data file readers read them, until one cannot be read.
std::vector<double> reals(QByteArrayView line, bool* failed = nullptr) {
    std::vector<double> out;
    qsizetype pos = 0;
    if (failed)
        *failed = false;
    while (true) {
        qsizetype rest = pos;
        while (rest < line.size() && line[rest] == ' ')
            ++rest;
        if (rest >= line.size())
            return out;
        const auto v = scanReal(line, pos);
        if (!v) {
            if (failed)
                *failed = true;
            return out;
        }
        out.push_back(*v);
    }
}

TEST(NumberScanner, NumbersThatTouchThroughASign) {
    struct Case {
        const char* line;
        std::vector<double> values;
    };
    const Case cases[] = {
        // The exponent form writes a negative value's sign where a positive one has its blank.
        {" 3.5E+0000-7.1E+0000", {3.5, -7.1}},
        {"-1.0E+0002-5.0E-0001 0.0E+0000-3.7E+0003", {-100, -0.5, 0, -3700}},
        {"       1.000-1234567.125", {1, -1234567.125}},
        {"          10     -50.000     -40.000", {10, -50, -40}},
        {"12-3+4", {12, -3, 4}},
        {" +5.5 +0.0E+0000", {5.5, 0}},
        {"1e3 2.5E-0003\t7", {1000, 0.0025, 7}},
        {" .5 5. -.25", {0.5, 5, -0.25}},
        {"", {}},
    };
    for (const auto& c : cases) {
        bool failed = true;
        const auto got = reals(c.line, &failed);
        EXPECT_FALSE(failed) << c.line;
        ASSERT_EQ(got.size(), c.values.size()) << c.line;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_DOUBLE_EQ(got[i], c.values[i]) << c.line << " #" << i;
    }
}

TEST(NumberScanner, MalformedNumbersAreRefused) {
    struct Case {
        const char* line;
        std::size_t readBefore; // numbers read before the bad one
    };
    // A letter other than an exponent's ends a number ("5x" reads 5, then "x" is refused).
    const Case cases[] = {
        {"1.2.3", 0}, {"1 12E", 1}, {"5 bad", 1},   {"+-5", 0},        {"- 5", 0},
        {"2 inf", 1}, {"nan", 0},   {"1E+9999", 0}, {"7 --1", 1},      {"3.0E+0003x", 1},
        {"0x1F", 1},  {"1,5", 1},   {"2 3.5.", 1},  {"1.0E+0003E", 0},
    };
    for (const auto& c : cases) {
        bool failed = false;
        const auto got = reals(c.line, &failed);
        EXPECT_TRUE(failed) << c.line;
        EXPECT_EQ(got.size(), c.readBefore) << c.line;
    }
}

TEST(NumberScanner, Integers) {
    qsizetype pos = 0;
    const QByteArrayView line = "spr2    -3     9-12 4.0";
    pos = 4;
    EXPECT_EQ(scanInteger(line, pos), -3);
    EXPECT_EQ(scanInteger(line, pos), 9);
    EXPECT_EQ(scanInteger(line, pos), -12);
    EXPECT_EQ(scanInteger(line, pos), std::nullopt); // "4.0" is no integer
    EXPECT_EQ(pos, line.size());
}

// The scanner goes on from where a number ended, so fixed-width text after it stays in place.
TEST(NumberScanner, TextAfterTheNumbersStaysInPlace) {
    TextScanner in("spr3    12-2.5E+0000 1.0E+0001               min            degree\r\n");
    ASSERT_TRUE(in.nextLine());
    EXPECT_EQ(in.readChars(4), "spr3");
    EXPECT_EQ(in.readInteger(), 12);
    EXPECT_EQ(in.readReal(), -2.5);
    EXPECT_EQ(in.readReal(), 10.0);
    EXPECT_EQ(in.readChars(18), "               min");
    EXPECT_EQ(in.readChars(18), "            degree");
}

} // namespace
