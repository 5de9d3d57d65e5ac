/*
 * Tests the command-line batch export. runBatchExport reads a curve (.sp1) or kinetics
 * (.sp2/.sp3-tagged) file and writes a PNG, SVG or CSV according to the target name. It returns 0
 * on success and otherwise a nonzero status with a one-line message. Inputs come from fixtures
 * under the test data folder or from bytes written into a QTemporaryDir. The skipped-lines list
 * and the lenient flag are tested together: without lenient any skipped line gives status 1 and no
 * target, with it the readable part is written. takeLaunchOptions is tested for turning
 * command-line arguments into LaunchOptions.
 */
#include "app/launch_options.h"
#include "files/batch_export_ui.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// KORVANE_TEST_DATA must be a string literal, since it is joined to "/files/" by literal
// concatenation.
QString fixture(const char* name) {
    return QStringLiteral(KORVANE_TEST_DATA "/files/") + QLatin1String(name);
}

// One export per output kind: the PNG must have exactly the requested size, the SVG only has to
// contain an svg element, and the CSV is given an empty size.
TEST(BatchExport, WritesPictureAndValues) {
    QTemporaryDir dir;
    QString message;
    const QString png = dir.filePath("t.png");
    ASSERT_EQ(runBatchExport(fixture("temperature.sp2"), png, {640, 360}, &message), 0)
        << message.toStdString();
    const QImage image(png);
    EXPECT_EQ(image.size(), QSize(640, 360));

    const QString svg = dir.filePath("c.svg");
    ASSERT_EQ(runBatchExport(fixture("curve.sp1"), svg, {800, 600}, &message), 0);
    QFile svgFile(svg);
    ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svgFile.readAll().contains("<svg"));

    const QString csv = dir.filePath("t.csv");
    ASSERT_EQ(runBatchExport(fixture("temperature.sp2"), csv, {}, &message), 0);
    QFile csvFile(csv);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    // Splitting on '\n' leaves each CRLF row with its trailing '\r' and adds one empty tail
    // element, so 5 elements are the header, the fixture's three points and the tail.
    const QList<QByteArray> lines = csvFile.readAll().split('\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "time (min),channel 1 (degree),channel 2 (degree),subsidiary (V),"
                        "temperature (C)\r");
    // The second point: the file holds 25930.5 for channel 1 there, and a non-slope kinetics value
    // over 360 gives 72.02916…; subsidiary 0 and temperature 25.2 follow.
    EXPECT_EQ(lines[2], "1,72.02916666666667,72.08333333333333,0,25.2\r");
}

