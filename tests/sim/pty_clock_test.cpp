#include "sim/instrument.h"
#include "sim/pty_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// A time scale runs the simulated clock faster than real time.
TEST(SimPtyClock, TimeScaleRunsTheClockFaster) {
    sim::Instrument instrument;
    sim::ServerOptions options;
    options.timeScale = 50;
    sim::PtyServer server(instrument, options);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    const auto realBefore = std::chrono::steady_clock::now();
    const double before = server.now();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const double after = server.now();
    const double real =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - realBefore).count();
    EXPECT_GE(after - before, 50 * 0.040);
    EXPECT_LE(after - before, 50 * real + 1e-3);
    server.stop();
}

// With a clock of the program's, the simulator keeps that time, from its reading at the start.
TEST(SimPtyClock, AClockOfTheProgramsIsKept) {
    sim::Instrument instrument;
    std::atomic<double> seconds{1000.0};
    sim::ServerOptions options;
    options.clock = [&seconds] { return seconds.load(); };
    sim::PtyServer server(instrument, options);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    EXPECT_EQ(server.now(), 0.0);
    seconds = 4600.5;
    EXPECT_EQ(server.now(), 3600.5);
    server.withInstrument([](sim::Instrument&, double now) { EXPECT_EQ(now, 3600.5); });
    server.stop();
}
