/*
 * Collects the bytes of one reply into the shared Exchange and decides when it is complete. A
 * reply ends either with five 0xFF bytes after more than ReplyLength bytes, or with the reply
 * marker followed by EchoCode at its end or its start. assembleReply runs once per receive event;
 * dataReplyFor later picks one channel's seven-byte data reply out of a completed exchange.
 */
#include "link/reply.h"

#include "link/frame.h"

#include <algorithm>

// Built on first call and kept for the life of the process, with its 64 KiB buffer.
Exchange& exchange() {
    static Exchange instance;
    return instance;
}

namespace {

bool endsWithEndMarker(const Exchange& x) {
    // The end mark counts only once more than ReplyLength bytes have come. For example, with
    // ReplyLength 7, twelve bytes ending in five 0xFF complete the reply.
    if (x.ReplyCount <= 4 || x.ReplyCount <= x.ReplyLength)
        return false;
    for (int i = x.ReplyCount - 5; i < x.ReplyCount; ++i)
        if (x.ReplyBuffer[static_cast<std::size_t>(i)] != 0xFF)
            return false;
    return true;
}

bool hasEcho(const Exchange& x) {
    if (x.ReplyCount < x.ReplyLength || x.ReplyCount < 2)
        return false;
    const auto& b = x.ReplyBuffer;
    const std::size_t n = x.ReplyCount;
    const bool atEnd = b[n - 2] == ReplyMarkerByte && b[n - 1] == x.EchoCode;
    // An echo at the buffer's start also completes the reply, as long as ReplyLength bytes are in.
    const bool atStart = b[0] == ReplyMarkerByte && b[1] == x.EchoCode;
    return atEnd || atStart;
}

} // namespace

ReceiveOutcome assembleReply(Exchange& x, const std::uint8_t* bytes, std::size_t count) {
    // Only the status is reset per event. ReplyDone and ReplyCount are reset by the sender before
    // each frame goes out.
    x.ReplyStatus = 0;
    if (count > ReceiveChunkSize)
        count = ReceiveChunkSize;

    // One event stores at most ReplyLength + 6 bytes: an overlong or runaway reply is cut, and the
    // buffer's last slot is never passed whatever the instrument sends.
    const std::size_t cut = static_cast<std::size_t>(x.ReplyLength) + 5;
    for (std::size_t i = 0; i < count; ++i) {
        // Stopping one slot short keeps the 16-bit ReplyCount at or below 65535, so it cannot wrap
        // to 0.
        if (x.ReplyCount >= x.ReplyBuffer.size() - 1)
            break;
        x.ReplyBuffer[x.ReplyCount] = bytes[i];
        ++x.ReplyCount;
        // For example, with ReplyLength 7 the cut is 12, so storing stops once ReplyCount reaches
        // 13.
        if (x.ReplyCount > cut)
            break;
    }

    ReceiveOutcome outcome;
    if (endsWithEndMarker(x)) {
        x.ReplyStatus = 1;
        x.ReplyDone = true;
    }
    // Tested after the end mark, so when both hold the echo's status 2 wins, and only the echo
    // asks for the port to be cleared.
    if (hasEcho(x)) {
        x.ReplyStatus = 2;
        x.ReplyDone = true;
        outcome.clearPortBuffers = true;
    }
    return outcome;
}

std::optional<DataReply> dataReplyFor(const Exchange& x, int channel) {
    if (!x.ReplyDone || channel < 1 || channel > 8)
        return std::nullopt;
    const std::size_t n = x.ReplyCount;
    const auto& b = x.ReplyBuffer;
    constexpr std::size_t DataBytes = 7;
    std::size_t start = 0;
    std::uint8_t status = 0;
    // The echo form ends with the marker and 2, and the seven data bytes sit just before it. For
    // example, with n 9, start is 0.
    if (n >= DataBytes + 2 && b[n - 2] == ReplyMarkerByte && b[n - 1] == 2) {
        start = n - DataBytes - 2;
        status = 2;
    } else if (n >= DataBytes + 5 && std::all_of(b.begin() + static_cast<std::ptrdiff_t>(n - 5),
                                                 b.begin() + static_cast<std::ptrdiff_t>(n),
                                                 [](std::uint8_t v) { return v == 0xFF; })) {
        // The five-0xFF form: with n 12, start is 0, and any bytes before start are ignored.
        start = n - DataBytes - 5;
        status = 1;
    } else {
        return std::nullopt;
    }
    const int nibble = channel == 4 ? 0 : channel;
    // The channel is the high nibble of the fourth data byte.
    if (b[start] != FrameStartByte || (b[start + 3] >> 4) != nibble)
        return std::nullopt;
    DataReply reply;
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(start), DataBytes, reply.bytes.begin());
    // The copy always ends with marker and 2, whichever terminator arrived; status keeps the one
    // actually seen.
    reply.bytes[7] = ReplyMarkerByte;
    reply.bytes[8] = 2;
    reply.status = status;
    return reply;
}
