/*
 * Builds the notes' date, time, stamp and operating-time lines from locale formats and fixed
 * texts, and lays lines out into printed pages from a line pitch and a page height.
 */
#include "auxiliary/notes_text.h"

#include <algorithm>

QString longTimeFormat(const QLocale& locale) {
    // Qt's long time format names the time zone ('t'); the clock on the notes does not.
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    // A quote toggles a literal span whose 't' is kept; each unquoted 't' is dropped and
    // simplified() closes the gap, so "HH:mm:ss t" becomes "HH:mm:ss".
    for (QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.simplified();
}

QString notesDateText(const QDate& date, const QLocale& locale) {
    return locale.toString(date, QLocale::ShortFormat);
}

QString notesTimeText(const QTime& time, const QLocale& locale) {
    return locale.toString(time, longTimeFormat(locale));
}

QString notesPrefixLine(const QString& dateText, const QString& timeText, int pointIndex) {
    return QStringLiteral("***  ") + dateText + QStringLiteral("    ") + timeText +
           QStringLiteral("   Point Number - ") + QString::number(pointIndex);
}

QString operatingTimeNoteLine(const QString& clockText) {
    return QStringLiteral("***Oper. time  ") + clockText;
}

int notesLinePitch(int pixelsPerInch, int pointSize) {
    // Integer division comes first: 600 dpi gives 600 / 16 = 37, times 8 points gives a pitch of
    // 296.
    return pixelsPerInch / 16 * pointSize;
}

QList<NotePage> layoutNotePages(int lineCount, int pitch, int pageHeight) {
    QList<NotePage> pages;
    if (lineCount < 2 || pitch <= 0)
        return pages;
    // At least one line a page, however small the page, so that printing always ends.
    const int perPage = std::max(1, pageHeight / pitch - 1);
    for (int i = 0; i < lineCount; ++i) {
        const int row = i % perPage;
        if (row == 0)
            pages.append(NotePage{});
        // Row 0 sits one pitch below the top, so row 8 at pitch 296 starts at 2664.
        pages.last().append({i, 2 * pitch, pitch + pitch * row});
    }
    return pages;
}
