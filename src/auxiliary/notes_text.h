#pragma once

#include <QDate>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTime>

// Texts and print layout of the notes.

// Date and time as the notes window shows them: the short date and the long time of the user's
// regional format (the long time without a time zone, as a wall clock reads).
QString notesDateText(const QDate& date, const QLocale& locale = QLocale::system());
QString notesTimeText(const QTime& time, const QLocale& locale = QLocale::system());
QString longTimeFormat(const QLocale& locale);

// The time stamp a click on the date or time field appends.
QString notesPrefixLine(const QString& dateText, const QString& timeText, int pointIndex);
// The line a click on the timer window's clock appends.
QString operatingTimeNoteLine(const QString& clockText);

// Printing: the line pitch in printer pixels for a font of the given size on a device of the
// given resolution.
inline constexpr int kNotesPrintPointSize = 8;
int notesLinePitch(int pixelsPerInch, int pointSize = kNotesPrintPointSize);

struct PlacedNoteLine {
    int line; // index into the notes
    int x;
    int y; // top of the text
};
using NotePage = QList<PlacedNoteLine>;

// Lines one pitch apart from one pitch below the top of each page, indented two pitches; a line
// that would reach past the page's height starts a new page. Notes of fewer than two lines are
// not printed (no pages).
QList<NotePage> layoutNotePages(int lineCount, int pitch, int pageHeight);
