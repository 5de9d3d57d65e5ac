#include "files/text_scanner.h"

#include <charconv>
#include <cmath>

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A character that may not follow a number: it would make it a different, malformed one.
bool continuesNumber(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'E' || c == 'e';
}

// Skips the blanks before a number; the number's first character, after a leading "+" (which
// the conversions below do not take), is at the returned position.
qsizetype numberStart(QByteArrayView text, qsizetype& pos) {
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    qsizetype start = pos;
    if (start < text.size() && text[start] == '+' &&
        !(start + 1 < text.size() && text[start + 1] == '-'))
        ++start;
    return start;
}

// After a failed number the scan goes on behind the characters that could not be read.
void skipUnreadable(QByteArrayView text, qsizetype& pos) {
    while (pos < text.size() && !isBlank(text[pos]))
        ++pos;
}

template <typename T, typename... Format>
std::optional<T> scanNumber(QByteArrayView text, qsizetype& pos, Format... format) {
    const qsizetype start = numberStart(text, pos);
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    T value{};
    const auto [ptr, ec] = std::from_chars(first, last, value, format...);
    if (start >= text.size() || ec != std::errc() || (ptr < last && continuesNumber(*ptr))) {
        skipUnreadable(text, pos);
        return std::nullopt;
    }
    pos = ptr - text.data();
    return value;
}

} // namespace

std::optional<double> scanReal(QByteArrayView text, qsizetype& pos) {
    const auto value = scanNumber<double>(text, pos, std::chars_format::general);
    if (value && !std::isfinite(*value))
        return std::nullopt; // "inf" and "nan" are no values of a data file
    return value;
}

std::optional<long long> scanInteger(QByteArrayView text, qsizetype& pos) {
    return scanNumber<long long>(text, pos, 10);
}

bool TextScanner::nextLine() {
    if (next_ >= bytes_.size()) {
        line_ = {};
        pos_ = 0;
        return false;
    }
    qsizetype end = bytes_.indexOf('\n', next_);
    if (end < 0)
        end = bytes_.size();
    qsizetype len = end - next_;
    if (len > 0 && bytes_[next_ + len - 1] == '\r')
        --len;
    line_ = bytes_.sliced(next_, len);
    next_ = end + 1;
    pos_ = 0;
    ++lineNumber_;
    return true;
}

bool TextScanner::lineIsBlank() const {
    for (char c : line_)
        if (!isBlank(c))
            return false;
    return true;
}

QByteArray TextScanner::readChars(int n) {
    const qsizetype take = std::min<qsizetype>(n, line_.size() - pos_);
    QByteArray out = line_.sliced(pos_, take).toByteArray();
    pos_ += take;
    return out;
}
