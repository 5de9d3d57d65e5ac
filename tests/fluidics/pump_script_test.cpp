/*
 * Checks the pure pump-script helpers in `pumpscript`. A script line is split into five
 * blank-separated fields, read into a number, an action code, minutes, speed and volume, and
 * checked. The editor's table rows go the other way, through `checkRows` into file lines. Files
 * are read and written one line per text line, with CR LF endings.
 */
#include "fluidics/pump_script.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace pumpscript;

// Each field is searched for the action names, so text around a name is ignored. `"Fast_Drain "`
// also contains `"Drain "`, so the fast forms must be tried before the plain ones to give
// `FastDrain`. Case must match, and an empty or unmatched field gives `Unknown`.
TEST(PumpScriptTest, ActionBySubstringInOrder) {
    const struct {
        const char* field;
        int code;
    } cases[] = {
        {"Fast_Drain ", FastDrain},
        {"Drain ", Drain},
        {"Fast_Pump ", FastPump},
        {"Pump ", Pump},
        {"Stop ", Stop},
        {"Pause ", Pause},
        {"xFast_Drainy", FastDrain}, // substring, not whole word
        {"drain ", Unknown},         // case matters
        {"", Unknown},
        {"Halt ", Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(actionCode(QString::fromLatin1(c.field)), c.code) << c.field;
}

// Runs of blanks between fields collapse: each middle field keeps one trailing blank, and the last
// field keeps all of its own. A line with fewer than five fields leaves the rest empty, as the
// `"3"` and empty-line cases show.
TEST(PumpScriptTest, SplitsFieldsKeepingTheirTrailingBlank) {
    const struct {
        const char* line;
        Fields fields;
    } cases[] = {
        {"1   Drain   2.5   50   125", {"1", "Drain ", "2.5 ", "50 ", "125"}},
        {"12 Fast_Pump 0.5 8000 40  ", {"12", "Fast_Pump ", "0.5 ", "8000 ", "40  "}},
        {"3", {"3", "", "", "", ""}},
        {"4   Stop", {"4", "Stop", "", "", ""}},
        {"", {"", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        const Fields f = splitLine(QString::fromLatin1(c.line));
        EXPECT_EQ(f.number, c.fields.number) << c.line;
        EXPECT_EQ(f.action, c.fields.action) << c.line;
        EXPECT_EQ(f.time, c.fields.time) << c.line;
        EXPECT_EQ(f.speed, c.fields.speed) << c.line;
        EXPECT_EQ(f.volume, c.fields.volume) << c.line;
    }
}

// Only leading decimal digits count, so reading stops at the first other character. A minus sign
// is not a digit, which makes `"-5"` read as 0. A value past the int range clamps to 2147483647
// instead of wrapping.
TEST(PumpScriptTest, ReadsNumbersFromLeadingDigits) {
    EXPECT_EQ(leadingInteger(QStringLiteral("125")), 125);
    EXPECT_EQ(leadingInteger(QStringLiteral("50 ")), 50);
    EXPECT_EQ(leadingInteger(QStringLiteral("7x3")), 7);
    EXPECT_EQ(leadingInteger(QStringLiteral("-5")), 0);
    EXPECT_EQ(leadingInteger(QStringLiteral("")), 0);
    EXPECT_EQ(leadingInteger(QStringLiteral("99999999999999999999")), 2147483647);
}

// Blanks around the number are ignored and a comma is taken as the decimal point. Empty text,
// words, `inf` and `nan` all read as false, while a real `"0"` still compares equal to 0.0.
TEST(PumpScriptTest, ReadsMinutes) {
    EXPECT_EQ(readMinutes(QStringLiteral("2.5 ")), 2.5);
    EXPECT_EQ(readMinutes(QStringLiteral(" 1,5 ")), 1.5);
    EXPECT_EQ(readMinutes(QStringLiteral("0")), 0.0);
    EXPECT_FALSE(readMinutes(QStringLiteral("")));
    EXPECT_FALSE(readMinutes(QStringLiteral("abc")));
    EXPECT_FALSE(readMinutes(QStringLiteral("inf")));
    EXPECT_FALSE(readMinutes(QStringLiteral("nan")));
}

// The parsed line keeps the raw action and time fields, trailing blank included, beside their
// converted values.
TEST(PumpScriptTest, ParsesALine) {
    const Line l = parseLine(QStringLiteral("2   Fast_Drain   0.5   8000   40"));
    EXPECT_EQ(l.number, 2);
    EXPECT_EQ(l.action, FastDrain);
    EXPECT_EQ(l.actionField, QStringLiteral("Fast_Drain "));
    EXPECT_EQ(l.timeField, QStringLiteral("0.5 "));
    EXPECT_EQ(l.minutes, 0.5);
    EXPECT_EQ(l.speed, 8000);
    EXPECT_EQ(l.volume, 40);
}

// Volume is speed times minutes (50 x 2.5 = 125), and minutes are volume over speed kept to one
// decimal (100 / 30 = 3.33 gives 3.3). A zero speed gives no minutes at all. Minutes text always
// shows one decimal. A cell must hold a whole number: empty or decimal text fails.
TEST(PumpScriptTest, EditorArithmetic) {
    EXPECT_EQ(volumeFor(50, 2.5), 125);
    EXPECT_EQ(volumeFor(30, 3.3), 99);
    EXPECT_EQ(minutesFor(100, 30), 3.3);
    EXPECT_EQ(minutesFor(125, 50), 2.5);
    EXPECT_FALSE(minutesFor(100, 0)); // no division by zero
    EXPECT_EQ(minutesText(0.0), QStringLiteral("0.0"));
    EXPECT_EQ(minutesText(3.0), QStringLiteral("3.0"));
    EXPECT_EQ(cellInteger(QStringLiteral("50")), 50);
    EXPECT_FALSE(cellInteger(QStringLiteral("")));
    EXPECT_FALSE(cellInteger(QStringLiteral("2.5")));
}

// Accepted rows are joined with three blanks per gap, and empty speed or volume cells become 0.
// Row numbers are kept as written, so skipping row 3 does not renumber row 4.
TEST(PumpScriptTest, CheckBuildsLinesWithZerosForEmptyCells) {
    const QVector<Row> rows{
        {"1", "Drain", "2.5", "50", "125"},
        {"2", "Stop", "3.0", "", ""},
        {"3", "", "", "", ""}, // a row without action is left out
        {"4", "Pause", "0.1", "", ""},
    };
    const Check c = checkRows(rows);
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(c.lines, (QStringList{"1   Drain   2.5   50   125", "2   Stop   3.0   0   0",
                                    "4   Pause   0.1   0   0"}));
}

// The reported row is the 0-based table index (the second row is 1) and the column is the first
// failing cell. A time must be a number above zero, so both `"0"` and `"0.0"` fail. Drain and Pump
// need a non-zero speed, also when the cells carry the trailing blanks of a loaded line. A failed
// check returns no lines at all.
TEST(PumpScriptTest, CheckNamesTheFirstFailingCell) {
    const struct {
        const char* name;
        QVector<Row> rows;
        int row;
        int column;
    } cases[] = {
        {"empty time", {{"1", "Stop", "", "", ""}}, 0, TimeColumn},
        {"zero time",
         {{"1", "Drain", "2.0", "5", "10"}, {"2", "Pause", "0", "", ""}},
         1,
         TimeColumn},
        {"no time at all", {{"1", "Pause", "0.0", "", ""}}, 0, TimeColumn},
        {"time no number", {{"1", "Stop", "soon", "", ""}}, 0, TimeColumn},
        {"drain without speed", {{"1", "Drain", "1.0", "", ""}}, 0, SpeedColumn},
        {"pump at speed 0", {{"1", "Pump", "1.0", "0", "0"}}, 0, SpeedColumn},
        {"loaded pump at speed 0", {{"1", "Pump ", "1.0 ", "0 ", "0"}}, 0, SpeedColumn},
    };
    for (const auto& c : cases) {
        const Check check = checkRows(c.rows);
        EXPECT_FALSE(check.ok) << c.name;
        EXPECT_EQ(check.row, c.row) << c.name;
        EXPECT_EQ(check.column, c.column) << c.name;
        EXPECT_TRUE(check.lines.isEmpty()) << c.name;
    }
    // Fast lines run at the fast speed whatever their speed cell says.
    EXPECT_TRUE(checkRows({{"1", "Fast_Drain", "1.0", "", "10"}}).ok);
}

// CR LF, lone LF and lone CR each end a line. A final line end adds no empty line, but text that
// is only a line end yields one empty line.
TEST(PumpScriptTest, SplitsTextWithAnyLineEnd) {
    EXPECT_EQ(splitText(QStringLiteral("a\r\nb\r\n")), (QStringList{"a", "b"}));
    EXPECT_EQ(splitText(QStringLiteral("a\nb")), (QStringList{"a", "b"}));
    EXPECT_EQ(splitText(QStringLiteral("a\rb\r")), (QStringList{"a", "b"}));
    EXPECT_TRUE(splitText(QString()).isEmpty());
    EXPECT_EQ(splitText(QStringLiteral("\r\n")), QStringList{QString()});
}

// `writeFile` ends every line, the last included, with CR LF, and `readFile` strips those ends to
// give back the same list.
TEST(PumpScriptTest, FileRoundTripWithCrLf) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("a.ssc"));
    const QStringList lines{"1   Drain   0.5   100   50", "2   Stop   1.0   0   0"};
    ASSERT_TRUE(writeFile(path, lines));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("1   Drain   0.5   100   50\r\n2   Stop   1.0   0   0\r\n"));
    QStringList back;
    ASSERT_TRUE(readFile(path, &back));
    EXPECT_EQ(back, lines);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"a.ssc"}); // no leftovers
}

// Writing into a directory that does not exist fails, as does reading a missing file; both fill
// the error text. A failed read leaves the caller's list as it was.
TEST(PumpScriptTest, FileErrorsAreReported) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    EXPECT_FALSE(writeFile(dir.filePath(QStringLiteral("missing/b.ssc")), {"x"}, &error));
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    QStringList back{"kept"};
    EXPECT_FALSE(readFile(dir.filePath(QStringLiteral("none.ssc")), &back, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(back, QStringList{"kept"});
}

// The row number comes from the index argument (3), not from the line's own number (7). The other
// cells keep the field blanks that `splitLine` leaves.
TEST(PumpScriptTest, LoadedRowKeepsFieldBlanks) {
    const Row r = rowFromLine(QStringLiteral("7   Drain   2.5   50   125"), 3);
    EXPECT_EQ(r.number, QStringLiteral("3"));
    EXPECT_EQ(r.action, QStringLiteral("Drain "));
    EXPECT_EQ(r.time, QStringLiteral("2.5 "));
    EXPECT_EQ(r.speed, QStringLiteral("50 "));
    EXPECT_EQ(r.volume, QStringLiteral("125"));
}

} // namespace
