/*
 * Formats numbers as right-aligned text of at least a given width: integers, fixed-point and
 * exponent forms, each padded on the left with spaces and never cut when longer than the width.
 * Non-finite values give "NAN", "INF" or "-INF", and a failed conversion gives "ERR", padded the
 * same way.
 */
#include "files/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

QByteArray padLeft(QByteArray text, int width) {
    if (text.size() < width)
        text.prepend(QByteArray(width - text.size(), ' '));
    return text;
}

QByteArray nonFinite(double value) {
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

} // namespace

// Example: formatI(-42, 5) gives "  -42".
QByteArray formatI(std::int64_t value, int width) {
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return padLeft(QByteArray(buffer, result.ptr - buffer), width);
}

// Negative decimals count as 0. Example: formatF(3.14159, 8, 2) gives "    3.14".
QByteArray formatF(double value, int width, int decimals) {
    if (!std::isfinite(value))
        return padLeft(nonFinite(value), width);
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                decimals < 0 ? 0 : decimals);
    if (result.ec != std::errc())
        return padLeft("ERR", width);
    return padLeft(QByteArray(buffer, result.ptr - buffer), width);
}

// The width is at least 10, and the mantissa gets total - 9 digits after the point. Example: 3700
// at width 12 gives 3 digits, "3.700e+03" from to_chars, then " 3.700E+0003", exactly 12
// characters.
QByteArray formatE(double value, int width) {
    const int total = width < 10 ? 10 : width;
    if (!std::isfinite(value))
        return padLeft(nonFinite(value), total);
    const int digits = total - 9;
    char buffer[128];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                std::chars_format::scientific, digits);
    if (result.ec != std::errc())
        return padLeft("ERR", total);
    // to_chars gives "3.7e+03": take the mantissa and widen the exponent to four digits.
    const QByteArray text(buffer, result.ptr - buffer);
    const int e = text.indexOf('e');
    const QByteArray mantissa = text.left(e);
    const int exponent = std::atoi(text.constData() + e + 1);
    QByteArray out;
    out.reserve(total);
    // The sign slot is a space for positive values and for both zeros, since -0.0 compares equal
    // to 0.0.
    out += std::signbit(value) && value != 0.0 ? '-' : ' ';
    out += mantissa;
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    QByteArray exp = QByteArray::number(std::abs(exponent));
    // Zeros pad the exponent to four digits; a longer exponent is kept whole, and the text then
    // exceeds total.
    out += QByteArray(exp.size() < 4 ? 4 - exp.size() : 0, '0') + exp;
    return out;
}

QByteArray formatS(const QByteArray& text, int width) {
    return padLeft(text, width);
}
