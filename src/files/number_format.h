#pragma once

#include <QByteArray>

#include <cstdint>

// Fixed-width number formats of the data files. Always "." as the decimal separator, whatever
// the locale, so that files move between machines.

// I(w): integer right-aligned in w columns (wider when it does not fit).
QByteArray formatI(std::int64_t value, int width);
// F(w, d): fixed point with d decimals, rounded, right-aligned in w columns; d = 0 has no point.
QByteArray formatF(double value, int width, int decimals);
// E(w): " 3.7E+0003" for 3700 with w <= 10; max(w, 10) characters: sign or blank, one digit,
// a point, width - 9 digits, "E", the exponent's sign and four digits.
QByteArray formatE(double value, int width);
// S(w): text right-aligned in w columns.
QByteArray formatS(const QByteArray& text, int width);

// CR LF, the line end of every data file.
inline constexpr char kLineEnd[] = "\r\n";
