/*
 * Pure helpers that turn a command code and up to four argument bytes into the frame sent to the
 * instrument, and give the echo byte its reply must end with.
 */
#include "link/frame.h"

#include <QString>

#include <array>
#include <utility>

// Linear search of a fixed table. A code missing from it gives nothing; buildFrame then sends the
// code with no arguments.
std::optional<int> commandArgumentCount(std::uint8_t code) {
    // clang-format off
    static constexpr std::array<std::pair<std::uint8_t, int>, 27> table{{
        {1, 0}, {2, 3}, {3, 1}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 2}, {9, 1},
        {10, 1}, {11, 1}, {18, 4}, {19, 1}, {21, 1}, {23, 0}, {24, 3}, {25, 2}, {26, 5},
        {32, 3}, {33, 3}, {34, 0}, {35, 12}, {36, 2}, {37, 2}, {38, 2}, {42, 0}, {48, 1},
    }};
    // clang-format on
    for (const auto& [c, n] : table)
        if (c == code)
            return n;
    return std::nullopt;
}

std::uint8_t echoCodeFor(std::uint8_t code, std::uint8_t byte1) {
    // For code 3 only the channel mask's low nibble is echoed. For example, byte1 0x25 gives 5,
    // and byte1 0x10 gives 0, which the next line turns into 1.
    const std::uint8_t echo = code == 3 ? static_cast<std::uint8_t>(byte1 & 0x0F) : code;
    return echo == 0 ? 1 : echo;
}

QByteArray buildFrame(std::uint8_t code, std::uint8_t byte1, std::uint8_t byte2, std::uint8_t byte3,
                      std::uint8_t byte4) {
    const int n = commandArgumentCount(code).value_or(0);
    QByteArray frame;
    frame.reserve(7);
    frame.append(static_cast<char>(FrameStartByte));
    frame.append(static_cast<char>(code));
    const std::uint8_t args[] = {byte1, byte2, byte3, byte4};
    // A count above four still sends only the four given bytes, then the single 0x00 below, so a
    // frame is at most seven bytes.
    for (int i = 0; i < n && i < 4; ++i)
        frame.append(static_cast<char>(args[i]));
    if (n > 4)
        frame.append('\0');
    return frame;
}

QString unknownCommandMessage(std::uint8_t code) {
    // For example, code 12 becomes "c", then "C", then "0C".
    const QString hex = QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    return QStringLiteral("Error comand $") + hex + QStringLiteral(" in RunMC procedure");
}
