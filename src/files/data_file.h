#pragma once

#include "state/curve_state.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class CurveBuffer;
class KinBuffer;

// Writers and readers of the curve and kinetics data files, the notes side file and the results
// export. Plain logic over the measurement buffers; the windows plot and ask.

// --- Writing ------------------------------------------------------------------------------

// Writes `bytes` to a temporary file beside `fileName` and renames it over the target, so a
// failed save leaves the previous file as it was. Returns the error text, or nothing.
std::optional<QString> writeFileAtomically(const QString& fileName, const QByteArray& bytes);

// Curve export: one line per sample, no header. A scan's samples 2 .. count - 1 are written (at
// least the line for 2); a curve read from a file holds its samples at 1 .. count, and all of
// them are written.
QByteArray curveFileText(const CurveBuffer& curve, int curvePointCount,
                         CurveSource source = CurveSource::Scan);
// Writes the curve export; the error already reads "Error of writing SPR1 to file ...".
std::optional<QString> WriteCurveFile(const QString& fileName, const CurveBuffer& curve,
                                      int curvePointCount, CurveSource source = CurveSource::Scan);

struct KineticsFileHeader {
    bool slope = false; // LastMode 4 or 5: tag "spr3", times in tenths of a second
    int points = 0;     // points 1 .. points are written; line 1 gives their number
    std::array<double, 4> KinAxisRange{0, 0, 0, 0};
    QString KinTimeTitle = QStringLiteral("min");
    QString KinAxisTitle;
    bool showTemperature = false;
    bool channel1On = true;
    bool channel2On = true;
    bool subsidiaryOn = false;
};

// Kinetics file: three header lines and the points 1 .. points. The difference column is the
// difference of the two values as written, so that a file read and written again is the same.
QByteArray kineticsFileText(const KinBuffer& kin, const KineticsFileHeader& header);
// The header of the kinetics in the buffer now, as the run that recorded them left the axis,
// the channels and the temperature column.
KineticsFileHeader recordedKineticsHeader();

std::optional<QString> WriteKineticsFile(const QString& fileName, const KinBuffer& kin,
                                         const KineticsFileHeader& header);

// The notes side file of a data file: the bare name cut at its first "." with ".txt". Only the
// bare name is cut, so a dot in a folder name does not send the notes elsewhere.
QString notesFileName(const QString& dataFileName);
std::optional<QString> writeNotesFile(const QString& dataFileName, const QStringList& lines);
// The side file's lines; nothing when there is no side file.
std::optional<QStringList> readNotesFile(const QString& dataFileName);

// The results export: the text as one line.
std::optional<QString> writeResultsFile(const QString& fileName, const QString& text);

// "SPR2 save: run.sp2 : 1h 05m " for the auto-save status panel; `time` is the time of the
// shown point, in tenths of a second when `slope`, else in seconds.
QString autoSaveStatusText(const QString& fileName, double time, bool slope);

// Removes ten characters from the first "." of the last file name, as the save dialogs start
// ("*.sp*" becomes "*").
QString dialogStartName(const QString& lastFile);

// --- Reading ------------------------------------------------------------------------------

// Where a data file's first four characters put it.
enum class DataFileKind { Curve, Kinetics, Other };

struct CurveFileRead {
    int count = 0;      // header count
    int pointsRead = 0; // samples 1 .. pointsRead are in the buffer
    std::array<int, 4> CurveAxisRange{0, 0, 0, 0};
    QString CurveXTitle;
    QString CurveYTitle;
    QStringList errors;      // one per bad line, already worded for the operator
    QList<int> errorLines;   // the file's line number of each of them
    QList<int> errorSamples; // and the sample it would have given (left at 0 in the buffer)
};

struct KineticsFileRead {
    bool slope = false; // "spr3"
    int count = 0;
    std::array<double, 4> KinAxisRange{0, 0, 0, 0};
    QString KinTimeTitle;
    QString KinAxisTitle;
    bool temperature = false;  // line 2 announces a temperature column
    int temperatureColumn = 0; // 0-based number column of the temperature, 0: none
    int pointsRead = 0;
    QString error;       // ends the reading; empty when the file was read to its end or count
    int errorLine = 0;   // the file's line number where the reading ended early
    int linesUnread = 0; // the data lines left unread from there on, that one included
};

struct DataFileRead {
    QString tag;
    DataFileKind kind = DataFileKind::Other;
    CurveFileRead curve;
    KineticsFileRead kinetics;
    QString error; // the file could not be opened
};

DataFileKind dataFileKind(const QByteArray& tag);

// Reads a "spr1" curve file into `curve` at 1 .. count. A bad line is reported and skipped; its
// sample is set to 0 (as the reading goes on with the next sample).
CurveFileRead readCurveFile(const QByteArray& bytes, CurveBuffer& curve);

// Reads a "spr2"/"spr3" kinetics file into `kin` at 1 .. count (never beyond the buffer). The
// temperature is taken from the column that line 3 names: "difference temperature" the sixth,
// a bare "temperature" (older files) the fifth. `wantTemperature` is asked once when the file
// announces a temperature; false leaves the temperature unread. Once the header has been read,
// every row of `kin` is cleared over the points the file holds (0 .. count), so no value of an
// earlier run or file stays beside them.
KineticsFileRead readKineticsFile(const QByteArray& bytes, KinBuffer& kin,
                                  const std::function<bool()>& wantTemperature = {});

// Opens the file and reads it by its tag; buffers are touched only for their own kind.
DataFileRead readDataFileContent(const QString& fileName, CurveBuffer& curve, KinBuffer& kin,
                                 const std::function<bool()>& wantTemperature = {});
