#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// The exchange state of the link: one request and its reply at a time, shared by every sender
// and by the receive handler. One instance for the whole process, reached through exchange().
struct Exchange {
    std::uint8_t CommandCode = 0;
    std::uint8_t EchoCode = 1;
    std::uint16_t ReplyLength = 0;
    std::uint16_t ReplyCount = 0;
    std::array<std::uint8_t, 65536> ReplyBuffer{};
    bool ReplyDone = false;
    bool ReplyTimedOut = false;
    std::uint8_t ReplyStatus = 0; // 0 not complete, 1 end marker seen, 2 echo seen
    std::int32_t CommandTimeOut = 0;
    std::int32_t ErrorCode = 0;
    bool TimerExpired = false;
};

Exchange& exchange();

// Size of the receive handler's local buffer: at most this many bytes are taken per event.
constexpr std::size_t ReceiveChunkSize = 8192;

struct ReceiveOutcome {
    bool clearPortBuffers =
        false; // the echo completed the reply: discard what the port still holds
};

// Appends one receive event's bytes to the reply and decides whether the reply is complete.
// Pure: touches only the given exchange state.
ReceiveOutcome assembleReply(Exchange& x, const std::uint8_t* bytes, std::size_t count);

// The data reply of one channel's data read, as the program decodes it: the seven data bytes
// (0x55, two bytes the program does not use, channel and reading, reference) and the terminator
// the reply ended with, 2 for the echo ('3', 2) and 1 for the five-0xFF position mark.
struct DataReply {
    std::array<std::uint8_t, 9> bytes{};
    std::uint8_t status = 0;
};

// The data reply for `channel` (1..8; channel 4 reports the nibble 0) in a completed exchange:
// the received bytes end with a whole reply whose channel nibble is the one asked for. Bytes
// before it (a stray byte, the end of an older reply) do not matter; a reply that is cut short,
// has another channel, another terminator, or an exchange that did not complete gives nothing.
std::optional<DataReply> dataReplyFor(const Exchange& x, int channel);
