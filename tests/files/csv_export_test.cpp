#include "files/csv_export.h"

#include "state/measure_state.h"

#include <gtest/gtest.h>

namespace {

TEST(CsvExport, KineticsHeaderUnitsAndRows) {
    KinBuffer kin;
    kin.set(0, 1, 600);
    kin.set(1, 1, 25920);
    kin.set(2, 1, 26100);
    kin.set(3, 1, 0.25);
    kin.set(4, 1, 25.5);
    EXPECT_EQ(kineticsCsv(kin, 1, {false, false, true}),
              QByteArray("time (min),channel 1 (degree),channel 2 (degree),subsidiary (V),"
                         "temperature (C)\r\n10,72,72.5,0.25,25.5\r\n"));
    EXPECT_EQ(kineticsCsv(kin, 1, {true, true, false}),
              QByteArray("time (min),channel 1 (r.u.),channel 2 (r.u.),subsidiary (V)\r\n"
                         "1,25920,26100,0.25\r\n"));
    // Slope kinetics hold scanner positions, one arc minute each: 25920 / 60 degrees.
    EXPECT_EQ(kineticsCsv(kin, 1, {true, false, false}),
              QByteArray("time (min),channel 1 (degree),channel 2 (degree),subsidiary (V)\r\n"
                         "1,432,435,0.25\r\n"));
    // A count past the buffer stops at its end rather than reading beyond it.
    EXPECT_EQ(kineticsCsv(kin, 1 << 30, {}).count('\n'), BufferPoints);
    // A channel or subsidiary that was not recorded is 0, as in the kinetics file.
    KineticsCsvOptions off;
    off.channel2 = false;
    off.subsidiary = false;
    EXPECT_EQ(kineticsCsv(kin, 1, off).split('\n')[1], "10,72,0,0\r");
}

TEST(CsvExport, Curve) {
    CurveBuffer curve;
    curve.set(0, 0, 117);
    curve.set(1, 0, 1400);
    curve.set(2, 0, 1450);
    curve.set(0, 1, 120);
    curve.set(1, 1, 1500);
    curve.set(2, 1, 1600);
    // A scan holds samples 0 .. count - 1, drawn at position / 60: sample 0 is there, and
    // nothing past the last one.
    EXPECT_EQ(curveCsv(curve, 2, CurveSource::Scan),
              QByteArray("angle (degree),channel 1 (counts),channel 2 (counts)\r\n"
                         "1.95,1400,1450\r\n2,1500,1600\r\n"));
    // A curve file is read into samples 1 .. count and drawn at position / 360.
    EXPECT_EQ(curveCsv(curve, 1, CurveSource::File),
              QByteArray("angle (degree),channel 1 (counts),channel 2 (counts)\r\n"
                         "0.3333333333333333,1500,1600\r\n"));
    EXPECT_EQ(curveCsv(curve, -4, CurveSource::Scan).count('\n'), 1);
    EXPECT_EQ(curveCsv(curve, 1 << 30, CurveSource::Scan).count('\n'), BufferPoints + 1);
}

TEST(CsvExport, SeriesRowsWithQuotedTitles) {
    const QList<CsvSeries> series{{"1-a.sp2", {{0.5, 72}, {1, 72.25}}},
                                  {"2-run \"b\",x.sp2", {{0.5, -3}}},
                                  {"3-empty.sp2", {}}};
    EXPECT_EQ(seriesCsv("time (min)", "value", series),
              QByteArray("series,time (min),value\r\n"
                         "1-a.sp2,0.5,72\r\n"
                         "1-a.sp2,1,72.25\r\n"
                         "\"2-run \"\"b\"\",x.sp2\",0.5,-3\r\n"));
}

} // namespace
