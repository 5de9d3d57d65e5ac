// Bytes from the instrument: a reply of any length, cut into receive events of any size, through
// the reply assembly and then every decoder that reads a reply buffer.
#include "link/commands.h"
#include "link/reply.h"
#include "measure/scan.h"
#include "state/measure_state.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace {
// Reply lengths the commands expect, and the unknown-length case.
constexpr std::array<std::uint16_t, 8> Lengths{0, 1, 2, 4, 7, 9, 14, 65535};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    static const bool buffers = [] {
        measureState().allocateBuffers();
        return true;
    }();
    (void)buffers;

    static Exchange x;
    x = Exchange{};
    x.ReplyLength = Lengths[data[0] % Lengths.size()];
    x.EchoCode = data[1];
    x.CommandCode = data[1];
    const std::size_t chunk = 1 + data[2] % 32;
    const int index = data[3];
    data += 4;
    size -= 4;

    for (std::size_t at = 0; at < size && !x.ReplyDone; at += chunk) {
        const std::size_t n = std::min(chunk, size - at);
        (void)assembleReply(x, data + at, n);
    }

    const std::uint8_t* reply = x.ReplyBuffer.data();
    (void)decodeReading(reply);
    (void)DecodeData(reply, DecodeTarget::Curve, index);
    (void)DecodeData(reply, DecodeTarget::Kinetics, index);
    (void)versionFromReply(reply, x.ReplyLength);
    (void)calibrationFromReply(reply);
    (void)temperatureCodeFromReply(reply, x.ReplyCount);
    return 0;
}
