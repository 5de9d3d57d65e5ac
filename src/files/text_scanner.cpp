#include "files/text_scanner.h"

#include <charconv>
#include <cmath>

namespace {
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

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

QByteArrayView TextScanner::token() {
    while (pos_ < line_.size() && isBlank(line_[pos_]))
        ++pos_;
    const qsizetype start = pos_;
    while (pos_ < line_.size() && !isBlank(line_[pos_]))
        ++pos_;
    return line_.sliced(start, pos_ - start);
}

std::optional<double> TextScanner::readReal() {
    QByteArrayView t = token();
    if (!t.isEmpty() && t.front() == '+')
        t = t.sliced(1);
    if (t.isEmpty())
        return std::nullopt;
    double value = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<long long> TextScanner::readInteger() {
    QByteArrayView t = token();
    if (!t.isEmpty() && t.front() == '+')
        t = t.sliced(1);
    if (t.isEmpty())
        return std::nullopt;
    long long value = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec != std::errc() || ptr != t.data() + t.size())
        return std::nullopt;
    return value;
}

QByteArray TextScanner::readChars(int n) {
    const qsizetype take = std::min<qsizetype>(n, line_.size() - pos_);
    QByteArray out = line_.sliced(pos_, take).toByteArray();
    pos_ += take;
    return out;
}
