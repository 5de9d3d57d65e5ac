#include "temperature/temp_script.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <ostream>

static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using namespace tempscript;

struct LineCase {
    const char* text;
    const char* numberField;
    int number;
    int duration;
    double temperature;
    bool read = true; // a temperature was found
};

TEST(TempScriptTest, LinesAreReadFieldByField) {
    const LineCase cases[] = {
        {"1   600   25.0", "1 ", 1, 600, 25.0},
        {"2   1200   37.5", "2 ", 2, 1200, 37.5},
        {"3 10 37.25", "3 ", 3, 10, 37.25},
        // Number and time are their leading digits; the temperature is the number at its start.
        {"12abc   5s   20.5xyz", "12abc ", 12, 5, 20.5},
        {"x   10   30", "x ", 0, 10, 30.0},
        {"1   10   3,5", "1 ", 1, 10, 3.0},
        {"1   10   .5", "1 ", 1, 10, 0.5},
        {"1   10   -5", "1 ", 1, 10, -5.0},
        {"1   10   1e1", "1 ", 1, 10, 10.0},
        {"1   10   2e", "1 ", 1, 10, 2.0},
        // A field without a number is not a temperature of 0 (that would switch the heater
        // off): it is marked unread.
        {"1   10   abc", "1 ", 1, 10, 0.0, false},
        {"1   600   ", "1 ", 1, 600, 0.0, false},
        {"1   600   -", "1 ", 1, 600, 0.0, false},
        {"1   600   1e400", "1 ", 1, 600, 0.0, false},
        // A trailing blank or a unit after the number leaves the number as it is.
        {"1   600   25.0 ", "1 ", 1, 600, 25.0},
        {"1   600   25.0 C", "1 ", 1, 600, 25.0},
        {"1   600   25.0C", "1 ", 1, 600, 25.0},
        // A field before the temperature, as older scripts have, is passed over.
        {"1   600   t= 25.0", "1 ", 1, 600, 25.0},
        // Without a blank after the time, the time field is empty and the time is read as the
        // temperature.
        {"1   600", "1 ", 1, 0, 600.0},
        {"1", "", 0, 0, 1.0},
        {"", "", 0, 0, 0.0, false},
        {"1   99999999999   20", "1 ", 1, std::numeric_limits<int>::max(), 20.0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.text);
        const Line line = parseLine(QString::fromLatin1(c.text));
        EXPECT_EQ(line.numberField, QString::fromLatin1(c.numberField));
        EXPECT_EQ(line.number, c.number);
        EXPECT_EQ(line.duration, c.duration);
        EXPECT_DOUBLE_EQ(line.temperature, c.temperature);
        EXPECT_EQ(line.temperatureRead, c.read);
    }
}

TEST(TempScriptTest, StatusShowsLineTemperatureAndDuration) {
    EXPECT_EQ(lineStatus(parseLine(QStringLiteral("1   600   25.0"))),
              QStringLiteral("Script - line 1  - 25.0C  - 600s"));
    EXPECT_EQ(lineStatus(parseLine(QStringLiteral("12   0   37.04"))),
              QStringLiteral("Script - line 12  - 37.0C  - 0s"));
    const struct {
        double value;
        const char* text;
    } temperatures[] = {{0, "0.0"},          {37.5, "37.5"},        {-5, "-5.0"},
                        {1234.56, "1234.6"}, {12345.67, "12346.0"}, {99.96, "100.0"}};
    for (const auto& t : temperatures)
        EXPECT_EQ(temperatureText(t.value), QString::fromLatin1(t.text)) << t.value;
}

TEST(TempScriptTest, EditorRowsBecomeLinesWithThreeBlanks) {
    const QVector<Row> rows = {
        {"1", timeCell(600), temperatureCell(25.0)},
        {"2", timeCell(1200), temperatureCell(37.5)},
        {"3", QString(), temperatureCell(30.0)}, // no time: left out
        {"4", timeCell(30), QString()},          // no temperature: an empty field
    };
    const QStringList lines = buildText(rows);
    EXPECT_EQ(lines, (QStringList{"1   600   25.0", "2   1200   37.5", "4   30   "}));
    // What the editor writes, the monitor reads back; a missing temperature is no temperature,
    // and the editor does not let such a row be saved.
    const Line second = parseLine(lines[1]);
    EXPECT_EQ(second.number, 2);
    EXPECT_EQ(second.duration, 1200);
    EXPECT_DOUBLE_EQ(second.temperature, 37.5);
    EXPECT_FALSE(parseLine(lines[2]).temperatureRead);
    EXPECT_EQ(firstRowWithoutTemperature(rows), 3);
    EXPECT_EQ(firstRowWithoutTemperature(rows.mid(0, 3)), -1) << "a row without time is no line";
    EXPECT_EQ(firstRowWithoutTemperature({{"1", timeCell(5), QStringLiteral("warm")}}), 0);
    EXPECT_EQ(timeCell(10000), QStringLiteral("10000"));
}

TEST(TempScriptTest, StoredLinesSplitIntoEditorCells) {
    const struct {
        int position;
        const char* line;
        Row row;
    } cases[] = {
        {1, "1   600   25.0", {"1", "600", "25.0"}},
        // The number cell is the row's position whatever the file says.
        {2, "7 1200    37.5", {"2", "1200", "37.5"}},
        {3, "3   45", {"3", "", "45"}},
        {4, "garbage", {"4", "", "garbage"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Row row = rowFromLine(c.position, QString::fromLatin1(c.line));
        EXPECT_EQ(row.number, c.row.number);
        EXPECT_EQ(row.time, c.row.time);
        EXPECT_EQ(row.temperature, c.row.temperature);
    }
}

class TempScriptFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    void writeBytes(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray bytesOf(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir dir_;
};

TEST_F(TempScriptFileTest, WritesCrLfLinesAndReadsThemBack) {
    const QString file = path("a.tsc");
    const QStringList lines{"1   600   25.0", "2   1200   37.5"};
    ASSERT_TRUE(writeLines(file, lines));
    EXPECT_EQ(bytesOf(file), QByteArray("1   600   25.0\r\n2   1200   37.5\r\n"));
    EXPECT_EQ(readLines(file), lines);
    // Nothing is left beside the file.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"a.tsc"});
}

TEST_F(TempScriptFileTest, ReadsAnyLineEnds) {
    const struct {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"1   5   20\n2   5   30\n", {"1   5   20", "2   5   30"}},
        {"1   5   20\r\n2   5   30", {"1   5   20", "2   5   30"}},
        {"1   5   20\r\n\r\n", {"1   5   20", ""}},
    };
    for (const auto& c : cases) {
        const QString file = path("in.tsc");
        writeBytes(file, c.bytes);
        EXPECT_EQ(readLines(file), c.lines) << c.bytes.toStdString();
    }
}

TEST_F(TempScriptFileTest, FailuresSayWhichFile) {
    QString error;
    EXPECT_FALSE(readLines(path("none.tsc"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot open file \"") + path("none.tsc")))
        << error.toStdString();

    const QString inMissingFolder = path("no/such/folder/a.tsc");
    EXPECT_FALSE(writeLines(inMissingFolder, {"1   5   20"}, &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot create file \"") + inMissingFolder))
        << error.toStdString();
}

} // namespace
