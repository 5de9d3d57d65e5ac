#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Reads a data file line by line and the numbers of a line one by one, as the data files are
// laid out: numbers after blanks, fixed-width strings, the rest of a line skipped on request.
class TextScanner {
public:
    explicit TextScanner(QByteArrayView bytes) : bytes_(bytes) {}

    // Moves to the next line; false at the end of the text. The first call gives line 1.
    bool nextLine();
    int lineNumber() const { return lineNumber_; }
    QByteArrayView line() const { return line_; }
    bool atEnd() const { return next_ >= bytes_.size(); }
    bool lineIsBlank() const;

    // Within the current line.
    std::optional<double> readReal();
    std::optional<long long> readInteger();
    // Up to n characters, fewer at the line's end.
    QByteArray readChars(int n);
    QByteArrayView rest() const { return line_.sliced(pos_); }

private:
    QByteArrayView token();

    QByteArrayView bytes_;
    qsizetype next_ = 0;
    QByteArrayView line_;
    qsizetype pos_ = 0;
    int lineNumber_ = 0;
};
