#pragma once

#include <QString>

// The operating-time clock's text: the time rounded to whole seconds as hours, ": ", two-digit
// minutes, ": ", two-digit seconds; 1 h 2 min 3 s shows as "1: 02: 03". Negative times show 0.
QString formatOperatingTime(qint64 milliseconds);
