/*
 * Tests reading and writing of the program's text data files: spr2 and spr3 kinetics files, spr1
 * curve files, the notes file beside a data file and the atomic file write. The writers
 * kineticsFileText and curveFileText are checked line by line against fixed layouts, and
 * WriteKineticsFile output is read back through readDataFileContent in a temporary folder.
 * readKineticsFile and readCurveFile fill a buffer that the caller provides and return a result
 * with counts, titles and error text. The tests check that readers clear what an earlier read left
 * in the buffer and stop at the buffer's end. A temperature callback passed to the kinetics reader
 * decides whether a temperature column is taken.
 */
#include "files/data_file.h"

#include "state/measure_state.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString fixture(const char* name) {
    return QStringLiteral(KORVANE_TEST_DATA "/files/") + QLatin1String(name);
}

// A failed open is a non-fatal test failure and yields an empty array.
QByteArray fixtureBytes(const char* name) {
    QFile f(fixture(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Returns an empty array when the file cannot be opened.
QByteArray readAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Axis range 0..10 by 72..73, minute and degree titles and the subsidiary channel on; only the
// count, slope and temperature vary.
KineticsFileHeader header(int points, bool slope, bool temperature) {
    KineticsFileHeader h;
    h.slope = slope;
    h.points = points;
    h.KinAxisRange = {0, 10, 72, 73};
    h.KinTimeTitle = "min";
    h.KinAxisTitle = "degree";
    h.showTemperature = temperature;
    h.subsidiaryOn = true;
    return h;
}

// Point 1 gets 10, 25920.125, 25955.75, 0.5 and 25.01; each later point moves every row by a fixed
// step, and index 0 is left untouched.
void fillKinetics(KinBuffer& kin, int points) {
    for (int i = 1; i <= points; ++i) {
        kin.set(0, i, i * 10);
        kin.set(1, i, 25920 + i * 0.125);
        kin.set(2, i, 25956 - i * 0.25);
        kin.set(3, i, 0.5 * i);
        kin.set(4, i, 25 + i / 100.0);
    }
}

// The buffer holds 10 points but the header names 9, so only 9 point lines are written.
TEST(KineticsFile, HeaderLinesAndCounts) {
    KinBuffer kin;
    fillKinetics(kin, 10);
    const QByteArray text = kineticsFileText(kin, header(9, false, true));
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 3 + 9 + 1); // count 9 in line 1, points 1 .. 9
    EXPECT_EQ(lines[0], "spr2       9 0.0E+0000 1.0E+0001 7.2E+0001 7.3E+0001               min"
                        "            degree\r");
    EXPECT_EQ(lines[1], "temperature  \r");
    EXPECT_EQ(lines[2], "       time(s)   chann.1   chann.2      subsidiary  difference "
                        "temperature\r");
    // Point 1: the difference is channel 1 minus channel 2, 25920.125 − 25955.75 = −35.625, and
    // temperature 25.010 closes the line.
    EXPECT_EQ(lines[3], "          10   25920.125   25955.750       0.500     -35.625      "
                        "25.010\r");
    EXPECT_TRUE(lines.last().isEmpty());
}

TEST(KineticsFile, SlopeTagTitlesAndCount) {
    KinBuffer kin;
    fillKinetics(kin, 1);
    auto h = header(1, true, false);
    h.KinAxisTitle = "arc-second";
    const QList<QByteArray> lines = kineticsFileText(kin, h).split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith("spr3       1 "));
    EXPECT_TRUE(lines[0].endsWith("            degree\r")); // spr3: "r.u." or "degree"
    EXPECT_EQ(lines[1], "\r");
    EXPECT_EQ(lines[2], "        time(0.1s)chann.1   chann.2      subsidiary  difference \r");
    h.KinAxisTitle = "r.u.";
    EXPECT_TRUE(kineticsFileText(kin, h).split('\n')[0].endsWith("              r.u.\r"));
    // No point yet: no point line is made up.
    h.points = 0;
    const QList<QByteArray> empty = kineticsFileText(kin, h).split('\n');
    // Three header lines and the empty tail element.
    ASSERT_EQ(empty.size(), 4);
    EXPECT_TRUE(empty[0].startsWith("spr3       0 "));
}

// The writers return an error text only on failure, so ASSERT_FALSE means the save succeeded; the
// reader's callback accepts the temperature column.
TEST(KineticsFile, RoundTripToTheWrittenPrecision) {
    for (bool temperature : {false, true}) {
        KinBuffer kin;
        fillKinetics(kin, 500);
        QTemporaryDir dir;
        const QString name = dir.filePath("run.sp2");
        ASSERT_FALSE(WriteKineticsFile(name, kin, header(500, false, temperature)));
        KinBuffer back;
        CurveBuffer curve;
        const DataFileRead r = readDataFileContent(name, curve, back, [] { return true; });
        ASSERT_EQ(r.kind, DataFileKind::Kinetics);
        EXPECT_TRUE(r.kinetics.error.isEmpty()) << r.kinetics.error.toStdString();
        EXPECT_EQ(r.kinetics.count, 500);
        EXPECT_EQ(r.kinetics.pointsRead, 500);
        EXPECT_EQ(r.kinetics.KinAxisTitle, "degree");
        EXPECT_EQ(r.kinetics.KinTimeTitle, "min");
        EXPECT_EQ(r.kinetics.temperature, temperature);
        for (int i = 1; i <= 500; ++i) {
            for (int row = 0; row < 4; ++row)
                ASSERT_NEAR(back.at(row, i), kin.at(row, i), 0.0005) << row << " " << i;
            // Without a temperature column, row 4 reads back as 0.
            ASSERT_NEAR(back.at(4, i), temperature ? kin.at(4, i) : 0.0, 0.0005) << i;
        }
    }
}

TEST(KineticsFile, TemperatureFromTheColumnLineThreeNames) {
    struct Case {
        const char* file;
        int column;
        double first;
    };
    const Case cases[] = {{"temperature.sp2", 5, 25.1}, {"old_temperature.sp2", 4, 24.5}};
    for (const auto& c : cases) {
        KinBuffer kin;
        int asked = 0;
        const auto r = readKineticsFile(fixtureBytes(c.file), kin, [&] {
            ++asked;
            return true;
        });
        EXPECT_TRUE(r.error.isEmpty()) << c.file;
        EXPECT_EQ(r.temperatureColumn, c.column) << c.file;
        EXPECT_EQ(asked, 1) << c.file;
        EXPECT_DOUBLE_EQ(kin.at(4, 1), c.first) << c.file;
        EXPECT_DOUBLE_EQ(kin.at(1, 2), 25930.5) << c.file;
    }
}

// Nothing of an earlier run stays beside the points of a file: a row the file does not fill (no
// temperature column, or the temperature declined) and the points its count names but its lines
// do not hold are 0.
TEST(KineticsFile, RowsTheFileDoesNotFillAreCleared) {
    struct Case {
        const char* file;
        bool wantTemperature;
        int points;
        double temperature1;
    };
    const Case cases[] = {{"garbage.sp2", true, 2, 0.0},
                          {"temperature.sp2", false, 3, 0.0},
                          {"temperature.sp2", true, 3, 25.1}};
    // Line 1's counts: garbage.sp2 names 4 points, temperature.sp2 3.
    for (const auto& c : cases) {
        // Every row at points 0..10 starts non-zero, so any cell the reader leaves alone shows up.
        KinBuffer kin;
        for (int row = 0; row < KinRows; ++row)
            for (int i = 0; i <= 10; ++i)
                kin.set(row, i, 21.9 + row);
        const auto r =
            readKineticsFile(fixtureBytes(c.file), kin, [&] { return c.wantTemperature; });
        EXPECT_EQ(r.pointsRead, c.points) << c.file;
        // Temperature is reported only when the callback accepts and the file provides temperature
        // values.
        EXPECT_EQ(r.temperature, c.wantTemperature && c.temperature1 != 0.0) << c.file;
        EXPECT_DOUBLE_EQ(kin.at(4, 1), c.temperature1) << c.file;
        const int count = r.count;
        for (int i = 1; i <= count; ++i) {
            if (c.temperature1 == 0.0) {
                EXPECT_EQ(kin.at(4, i), 0.0) << c.file << " point " << i;
            }
            // Rows 5 and 6 are not filled from a file and must be 0 up to the line-1 count.
            for (int row : {5, 6})
                EXPECT_EQ(kin.at(row, i), 0.0) << c.file << " row " << row << " point " << i;
        }
        // Point 0 of every row, and each point past those read up to the count, must be 0; for
        // garbage.sp2 that is points 3 and 4.
        for (int row = 0; row < KinRows; ++row) {
            EXPECT_EQ(kin.at(row, 0), 0.0) << c.file << " row " << row;
            for (int i = c.points + 1; i <= count; ++i)
                EXPECT_EQ(kin.at(row, i), 0.0) << c.file << " row " << row << " point " << i;
        }
    }
}

// Reading stops at the first unreadable line and keeps the two points before it; point 3 stays 0.
TEST(KineticsFile, GarbageLineEndsTheReadingAndKeepsWhatWasRead) {
    KinBuffer kin;
    const auto r = readKineticsFile(fixtureBytes("garbage.sp2"), kin);
    EXPECT_TRUE(r.slope);
    EXPECT_EQ(r.KinAxisTitle, "r.u.");
    EXPECT_EQ(r.pointsRead, 2);
    EXPECT_TRUE(r.error.startsWith("Error read file in line #3\r")) << r.error.toStdString();
    EXPECT_DOUBLE_EQ(kin.at(1, 2), 51.0);
    EXPECT_EQ(kin.at(0, 3), 0.0);
}

TEST(KineticsFile, BadInputNeverCrashesAndSaysWhy) {
    const QByteArray good = fixtureBytes("temperature.sp2");
    struct Case {
        const char* what;
        QByteArray bytes;
        int points;
        bool error;
    };
    // A 4096-byte block of binary bytes behind a valid spr2 tag.
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i * 37);
    binary.replace(0, 4, "spr2");
    // A count above the lines read and a negative count both end without error; truncation and
    // binary data give one.
    const Case cases[] = {
        {"truncated mid-line", good.left(good.size() - 30), 2, true},
        {"truncated header", good.left(30), 0, true},
        {"only the header", good.left(good.indexOf("\n           0")), 0, false},
        {"count larger than the lines", QByteArray(good).replace("spr2       3", "spr2    9999"), 3,
         false},
        {"negative count", QByteArray(good).replace("spr2       3", "spr2      -3"), 0, false},
        {"binary", binary, 0, true},
        {"tag only", "spr2", 0, true},
    };
    for (const auto& c : cases) {
        KinBuffer kin;
        const auto r = readKineticsFile(c.bytes, kin, [] { return true; });
        EXPECT_EQ(r.pointsRead, c.points) << c.what;
        EXPECT_EQ(!r.error.isEmpty(), c.error) << c.what << ": " << r.error.toStdString();
        // Every error text starts with the line prefix.
        if (c.error) {
            EXPECT_TRUE(r.error.startsWith("Error read file in line #")) << c.what;
        }
    }
}

