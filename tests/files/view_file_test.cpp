/*
 * Checks ReadViewFile, which parses a file's bytes into a ViewBuffer and returns a result
 * describing the layout, channels, row count and any message, and viewSeries, which turns that
 * result and buffer into point lists per channel. The third argument picks what the window already
 * shows: {} accepts a curve or a kinetics file, true refuses kinetics with kViewCurveMismatch, and
 * false refuses a curve with kViewKineticsMismatch. Each test reuses one buffer across several
 * reads.
 */
#include "files/view_file.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// A failed open is recorded as a test failure, but the test goes on with whatever readAll returns,
// so later checks still run.
QByteArray fixtureBytes(const char* name) {
    QFile f(QStringLiteral(KORVANE_TEST_DATA "/files/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

TEST(ViewFile, CurveFileDecidesAnEmptyWindowAndRefusesKinetics) {
    ViewBuffer buffer;
    const auto curve = ReadViewFile(fixtureBytes("curve.sp1"), "/d/curve.sp1", {}, buffer);
    ASSERT_TRUE(curve.accepted);
    EXPECT_TRUE(curve.curveView);
    EXPECT_EQ(curve.n_t, 4);
    EXPECT_EQ(curve.titx2, "degree");
    EXPECT_DOUBLE_EQ(curve.x12, 240);
    EXPECT_TRUE(curve.twoChannels);
    const auto series = viewSeries(curve, buffer);
    ASSERT_EQ(series.channel1.size(), 4);
    EXPECT_EQ(series.channel2.size(), 3); // a zero channel value is not drawn
    EXPECT_DOUBLE_EQ(series.channel1[0].x(), 120.0 / 360);

    // A refused read must not block the next one: the same file read with no choice right after is
    // accepted as kinetics.
    const auto kinetics = ReadViewFile(fixtureBytes("temperature.sp2"), "t.sp2", true, buffer);
    EXPECT_FALSE(kinetics.accepted);
    EXPECT_EQ(kinetics.message, kViewCurveMismatch);
    const auto cleared = ReadViewFile(fixtureBytes("temperature.sp2"), "t.sp2", {}, buffer);
    EXPECT_TRUE(cleared.accepted);
    EXPECT_FALSE(cleared.curveView);
    const auto curveIntoKinetics = ReadViewFile(fixtureBytes("curve.sp1"), "c.sp1", false, buffer);
    EXPECT_FALSE(curveIntoKinetics.accepted);
    EXPECT_EQ(curveIntoKinetics.message, kViewKineticsMismatch);
}

TEST(ViewFile, KineticsUnitsByTagAndTitle) {
    ViewBuffer buffer;
    const auto spr2 = ReadViewFile(fixtureBytes("temperature.sp2"), "t.sp2", false, buffer);
    EXPECT_EQ(spr2.mode_m, 0);
    EXPECT_EQ(spr2.SPR2Axis, 0);
    EXPECT_EQ(spr2.baseMode, 2);
    EXPECT_EQ(spr2.n_t, 3);
    auto s = viewSeries(spr2, buffer);
    ASSERT_EQ(s.channel1.size(), 3);
    EXPECT_DOUBLE_EQ(s.channel1[1].x(), 1.0); // 60 s
    EXPECT_DOUBLE_EQ(s.channel1[0].y(), 72.0);

    // A file with a bad third line is still accepted: the two rows before it are kept, and the
    // message names the line.
    const auto spr3 = ReadViewFile(fixtureBytes("garbage.sp2"), "g.sp2", false, buffer);
    EXPECT_TRUE(spr3.accepted);
    EXPECT_EQ(spr3.mode_m, 4);
    EXPECT_EQ(spr3.SPR2Axis, 1); // "r.u."
    EXPECT_EQ(spr3.baseMode, 0);
    EXPECT_EQ(spr3.n_t, 2); // stops at the bad line and keeps the two before it
    EXPECT_TRUE(spr3.message.startsWith("Error read file in line #3"));
    s = viewSeries(spr3, buffer);
    ASSERT_EQ(s.channel1.size(), 2);
    EXPECT_DOUBLE_EQ(s.channel1[1].x(), 20.0 / 600);
    EXPECT_DOUBLE_EQ(s.channel1[1].y(), 51.0); // raw relative units
}

TEST(ViewFile, OlderLayouts) {
    ViewBuffer buffer;
    // A path ending in upper-case .CHG is read as the chg layout, which is not a curve view.
    const auto chg = ReadViewFile(fixtureBytes("old.chg"), "/d/old.CHG", {}, buffer);
    ASSERT_TRUE(chg.accepted);
    EXPECT_TRUE(chg.chg);
    EXPECT_FALSE(chg.curveView);
    EXPECT_EQ(chg.n_t, 2);
    // buffer.at takes the channel first and then the row, both counted from 1, as the check on row
    // 80000 below also shows.
    EXPECT_DOUBLE_EQ(buffer.at(1, 2), 72.15);

    const auto spd = ReadViewFile(fixtureBytes("degrees.spd"), "/d/degrees.spd", {}, buffer);
    ASSERT_TRUE(spd.accepted);
    EXPECT_TRUE(spd.spd);
    // The spd layout stores a channel value times 360, rounded; viewSeries divides it back, so
    // within one step of 1/360.
    EXPECT_DOUBLE_EQ(buffer.at(1, 1), std::round(72.1 * 360));
    const auto s = viewSeries(spd, buffer);
    ASSERT_EQ(s.channel2.size(), 2);
    EXPECT_NEAR(s.channel2[1].y(), 72.25, 1.0 / 360);
}

TEST(ViewFile, BadInput) {
    ViewBuffer buffer;
    // A valid-looking tag followed by 2000 bytes that are not text must still be refused.
    QByteArray binary(2000, '\x01');
    binary.replace(0, 4, "spr2");
    const struct {
        const char* what;
        QByteArray bytes;
        bool accepted;
    } cases[] = {
        {"empty", "", false},
        {"binary", binary, false},
        {"curve export without header", "   126      1002     1998\r\n", false},
        {"header only", "spr2 5 0 1 2 3", true},
    };
    for (const auto& c : cases) {
        const auto r = ReadViewFile(c.bytes, "x.sp2", {}, buffer);
        EXPECT_EQ(r.accepted, c.accepted) << c.what;
        // Accepted or not, none of these inputs yields a row; only a refusal has to carry a
        // message.
        EXPECT_EQ(r.n_t, 0) << c.what;
        if (!c.accepted) {
            EXPECT_FALSE(r.message.isEmpty()) << c.what;
        }
    }
}

TEST(ViewFile, StopsAtTheBufferEnd) {
    // Two header lines, then 80100 equal rows: reading stops at row 80000 without refusing the
    // file, and the last kept row still holds 72.1 in channel 2.
    QByteArray text = "old\r\nheader\r\n";
    for (int i = 0; i < 80100; ++i)
        text += "1 72.0 72.1 0\r\n";
    ViewBuffer buffer;
    const auto r = ReadViewFile(text, "big.chg", {}, buffer);
    EXPECT_EQ(r.n_t, 80000);
    EXPECT_DOUBLE_EQ(buffer.at(2, 80000), 72.1);
}

} // namespace