TEST(BatchExport, FailsWithOneLineOnFilesItCannotRead) {
    QTemporaryDir dir;
    QFile junk(dir.filePath("junk.sp2"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("spr2 garbage\r\n");
    junk.close();
    const struct {
        QString in, out;
    } cases[] = {
        {dir.filePath("none.sp2"), dir.filePath("a.png")},
        {junk.fileName(), dir.filePath("a.png")},
        {fixture("old.chg"), dir.filePath("a.csv")},
        {fixture("curve.sp1"), dir.filePath("a.gif")},
    };
    for (const auto& c : cases) {
        QString message;
        EXPECT_NE(runBatchExport(c.in, c.out, {100, 100}, &message), 0) << c.in.toStdString();
        EXPECT_FALSE(message.isEmpty());
        EXPECT_FALSE(message.contains('\n') || message.contains('\r')) << message.toStdString();
        EXPECT_FALSE(QFile::exists(c.out));
    }
}

// Returns an empty array when the file cannot be opened, so a missing output fails the comparison
// instead of stopping the test.
QByteArray readAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed open is recorded as a non-fatal test failure, and the path is returned either way.
QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

// A slope kinetics whose value range reached below zero: the exponent form puts the minus sign
// where a positive number has its blank, so the numbers of line 1 touch.
const QByteArray kNegativeRange =
    "spr3       3 0.0E+0000 1.0E+0001-5.0E+0001-1.0E+0001               min              r.u.\r\n"
    "\r\n"
    "        time(0.1s)chann.1   chann.2      subsidiary  difference \r\n"
    "          10     -50.000     -40.000       0.000     -10.000\r\n"
    "          20     -51.500     -41.000       0.000     -10.500\r\n"
    "          30     -52.000     -42.000       0.000     -10.000\r\n";

// An empty skipped list after a strict export (lenient false) shows that every point line of the
// touching numbers was parsed.
TEST(BatchExport, ReadsNumbersThatTouchThroughASign) {
    QTemporaryDir dir;
    const QString in = writeFile(dir, "negative.sp2", kNegativeRange);
    QString message;
    QStringList skipped;
    const QString csv = dir.filePath("n.csv");
    ASSERT_EQ(runBatchExport(in, csv, {}, &message, false, &skipped), 0) << message.toStdString();
    EXPECT_TRUE(skipped.isEmpty());
    const QList<QByteArray> lines = readAll(csv).split('\n');
    ASSERT_EQ(lines.size(), 5);
    // Slope kinetics time is in tenths of a second: 10 is 1 s, 1/60 min; the r.u. values pass
    // unchanged, and without a temperature column the row has four fields.
    EXPECT_EQ(lines[1], "0.016666666666666666,-50,-40,0\r");
    // 30 tenths are 3 s, 0.05 min.
    EXPECT_EQ(lines[3], "0.05,-52,-42,0\r");
    // The same values must also be drawable as an SVG.
    EXPECT_EQ(runBatchExport(in, dir.filePath("n.svg"), {400, 300}, &message), 0);
}

// Lines that cannot be read are named on standard error; without --lenient nothing is written and
// the status says so, with it what could be read is written.
TEST(BatchExport, SkippedLinesAreReportedAndFailUnlessLenient) {
    // A curve file whose fourth line cannot be parsed, between three good sample lines.
    QTemporaryDir dir;
    const QString curveFile =
        writeFile(dir, "bad.sp1",
                  "spr1 4     60   240     0  3700            degree         intensity\r\n"
                  "\r\n"
                  "   120      1500     1600\r\n"
                  "   1x3      garbage\r\n"
                  "   126      1300     1450\r\n"
                  "   129      1350     1500\r\n");
    // A kinetics file whose sixth line is unreadable; the expected message counts it and the two
    // lines after it as skipped, and only the two points before it reach the CSV.
    const QString kineticsFile =
        writeFile(dir, "bad.sp2",
                  "spr2       5 0.0E+0000 1.0E+0001 7.2E+0001 7.3E+0001               min"
                  "            degree\r\n\r\n       time(s)   chann.1   chann.2      subsidiary  "
                  "difference \r\n"
                  "           0   25920.000   25956.000       0.000     -36.000\r\n"
                  "          60   25930.500   25950.000       0.000     -19.500\r\n"
                  "         120   bad\r\n"
                  "         180   25940.000   25948.000       0.000      -8.000\r\n"
                  "\r\n"
                  "         240   25941.000   25948.000       0.000      -7.000\r\n");
    struct Case {
        QString in;
        QStringList skipped;
        int rows; // CSV rows of values with --lenient
    };
    const Case cases[] = {
        {curveFile,
         {"\"" + curveFile + "\" line 4 skipped: Invalid number in \"   1x3      garbage\""},
         3},
        {kineticsFile,
         {"\"" + kineticsFile +
          "\" line 6 and the 2 lines after it skipped: Invalid number in \"         120   bad\""},
         2},
    };
    // Each input is exported to a CSV and then a PNG, first strict and then lenient; the target is
    // removed first so the existence checks see only this round's output.
    for (const Case& c : cases) {
        for (const char* out : {"x.csv", "x.png"}) {
            const QString target = dir.filePath(out);
            QFile::remove(target);
            QString message;
            QStringList skipped;
            // Strict mode returns 1, lists exactly the skipped lines, points to --lenient in a
            // one-line message and writes no target.
            EXPECT_EQ(runBatchExport(c.in, target, {300, 200}, &message, false, &skipped), 1)
                << c.in.toStdString();
            EXPECT_EQ(skipped, c.skipped);
            EXPECT_TRUE(message.contains("--lenient")) << message.toStdString();
            EXPECT_FALSE(message.contains('\n') || message.contains('\r'));
            EXPECT_FALSE(QFile::exists(target));

            skipped.clear();
            message.clear();
            // Lenient mode reports the same skipped lines but returns 0 and writes the target.
            EXPECT_EQ(runBatchExport(c.in, target, {300, 200}, &message, true, &skipped), 0);
            EXPECT_EQ(skipped, c.skipped);
            EXPECT_TRUE(QFile::exists(target));
        }
        // What could be read, and nothing in place of the lines skipped.
        const QList<QByteArray> rows = readAll(dir.filePath("x.csv")).trimmed().split('\n');
        EXPECT_EQ(rows.size(), 1 + c.rows) << c.in.toStdString();
        for (const QByteArray& row : rows)
            EXPECT_FALSE(row.startsWith("0,0,0")) << row.toStdString();
    }
}

// The picture is the window's: the value axis says what the values are (degrees here, whatever
// the file's own title), channel 1 is red and channel 2 blue.
TEST(BatchExport, PictureLabelsAndColoursAsTheWindowDraws) {
    // The axis title line of the fixture is replaced; the SVG must still title the value axis
    // degree and must not contain the replaced title.
    QTemporaryDir dir;
    QByteArray text = readAll(fixture("temperature.sp2"));
    text.replace("            degree\r\n", "        Angle sec.\r\n");
    const QString in = writeFile(dir, "sec.sp2", text);
    QString message;
    const QString svg = dir.filePath("k.svg");
    ASSERT_EQ(runBatchExport(in, svg, {800, 500}, &message), 0) << message.toStdString();
    const QByteArray picture = readAll(svg);
    EXPECT_TRUE(picture.contains(">degree<")) << "value axis title";
    EXPECT_FALSE(picture.contains("Angle sec."));
    // The first red stroke must appear in the SVG text before the first blue one; that is how the
    // drawing order of the channels is checked.
    const qsizetype red = picture.indexOf("stroke=\"#ff0000\"");
    const qsizetype blue = picture.indexOf("stroke=\"#0000ff\"");
    ASSERT_GE(red, 0);
    ASSERT_GE(blue, 0);
    EXPECT_LT(red, blue) << "channel 1 is drawn first, in red";
}

// Both the separate-value and the = form of --to are accepted, a size is WIDTHxHEIGHT, and every
// consumed argument is removed from the list.
TEST(BatchExport, LaunchOptions) {
    QStringList parameters{"--export", "a.sp2", "--to=b.png", "--size", "1200x700"};
    LaunchOptions options;
    QString error;
    ASSERT_TRUE(takeLaunchOptions(parameters, options, &error)) << error.toStdString();
    EXPECT_TRUE(parameters.isEmpty());
    EXPECT_EQ(options.exportFile, "a.sp2");
    EXPECT_EQ(options.exportTo, "b.png");
    EXPECT_EQ(options.exportWidth, 1200);
    EXPECT_EQ(options.exportHeight, 700);
    EXPECT_FALSE(options.exportLenient);
    QStringList lenient{"--export", "a.sp2", "--to", "b.csv", "--lenient"};
    LaunchOptions withLenient;
    ASSERT_TRUE(takeLaunchOptions(lenient, withLenient, &error)) << error.toStdString();
    EXPECT_TRUE(withLenient.exportLenient);
    // Rejected: --export without --to, --to without --export, a size without an x, and --lenient
    // on its own.
    for (QStringList bad : {QStringList{"--export", "a.sp2"}, QStringList{"--to", "b.png"},
                            QStringList{"--export", "a", "--to", "b.png", "--size", "12"},
                            QStringList{"--lenient"}}) {
        LaunchOptions o;
        EXPECT_FALSE(takeLaunchOptions(bad, o, &error)) << bad.join(' ').toStdString();
    }
}

} // namespace