// 80005 point lines against a count of 90000: 80000 points fill the buffer, and the error message
// starts at #80001.
TEST(KineticsFile, MoreLinesThanTheBufferStopAtItsEnd) {
    QByteArray text = "spr2   90000 0.0E+0000 1.0E+0001 7.2E+0001 7.3E+0001               min"
                      "            degree\r\n\r\nheader\r\n";
    for (int i = 1; i <= 80005; ++i)
        text += QByteArray::number(i) + " 1.0 2.0 0.0 -1.0\r\n";
    KinBuffer kin;
    const auto r = readKineticsFile(text, kin);
    EXPECT_EQ(r.pointsRead, 80000);
    EXPECT_EQ(kin.at(0, 80000), 80000.0);
    EXPECT_TRUE(r.error.startsWith("Error read file in line #80001\r")) << r.error.toStdString();
}

// Row values differ per index, so the output shows which samples were written.
TEST(CurveFile, ExportLines) {
    CurveBuffer curve;
    for (int i = 0; i < 6; ++i) {
        curve.set(0, i, 120 + 3 * i);
        curve.set(1, i, 1000 + i);
        curve.set(2, i, 2000 - i);
    }
    // Samples 2 .. count - 1 of a scan.
    EXPECT_EQ(curveFileText(curve, 6), QByteArray("   126      1002     1998\r\n"
                                                  "   129      1003     1997\r\n"
                                                  "   132      1004     1996\r\n"
                                                  "   135      1005     1995\r\n"));
    // At least the line for sample 2.
    EXPECT_EQ(curveFileText(curve, 0), QByteArray("   126      1002     1998\r\n"));
    // A curve read from a file holds its samples at 1 .. count: every one is written.
    EXPECT_EQ(curveFileText(curve, 3, CurveSource::File),
              QByteArray("   123      1001     1999\r\n"
                         "   126      1002     1998\r\n"
                         "   129      1003     1997\r\n"));
}

