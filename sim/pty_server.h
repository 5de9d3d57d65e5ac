#pragma once

#include "sim/instrument.h"
#include "sim/protocol.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Serves the simulated controller on a pseudo-terminal, on a thread of its own, so that the
// program (or a test) opens the slave device exactly as it would open a real serial port.
namespace sim {

struct Faults {
    double dropPercent = 0;   // replies lost
    double garblePercent = 0; // replies with one byte corrupted
    double cutPercent = 0;    // replies cut short
    double latePercent = 0;   // replies sent only after lateMs
    int lateMs = 1500;
    double strayPercent = 0; // a stray byte before the reply
};

// One fault for one reply, for tests that need a fault at a known place.
enum class ReplyFault { Drop, Cut, Late, Stray, Garble };

struct TraceEntry {
    double ms = 0; // milliseconds since the server started
    std::vector<std::uint8_t> bytes;
};

struct ServerOptions {
    bool pace = false; // send replies at the byte time of 115200 baud 8N1
    Faults faults;
    std::string tracePath; // a line per received frame; empty = no file
    // Frames kept in memory for trace(). Tests read them; the program's built-in instrument and
    // long runs turn it off, or memory grows with every frame.
    bool keepTrace = true;
    std::uint64_t seed = 1;
    // How many simulated seconds pass in a second: above 1 the sample's binding, the pumps and
    // the trace times run that much faster than real time (for tests and demonstrations of long
    // runs; the program's measurement clock must run at the same speed). Pacing stays real.
    double timeScale = 1.0;
    // Where the simulated time comes from instead (seconds, never going back): the program's own
    // measurement clock when the simulator runs inside it. Replaces timeScale.
    std::function<double()> clock;
};

// Formats a trace line: the milliseconds since start and the frame's bytes in hex.
std::string formatTraceLine(const TraceEntry& entry);

class PtyServer {
public:
    PtyServer(Instrument& instrument, ServerOptions options = {});
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    bool start(std::string* error = nullptr);
    void stop();
    const std::string& devicePath() const { return devicePath_; }

    // The port vanishes as an unplugged adapter does: the device hangs up, its name is gone and
    // nothing more is answered. Its number stays taken until stop(), so that no pseudo-terminal
    // opened meanwhile (by another process too) appears under the vanished name.
    void vanish();
    // The port vanishes when the next frame with this code arrives, before it is answered: the
    // adapter pulled out while a command is on its way.
    void vanishOnFrame(std::uint8_t code);

    void setFaults(const Faults& faults);
    // The reply to the (after + 1)-th frame with this code from now on gets the fault (a late
    // reply comes Faults::lateMs late). Several may be pending.
    void faultReply(std::uint8_t code, int after, ReplyFault fault);
    void setPace(bool on) { pace_ = on; }

    // Frames received so far, in order.
    std::vector<TraceEntry> trace() const;
    void clearTrace();

    // Runs f with the instrument locked against the serving thread; now is the simulator time.
    void withInstrument(const std::function<void(Instrument&, double now)>& f);

    double now() const; // simulated seconds since start (real seconds x timeScale, or the clock)

private:
    double timeScale() const;
    void run();
    void serveFrame(const Frame& frame, double receivedAt);
    void sendReply(std::vector<std::uint8_t> reply, double receivedAt, std::size_t frameSize);
    void writeAll(const std::uint8_t* data, std::size_t size);
    void record(const Frame& frame, double at);
    void hangUp();
    bool chance(double percent);

    Instrument& instrument_;
    ServerOptions options_;
    std::atomic<bool> pace_{false};
    std::atomic<bool> running_{false};
    int master_ = -1;
    int slave_ = -1; // held open so the line stays raw and reads never fail between clients
    std::string devicePath_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<TraceEntry> trace_;
    Faults faults_;
    struct PendingFault {
        std::uint8_t code;
        int after;
        ReplyFault fault;
    };
    std::vector<PendingFault> pendingFaults_;
    int vanishCode_ = -1; // a frame code, or -1
    std::mt19937_64 rng_;
    FrameParser parser_;
    std::chrono::steady_clock::time_point start_;
    double clockStart_ = 0; // the clock's reading at start
    int traceFd_ = -1;
    int wakeRead_ = -1, wakeWrite_ = -1;
};

} // namespace sim
