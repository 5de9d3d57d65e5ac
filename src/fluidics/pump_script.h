#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// Pump scripts (".ssc"): one timed action per line, five fields separated by three blanks:
// line number, action, time in minutes, speed in ul/min, volume in ul. Plain ASCII, CR LF.
namespace pumpscript {

enum Action : int {
    Unknown = -1,
    FastDrain = 0,
    Drain = 1,
    FastPump = 2,
    Pump = 3,
    Stop = 4,
    Pause = 5,
};

inline const QString Separator = QStringLiteral("   ");

// The action names in code order, as the editor offers and writes them.
const QStringList& actionNames();
// Empty for a code that is not an action.
QString actionName(int code);

// The action of a field by substring, longest names first, so that "Fast_Drain" is never taken
// for "Drain" nor "Fast_Pump" for "Pump". Unknown (-1) when none matches.
int actionCode(const QString& field);

// The five fields of a line as the readers split it: the number is the text up to the first
// blank; after it, leading blanks are skipped and each field runs up to and including the next
// blank; the volume is the rest of the line.
struct Fields {
    QString number;
    QString action;
    QString time;
    QString speed;
    QString volume;
};
Fields splitLine(const QString& line);

// The integer of a field's leading digits (0 without digits); saturates instead of overflowing.
int leadingInteger(const QString& text);

// Minutes of a time field: a decimal number with blanks around it allowed; "." or "," as the
// decimal separator. Empty for text that is not a finite number.
std::optional<double> readMinutes(const QString& text);

// Minutes as the editor and the files show them: one decimal, "." as separator.
QString minutesText(double minutes);

// One line read by the rules above.
struct Line {
    int number = 0;
    int action = Unknown;
    QString actionField; // as split, with its trailing blank
    QString timeField;   // as split, with its trailing blank
    std::optional<double> minutes;
    int speed = 0;
    int volume = 0;
};
Line parseLine(const QString& line);

// The lines of a script text; CR LF, LF or CR line ends, no empty line after the last break.
QStringList splitText(const QString& text);
// The text of a script: every line ended by CR LF.
QByteArray joinLines(const QStringList& lines);

// Reads a script file; false with the reason when it cannot be read.
bool readFile(const QString& path, QStringList* lines, QString* error = nullptr);
// Writes a script through a temporary file beside the target, renamed over it, so that a failed
// write leaves the previous file whole.
bool writeFile(const QString& path, const QStringList& lines, QString* error = nullptr);

// --- editor arithmetic -------------------------------------------------------------------------

// The integer a grid cell holds, if it holds one.
std::optional<int> cellInteger(const QString& cell);
// Volume moved at a speed for a time, rounded to whole microlitres.
int volumeFor(int speed, double minutes);
// Time to move a volume at a speed, rounded to a tenth of a minute; empty for speed 0.
std::optional<double> minutesFor(int volume, int speed);

// One row of the editor's grid, as text cells.
struct Row {
    QString number;
    QString action;
    QString time;
    QString speed;
    QString volume;
};

enum Column : int { NumberColumn = 0, ActionColumn, TimeColumn, SpeedColumn, VolumeColumn };

// The check before a save: a row without action is skipped; a row whose time is empty, no
// number or no time at all (a "0.0" would run for a moment only), and a Drain or Pump row with an
// empty speed or a speed of "0", fails and names its cell. When every row passes, lines holds the
// text to write (empty speed and volume cells written as "0").
struct Check {
    bool ok = true;
    int row = -1; // index into the rows of the failing row
    int column = -1;
    QStringList lines;
};
Check checkRows(const QVector<Row>& rows);

// A loaded line as the editor's grid shows it: the number cell is the line's position; action,
// time and speed keep the blank that ended them.
Row rowFromLine(const QString& line, int position);

} // namespace pumpscript