// A scan of 62 samples gives 60 lines: samples 2 .. 61, the last one included.
TEST(CurveFile, ExportKeepsTheLastSample) {
    // Sample 2 is at position 9 with 2998 and 2002, and sample 61 at 3 × 62 = 186 with 2939 and
    // 2061.
    CurveBuffer curve;
    for (int i = 0; i < 62; ++i) {
        curve.set(0, i, 3 * (i + 1));
        curve.set(1, i, 3000 - i);
        curve.set(2, i, 2000 + i);
    }
    const QList<QByteArray> lines = curveFileText(curve, 62).split('\n');
    ASSERT_EQ(lines.size(), 60 + 1);
    EXPECT_EQ(lines[0], "     9      2998     2002\r");
    EXPECT_EQ(lines[59], "   186      2939     2061\r");
}

TEST(CurveFile, ReadsTheHandWrittenSpr1File) {
    CurveBuffer curve;
    const auto r = readCurveFile(fixtureBytes("curve.sp1"), curve);
    EXPECT_TRUE(r.errors.isEmpty());
    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(r.CurveAxisRange, (std::array<int, 4>{60, 240, 0, 3700}));
    EXPECT_EQ(r.CurveXTitle, "degree");
    EXPECT_EQ(r.CurveYTitle, "intensity");
    EXPECT_EQ(r.pointsRead, 4);
    EXPECT_EQ(curve.at(0, 1), 120);
    EXPECT_EQ(curve.at(2, 2), 0);
    EXPECT_EQ(curve.at(1, 4), 1350);
}

