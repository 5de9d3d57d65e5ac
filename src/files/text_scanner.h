#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Numbers as the data files hold them. A number is read after blanks: an optional sign, digits
// with an optional point, an optional exponent ("E+0003"). It ends where these end, so two numbers
// that touch through a sign, as the exponent form writes a negative value ("3.5E+0000-7.1E+0000"),
// read as two. Nothing when no number starts there, when it runs on into further digits, points or
// exponent letters ("1.2.3", "12E"), or when it is not finite. `pos` moves past what was read (past
// the unreadable characters on failure). Every reader of the data files scans its numbers here.
std::optional<double> scanReal(QByteArrayView text, qsizetype& pos);
std::optional<long long> scanInteger(QByteArrayView text, qsizetype& pos);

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
    std::optional<double> readReal() { return scanReal(line_, pos_); }
    std::optional<long long> readInteger() { return scanInteger(line_, pos_); }
    // Up to n characters, fewer at the line's end.
    QByteArray readChars(int n);
    QByteArrayView rest() const { return line_.sliced(pos_); }

private:
    QByteArrayView bytes_;
    qsizetype next_ = 0;
    QByteArrayView line_;
    qsizetype pos_ = 0;
    int lineNumber_ = 0;
};
