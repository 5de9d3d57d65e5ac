#include "platform/run_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using platform::RunClock;

double seconds(RunClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct ResetClock {
    ~ResetClock() {
        platform::setRunClockSpeed(1.0);
        platform::setRunClockFull(false);
    }
};

} // namespace

// At a factor the clock runs that much faster than the steady clock, and a change of speed
// does not make it jump.
TEST(RunClock, RunsFasterByItsFactor) {
    ResetClock reset;
    platform::setRunClockSpeed(50);
    const auto realBefore = std::chrono::steady_clock::now();
    const auto before = RunClock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const auto after = RunClock::now();
    const auto realAfter = std::chrono::steady_clock::now();
    const double run = seconds(after - before);
    EXPECT_GE(run, 50 * 0.040);
    EXPECT_LE(run, 50 * std::chrono::duration<double>(realAfter - realBefore).count() + 1e-3);
    const auto atChange = RunClock::now();
    platform::setRunClockSpeed(1.0);
    EXPECT_GE(RunClock::now(), atChange);
    EXPECT_LT(seconds(RunClock::now() - atChange), 0.5);
    EXPECT_EQ(platform::realMilliseconds(1.0), 1000);
    platform::setRunClockSpeed(100);
    EXPECT_EQ(platform::realMilliseconds(1.0), 10);
    EXPECT_EQ(platform::realMilliseconds(0.0001), 1);
    EXPECT_EQ(platform::realMilliseconds(0), 0);
}

// At full speed a wait for a time of the clock takes no real time: the clock jumps there.
TEST(RunClock, FullSpeedSkipsTheWaits) {
    ResetClock reset;
    platform::setRunClockFull(true);
    const auto start = RunClock::now();
    const auto realStart = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::waitUntil(
        start + std::chrono::hours(2), [] { return false; }, 50));
    EXPECT_GE(seconds(RunClock::now() - start), 7200.0);
    platform::sleepOnRunClock(10000);
    EXPECT_GE(seconds(RunClock::now() - start), 7210.0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count(),
              30.0);
    // A wait that is over at once does not move the clock.
    const auto before = RunClock::now();
    EXPECT_TRUE(platform::waitUntil(
        before + std::chrono::hours(1), [] { return true; }, 50));
    EXPECT_LT(seconds(RunClock::now() - before), 1.0);
    // Without full speed nothing is skipped.
    platform::setRunClockFull(false);
    const auto plain = RunClock::now();
    platform::skipRunClock(100);
    EXPECT_LT(seconds(RunClock::now() - plain), 1.0);
}
