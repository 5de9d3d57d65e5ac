/*
 * Checks the fixed-width text formatters used for data files: exponent, fixed, integer and string
 * forms, each right-aligned to a minimum width, never cut, and written with a point as decimal
 * separator whatever the locale.
 */
#include "files/number_format.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

struct ECase {
    double value;
    int width;
    const char* text;
};

TEST(NumberFormat, ExponentForm) {
    const ECase cases[] = {
        {3700, 6, " 3.7E+0003"},       {0.5, 6, " 5.0E-0001"},    {-5, 6, "-5.0E+0000"},
        {0, 6, " 0.0E+0000"},          {72.25, 6, " 7.2E+0001"},  {79.99, 6, " 8.0E+0001"},
        {9.96, 6, " 1.0E+0001"},       {1e-12, 10, " 1.0E-0012"}, {123456, 12, " 1.235E+0005"},
        {-0.00125, 11, "-1.25E-0003"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatE(c.value, c.width), QByteArray(c.text)) << c.value;
        // The exponent form is at least ten characters, and each column past ten adds a mantissa
        // digit, so width 12 gives "1.235"; rounding can carry into the exponent, turning 9.96
        // into 1.0E+0001.
        EXPECT_EQ(formatE(c.value, c.width).size(), std::max(c.width, 10));
    }
}

struct FCase {
    double value;
    int width;
    int decimals;
    const char* text;
};

TEST(NumberFormat, FixedForm) {
    const FCase cases[] = {
        {25920, 12, 3, "   25920.000"},
        {0.0005, 12, 3, "       0.001"},
        {-19.5, 12, 3, "     -19.500"},
        {123.6, 12, 0, "         124"},
        {0, 12, 0, "           0"},
        {1234567890123.0, 12, 3, "1234567890123.000"},
        {2.5, 4, 1, " 2.5"},
    };
    // The width is a minimum: 1234567890123.000 runs past twelve columns rather than being cut,
    // and 123.6 with no decimals rounds to 124.
    for (const auto& c : cases)
        EXPECT_EQ(formatF(c.value, c.width, c.decimals), QByteArray(c.text)) << c.value;
}

TEST(NumberFormat, IntegerAndString) {
    EXPECT_EQ(formatI(120, 6), QByteArray("   120"));
    EXPECT_EQ(formatI(-3, 6), QByteArray("    -3"));
    EXPECT_EQ(formatI(12345678, 6), QByteArray("12345678"));
    EXPECT_EQ(formatS("min", 18), QByteArray("               min"));
    EXPECT_EQ(formatS("a longer title than eighteen", 18),
              QByteArray("a longer title than eighteen"));
}

TEST(NumberFormat, PointWhateverTheLocale) {
    // Qt applications take the user's locale at start; a comma locale must not reach the files.
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(formatF(2.5, 6, 2), QByteArray("  2.50"));
    EXPECT_EQ(formatE(3700, 6), QByteArray(" 3.7E+0003"));
    // setlocale returns null when the locale is not installed; the checks run either way, and the
    // C locale is restored only after a successful switch.
    if (set)
        std::setlocale(LC_ALL, "C");
}

} // namespace