// The second point line cannot be parsed; the error names line #2, while errorLines gives 3 and
// errorSamples 2.
TEST(CurveFile, BadLineIsReportedAndSkipped) {
    QByteArray text = "spr1 3     60   240     0  3700            degree         intensity\r\n"
                      "   120      1500     1600\r\n"
                      "   1x3      garbage\r\n"
                      "   126      1300     1450\r\n";
    CurveBuffer curve;
    for (int row = 0; row < CurveRows; ++row)
        curve.set(row, 2, 777); // an earlier curve's sample
    const auto r = readCurveFile(text, curve);
    ASSERT_EQ(r.errors.size(), 1);
    EXPECT_TRUE(r.errors[0].startsWith("Error read file in line #2\r"));
    EXPECT_EQ(r.errorLines, QList<int>{3});
    EXPECT_EQ(r.errorSamples, QList<int>{2});
    EXPECT_EQ(r.pointsRead, 3);
    EXPECT_EQ(curve.at(1, 1), 1500);
    // The bad sample's cells, preset to 777, must be cleared in every row, and the sample after it
    // is still read.
    for (int row = 0; row < CurveRows; ++row)
        EXPECT_EQ(curve.at(row, 2), 0) << row;
    EXPECT_EQ(curve.at(2, 3), 1450);
}

