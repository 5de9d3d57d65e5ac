#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// Building command frames: pure functions, no port involved.

constexpr std::uint8_t FrameStartByte = 0x55;  // "U"
constexpr std::uint8_t ReplyMarkerByte = 0x33; // "3"

// Number of argument bytes that follow a command code in its frame; nothing for an unknown code.
std::optional<int> commandArgumentCount(std::uint8_t code);

// The byte that must follow the reply marker: the channel mask's low four bits for the channel
// selection (code 3), the code itself otherwise, and never 0.
std::uint8_t echoCodeFor(std::uint8_t code, std::uint8_t byte1);

// 0x55, the code, then as many of the argument bytes as the code takes; a fifth argument byte is
// always 0x00. An unknown code goes out alone.
QByteArray buildFrame(std::uint8_t code, std::uint8_t byte1, std::uint8_t byte2, std::uint8_t byte3,
                      std::uint8_t byte4);

// The text shown for a code the transport does not know, e.g. "Error comand $0C in RunMC
// procedure".
QString unknownCommandMessage(std::uint8_t code);
