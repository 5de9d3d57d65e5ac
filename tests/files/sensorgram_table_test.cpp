/*
 * Checks the reader for sensorgram tables written by other software. readSensorgramTable splits
 * text into X/Y column pairs, one curve each, and returns an error string with no curves when the
 * text is no table. looksLikeSensorgramTable tells such tables from the program's own data files.
 * The cases cover separators, line ends, headers, empty cells and a real export fixture.
 */
#include "files/sensorgram_table.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// One curve expected from a table: its title and its X and Y values in order.
struct Expected {
    const char* title;
    std::vector<double> x, y;
};

} // namespace

// Tables as other software writes them: the curves come out in column order with their points,
// empty cells left out, whatever the separator and the line ends.
TEST(SensorgramTable, ReadsColumnPairsInOrder) {
    struct Case {
        const char* name;
        QByteArray text;
        std::vector<Expected> curves;
    };
    // Titles come from the column headers with the "_X"/"_Y" suffix dropped and repeated spaces
    // collapsed, and tables without a header name curves "Curve 1", "Curve 2". An empty cell drops
    // only that row of that curve, so the comma case's second curve keeps one point.
    const Case cases[] = {
        {"tabs, CR LF, a header",
         "Cycle: 1  A  12.5_X\tCycle: 1  A  12.5_Y\tCycle: 2  B_X\tCycle: 2  B_Y\r\n"
         "-1.5\t0.25\t-1.4\t0.5\r\n"
         "0\t1e-3\t0.1\t-2\r\n",
         {{"Cycle: 1 A 12.5", {-1.5, 0}, {0.25, 1e-3}}, {"Cycle: 2 B", {-1.4, 0.1}, {0.5, -2}}}},
        {"commas, LF, no header, a shorter second curve",
         "1,10,1,20\n2,11,,\n3,12,,\n",
         {{"Curve 1", {1, 2, 3}, {10, 11, 12}}, {"Curve 2", {1}, {20}}}},
        {"semicolons, CR, a trailing separator",
         "t;R;t;R;\r0;1;5;6;\r1;2;;;\r",
         {{"R", {0, 1}, {1, 2}}, {"R", {5}, {6}}}},
        {"a cell missing in the middle of a curve",
         "x\ty\n0\t1\n1\t\n2\t3\n",
         {{"y", {0, 2}, {1, 3}}}},
    };
    for (const Case& k : cases) {
        const SensorgramTable table = readSensorgramTable(k.text);
        ASSERT_TRUE(table.error.isEmpty()) << k.name << ": " << table.error.toStdString();
        ASSERT_EQ(table.curves.size(), k.curves.size()) << k.name;
        for (std::size_t c = 0; c < k.curves.size(); ++c) {
            EXPECT_EQ(table.curves[c].title, QString::fromLatin1(k.curves[c].title)) << k.name;
            EXPECT_EQ(table.curves[c].x, k.curves[c].x) << k.name << " curve " << c;
            EXPECT_EQ(table.curves[c].y, k.curves[c].y) << k.name << " curve " << c;
        }
        // Every table accepted above is also recognised by looksLikeSensorgramTable.
        EXPECT_TRUE(looksLikeSensorgramTable(k.text)) << k.name;
    }
}

TEST(SensorgramTable, RefusesWhatIsNoTable) {
    struct Case {
        QByteArray text;
        const char* error;
    };
    // Each error text must contain the expected phrase: "2,5" and "nan" are refused as numbers,
    // and lines and curves are counted from 1.
    const Case cases[] = {
        {"", "empty"},
        {"time\n1\n2\n", "an X and a Y column"},
        {"x\ty\n0\t1\n1\t2,5\n", "line 3, curve 1: \"2,5\" is not a number"},
        {"x\ty\tx\ty\n0\t1\tnan\t2\n", "line 2, curve 2: \"nan\" is not a number"},
    };
    for (const Case& k : cases) {
        const SensorgramTable table = readSensorgramTable(k.text);
        EXPECT_TRUE(table.curves.empty()) << k.error;
        EXPECT_TRUE(table.error.contains(QString::fromLatin1(k.error)))
            << table.error.toStdString();
    }
    // The program's own data files are not tables.
    EXPECT_FALSE(looksLikeSensorgramTable("spr2       3 0 1 0 1 min degree\r\n\r\nheader\r\n"));
    EXPECT_FALSE(looksLikeSensorgramTable("just some text\nand more\n"));
}

// The real export kept as a fixture (tests/data/t200/README.md): five curves, 842 lines, the
// header in latin-1, some cells empty.
TEST(SensorgramTable, ReadsTheRealExport) {
    QFile file(QStringLiteral(KORVANE_TEST_DATA "/t200/sensorgrams_extract.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(looksLikeSensorgramTable(bytes));
    const SensorgramTable table = readSensorgramTable(bytes);
    ASSERT_TRUE(table.error.isEmpty()) << table.error.toStdString();
    ASSERT_EQ(table.curves.size(), 5u);
    EXPECT_EQ(table.curves[0].title, "Cycle: 18 AE.A244 12.5");
    // fromLatin1 reads the \xb5 byte of the last title as a Latin-1 character, matching the
    // header's encoding.
    EXPECT_EQ(table.curves[4].title, QString::fromLatin1("Cycle: 22 AE.A244 200 \xb5"));
    // 841 data lines; the first curve lacks some of them.
    EXPECT_EQ(table.curves[4].x.size(), 841u);
    EXPECT_LT(table.curves[0].x.size(), 841u);
    EXPECT_EQ(table.curves[4].x.front(), -59.96);
    EXPECT_EQ(table.curves[4].y.front(), -0.19574);
    // Every curve's X values come out in ascending order.
    for (const SensorgramCurve& c : table.curves)
        EXPECT_TRUE(std::is_sorted(c.x.begin(), c.x.end()));
}
