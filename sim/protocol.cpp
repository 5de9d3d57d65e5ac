/*
 * Looks up how many argument bytes follow each command code and cuts an incoming byte stream into
 * frames of start byte, code and that many arguments, carrying an unfinished frame over to the
 * next feed call.
 */
#include "sim/protocol.h"

#include <algorithm>
#include <array>
#include <utility>

namespace sim {

// A linear search over the table: code 35, for example, gives 12, so its frame is 14 bytes in all.
std::optional<int> argumentCount(std::uint8_t code) {
    // The temperature set (33) arrives with the sensor and a 24-bit code: four bytes.
    // clang-format off
    static constexpr std::array<std::pair<std::uint8_t, int>, 27> table{{
        {1, 0}, {2, 3}, {3, 1}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 2}, {9, 1},
        {10, 1}, {11, 1}, {18, 4}, {19, 1}, {21, 1}, {23, 0}, {24, 3}, {25, 2}, {26, 5},
        {32, 3}, {33, 4}, {34, 0}, {35, 12}, {36, 2}, {37, 2}, {38, 2}, {42, 0}, {48, 1},
    }};
    // clang-format on
    for (const auto& [c, n] : table)
        if (c == code)
            return n;
    return std::nullopt;
}

std::vector<Frame> FrameParser::feed(const std::uint8_t* data, std::size_t size) {
    pending_.insert(pending_.end(), data, data + size);
    std::vector<Frame> frames;
    std::size_t pos = 0;
    while (pos < pending_.size()) {
        if (pending_[pos] != FrameStart) {
            ++pos;
            continue;
        }
        if (pos + 1 >= pending_.size())
            break;
        const std::uint8_t code = pending_[pos + 1];
        // An unknown code yields a two-byte frame. Arguments are taken by count, so a 0x55 among
        // them is never read as a start byte.
        const int n = argumentCount(code).value_or(0);
        // Example: 55 02 0A arrives and code 2 needs three bytes, so 0 + 2 + 3 = 5 exceeds 3 and
        // the loop stops with the frame still pending.
        if (pos + 2 + static_cast<std::size_t>(n) > pending_.size())
            break;
        Frame f;
        f.code = code;
        f.args.assign(pending_.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                      pending_.begin() + static_cast<std::ptrdiff_t>(pos + 2 + n));
        frames.push_back(std::move(f));
        pos += 2 + static_cast<std::size_t>(n);
    }
    // Only bytes before pos go, meaning skipped noise and whole frames; an incomplete frame
    // starting at pos stays for the next call.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pos));
    return frames;
}

} // namespace sim
