#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The controller's side of the serial protocol: frames arrive as 0x55, a command code and a fixed
// number of argument bytes per code; replies are plain byte strings.
namespace sim {

constexpr std::uint8_t FrameStart = 0x55;
constexpr std::uint8_t ReplyMarker = 0x33;

// Number of argument bytes that follow the code, or nothing for a code the controller does not
// know (such a code is taken as a frame of its own with no arguments).
std::optional<int> argumentCount(std::uint8_t code);

struct Frame {
    std::uint8_t code = 0;
    std::vector<std::uint8_t> args;
};

// Splits an incoming byte stream into frames, keeping the bytes of a frame that is not complete
// yet for the next call. Bytes before a 0x55 are skipped.
class FrameParser {
public:
    std::vector<Frame> feed(const std::uint8_t* data, std::size_t size);
    void reset() { pending_.clear(); }

private:
    std::vector<std::uint8_t> pending_;
};

} // namespace sim