// An exported curve file and an empty file are both of kind Other; a missing file sets an error.
TEST(DataFile, KindByTagAndMissingFile) {
    CurveBuffer curve;
    KinBuffer kin;
    QTemporaryDir dir;
    const QString exported = dir.filePath("export.sp1");
    ASSERT_FALSE(WriteCurveFile(exported, curve, 10));
    // A curve export has no header: neither kind.
    EXPECT_EQ(readDataFileContent(exported, curve, kin).kind, DataFileKind::Other);
    const QString empty = dir.filePath("empty.sp2");
    ASSERT_FALSE(writeFileAtomically(empty, {}));
    EXPECT_EQ(readDataFileContent(empty, curve, kin).kind, DataFileKind::Other);
    EXPECT_FALSE(readDataFileContent(dir.filePath("none.sp2"), curve, kin).error.isEmpty());
}

// A write into a missing folder fails with a message naming that folder's path.
TEST(DataFile, FailedSaveLeavesThePreviousFile) {
    QTemporaryDir dir;
    const QString name = dir.filePath("run.sp2");
    ASSERT_FALSE(writeFileAtomically(name, "previous\r\n"));
    const auto error = WriteCurveFile(dir.filePath("missing/folder/x.sp1"), CurveBuffer(), 10);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith("Error of writing SPR1 to file " + dir.filePath("missing")));
    // A save that cannot replace the target (a folder in its place) keeps what was there.
    QDir(dir.path()).mkdir("busy.sp2");
    EXPECT_TRUE(writeFileAtomically(dir.filePath("busy.sp2"), "new"));
    EXPECT_EQ(readAll(name), QByteArray("previous\r\n"));
    // Only run.sp2 remains in the folder: the failed atomic write leaves no other file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"run.sp2"});
}

// The notes name drops everything from the first dot of the file name, but not of the folder, and
// adds .txt: run1.backup.sp2 becomes run1.txt.
TEST(NotesFile, NameAndRoundTrip) {
    EXPECT_EQ(notesFileName("/data/run1.sp2"), "/data/run1.txt");
    EXPECT_EQ(notesFileName("/data/run1.backup.sp2"), "/data/run1.txt");
    EXPECT_EQ(notesFileName("/my.data/run1.sp2"), "/my.data/run1.txt");
    EXPECT_EQ(notesFileName("run1"), "run1.txt");
    QTemporaryDir dir;
    const QString data = dir.filePath("run.sp2");
    // Before any notes are written, reading them yields no value.
    EXPECT_FALSE(readNotesFile(data));
    ASSERT_FALSE(writeNotesFile(data, {"first", "", "third"}));
    // Each note is written on its own CRLF line, and the empty one is kept.
    EXPECT_EQ(readAll(dir.filePath("run.txt")), QByteArray("first\r\n\r\nthird\r\n"));
    EXPECT_EQ(readNotesFile(data), (QStringList{"first", "", "third"}));
}

TEST(DataFile, SmallTexts) {
    // Only the file name is shown; 3900 seconds are 65 minutes, 1h 05m.
    EXPECT_EQ(autoSaveStatusText("/d/spr2.sp2", 3900, false), "SPR2 save: spr2.sp2 : 1h 05m ");
    // With the flag set, 39000 gives the same 1h 05m, the same time in tenths of a second.
    EXPECT_EQ(autoSaveStatusText("a.sp2", 39000, true), "SPR2 save: a.sp2 : 1h 05m ");
    EXPECT_EQ(autoSaveStatusText("a.sp2", 0, true), "SPR2 save: a.sp2 : 0h 00m ");
    // The extension is removed, so the pattern "*.sp*" leaves "*" and a name without one is
    // unchanged.
    EXPECT_EQ(dialogStartName("*.sp*"), "*");
    EXPECT_EQ(dialogStartName("/d/run.sp2"), "/d/run");
    EXPECT_EQ(dialogStartName("run"), "run");
    QTemporaryDir dir;
    ASSERT_FALSE(writeResultsFile(dir.filePath("r.txt"), "ka= 1.0E+0003"));
    // The results text is written with a CRLF appended.
    EXPECT_EQ(readAll(dir.filePath("r.txt")), QByteArray("ka= 1.0E+0003\r\n"));
}

} // namespace
