#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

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
