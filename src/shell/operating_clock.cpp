/*
 * Turns milliseconds into the clock text, rounding half a second up (1 499 ms gives 0: 00: 01, 1
 * 500 ms gives 0: 00: 02); hours are not capped at 24.
 */
#include "shell/operating_clock.h"

QString formatOperatingTime(qint64 milliseconds) {
    const qint64 total = milliseconds > 0 ? (milliseconds + 500) / 1000 : 0;
    const qint64 hours = total / 3600;
    const int minutes = static_cast<int>(total / 60 % 60);
    const int seconds = static_cast<int>(total % 60);
    return QStringLiteral("%1: %2: %3")
        .arg(hours)
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'));
}
