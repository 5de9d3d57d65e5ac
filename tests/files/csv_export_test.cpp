#include "files/csv_export.h"

#include "measure/state.h"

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
    // A count past the buffer stops at its end rather than reading beyond it.
    EXPECT_EQ(kineticsCsv(kin, 1 << 30, {}).count('\n'), BufferPoints);
}

TEST(CsvExport, Curve) {
    CurveBuffer curve;
    curve.set(0, 1, 120);
    curve.set(1, 1, 1500);
    curve.set(2, 1, 1600);
    EXPECT_EQ(
        curveCsv(curve, 1, 60),
        QByteArray("angle (degree),channel 1 (counts),channel 2 (counts)\r\n2,1500,1600\r\n"));
    EXPECT_EQ(curveCsv(curve, -4, 60).count('\n'), 1);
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
