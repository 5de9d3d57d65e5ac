/*
 * Runs the simulated controller behind a pseudo-terminal. start opens the master and slave, a wake
 * pipe and the optional trace file, then a thread polls the master, cuts what it reads into
 * frames, records each one and asks the instrument for a reply under the mutex. It writes that
 * reply back with faults and byte pacing applied outside the lock. The mutex guards the
 * instrument, trace, faults and pending faults shared with the public methods, while running_ and
 * the wake pipe stop the thread. Simulated time comes from the steady clock scaled by timeScale or
 * from the supplied clock, and pacing turns it back into real time.
 */
#include "sim/pty_server.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace sim {
namespace {

// About 86.8 microseconds per byte, so a four-byte frame takes about 347 microseconds on the line.
constexpr double ByteSeconds = 10.0 / 115200.0; // start bit, 8 data bits, stop bit

// Setting the descriptor to -1 makes a later close a no-op, so vanish and stop can both run.
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

// The time is cut to whole milliseconds: an entry at 1234.7 ms with bytes 55 01 gives "1234 55
// 01".
std::string formatTraceLine(const TraceEntry& entry) {
    std::string line = std::to_string(static_cast<long long>(entry.ms));
    // Room for a space, two hex digits and the terminating null.
    char hex[4];
    for (auto b : entry.bytes) {
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
    }
    return line;
}

PtyServer::PtyServer(Instrument& instrument, ServerOptions options)
    : instrument_(instrument), options_(std::move(options)), pace_(options_.pace),
      faults_(options_.faults), rng_(options_.seed) {}

PtyServer::~PtyServer() {
    stop();
}

bool PtyServer::start(std::string* error) {
    // Each failure closes master and slave and reports errno, so fail must be called straight
    // after the call that failed.
    auto fail = [&](const char* what) {
        if (error)
            *error = std::string(what) + ": " + std::strerror(errno);
        closeFd(master_);
        closeFd(slave_);
        return false;
    };
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        return fail("posix_openpt");
    // One message covers both calls; errno is that of whichever one failed.
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return fail("grantpt");
    const char* name = ::ptsname(master_);
    if (!name)
        return fail("ptsname");
    devicePath_ = name;
    // Opening the slave here lets the line settings below be applied before any client opens the
    // device.
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0)
        return fail("open slave");
    // Raw line: no echo of the replies back to us, no translation of any byte value.
    termios tio{};
    // If the settings cannot be read, the line stays as the system made it and start still
    // succeeds.
    if (::tcgetattr(slave_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::cfsetispeed(&tio, B115200);
        ::cfsetospeed(&tio, B115200);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    // A byte written to this pipe wakes the poll in run at once instead of after its 200 ms
    // timeout.
    int wake[2];
    if (::pipe(wake) != 0)
        return fail("pipe");
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    // The trace file is truncated on every start.
    if (!options_.tracePath.empty()) {
        traceFd_ =
            ::open(options_.tracePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (traceFd_ < 0)
            return fail("trace file");
    }
    // Both time origins are set before the thread starts, so now() is valid from the first frame
    // on.
    start_ = std::chrono::steady_clock::now();
    clockStart_ = options_.clock ? options_.clock() : 0.0;
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void PtyServer::stop() {
    // vanish joins the thread first, so the slave is closed only once nothing serves the line any
    // more.
    vanish();
    std::lock_guard lock(mutex_);
    closeFd(slave_);
}

void PtyServer::vanish() {
    // exchange sends the wake byte only once, even when vanish runs again from stop or the
    // destructor.
    if (running_.exchange(false) && wakeWrite_ >= 0) {
        const char c = 0;
        [[maybe_unused]] auto n = ::write(wakeWrite_, &c, 1);
    }
    // Joining before the descriptors are closed keeps the thread from polling or writing to closed
    // ones.
    if (thread_.joinable())
        thread_.join();
    std::lock_guard lock(mutex_);
    hangUp();
    closeFd(wakeRead_);
    closeFd(wakeWrite_);
    closeFd(traceFd_);
}

void PtyServer::vanishOnFrame(std::uint8_t code) {
    std::lock_guard lock(mutex_);
    // Stored as an int so that -1, which no byte equals, can mean none.
    vanishCode_ = code;
}

// Closing the master hangs the line up for the client and removes the device's name, as pulling
// the adapter out does; the slave end held here keeps the number from being reused.
void PtyServer::hangUp() {
    closeFd(master_);
}

// With a clock, time counts from its reading at start; otherwise real seconds are multiplied by
// the scale, so at scale 10 two real seconds give 20.
double PtyServer::now() const {
    if (options_.clock)
        return options_.clock() - clockStart_;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count() *
           timeScale();
}

double PtyServer::timeScale() const {
    // Zero, negative, infinite and NaN scales fall back to 1.
    return options_.timeScale > 0 && std::isfinite(options_.timeScale) ? options_.timeScale : 1.0;
}

void PtyServer::setFaults(const Faults& faults) {
    std::lock_guard lock(mutex_);
    faults_ = faults;
}

void PtyServer::faultReply(std::uint8_t code, int after, ReplyFault fault) {
    std::lock_guard lock(mutex_);
    pendingFaults_.push_back({code, after, fault});
}

std::vector<TraceEntry> PtyServer::trace() const {
    std::lock_guard lock(mutex_);
    return trace_;
}

void PtyServer::clearTrace() {
    std::lock_guard lock(mutex_);
    trace_.clear();
}

void PtyServer::withInstrument(const std::function<void(Instrument&, double)>& f) {
    std::lock_guard lock(mutex_);
    // The time is taken inside the lock, so f sees the instrument and the time together, as the
    // serving thread would.
    f(instrument_, now());
}

bool PtyServer::chance(double percent) {
    // No number is drawn for a fault that is off, so a zero percentage does not advance the seeded
    // generator.
    if (percent <= 0)
        return false;
    // The draw lies in [0, 100), so 100 percent always hits.
    return std::uniform_real_distribution<double>(0, 100)(rng_) < percent;
}

void PtyServer::run() {
    std::uint8_t buffer[4096];
    while (running_) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // The timeout lets the loop notice running_ cleared even without a wake byte.
        const int ready = ::poll(fds, 2, 200);
        // An interrupted poll is retried; any other poll error ends the thread.
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0 || !(fds[0].revents & POLLIN))
            continue;
        // One timestamp, taken before the read, serves every frame found in this chunk.
        const double receivedAt = now();
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        for (const Frame& frame : parser_.feed(buffer, static_cast<std::size_t>(n))) {
            serveFrame(frame, receivedAt);
            // A vanishing frame has closed the master, so the rest of the chunk is not served.
            if (!running_)
                break;
        }
    }
}

void PtyServer::record(const Frame& frame, double at) {
    TraceEntry entry;
    // Called with the mutex held. The file line is written even when keepTrace is off, so long
    // runs can trace to disk without memory growing.
    entry.ms = at * 1000.0;
    entry.bytes.push_back(FrameStart);
    entry.bytes.push_back(frame.code);
    entry.bytes.insert(entry.bytes.end(), frame.args.begin(), frame.args.end());
    if (traceFd_ >= 0) {
        const std::string line = formatTraceLine(entry) + "\n";
        [[maybe_unused]] auto w = ::write(traceFd_, line.data(), line.size());
    }
    if (options_.keepTrace)
        trace_.push_back(std::move(entry));
}

void PtyServer::serveFrame(const Frame& frame, double receivedAt) {
    std::vector<std::uint8_t> reply;
    Faults faults;
    std::optional<ReplyFault> planned;
    {
        std::lock_guard lock(mutex_);
        record(frame, receivedAt);
        // The vanishing frame is traced but never reaches the instrument, and the trigger is
        // cleared so it fires once.
        if (frame.code == vanishCode_) {
            vanishCode_ = -1;
            running_ = false;
            hangUp();
            return;
        }
        reply = instrument_.handle(frame, receivedAt);
        // Copied so that the random draws and any sleep below run without the lock.
        faults = faults_;
        // Every pending fault of this code counts the frame; the first one due is applied.
        for (auto it = pendingFaults_.begin(); it != pendingFaults_.end();) {
            // after is decremented for every matching entry, due or not: faultReply(7, 1, Drop)
            // lets the next frame of code 7 pass and drops the reply to the one after it. Further
            // entries due on the same frame are removed unused.
            if (it->code == frame.code && it->after-- == 0) {
                if (!planned)
                    planned = it->fault;
                it = pendingFaults_.erase(it);
            } else {
                ++it;
            }
        }
    }
    auto is = [&planned](ReplyFault f) { return planned && *planned == f; };
    // An empty reply sends nothing and draws no random numbers; a planned fault short-circuits its
    // own chance draw.
    if (reply.empty() || is(ReplyFault::Drop) || chance(faults.dropPercent))
        return;
    // One byte at a random place is XORed with a fixed mask; this comes before the cut, so the
    // changed byte may be cut away.
    if (is(ReplyFault::Garble) || chance(faults.garblePercent)) {
        auto& b = reply[std::uniform_int_distribution<std::size_t>(0, reply.size() - 1)(rng_)];
        b = static_cast<std::uint8_t>(b ^ 0x5A);
    }
    // Halving rounds down, so five bytes become two; a one-byte reply is never cut.
    if ((is(ReplyFault::Cut) || chance(faults.cutPercent)) && reply.size() > 1)
        reply.resize(reply.size() / 2);
    // The stray byte is added after the cut, so it always survives.
    if (is(ReplyFault::Stray) || chance(faults.strayPercent))
        reply.insert(reply.begin(), 0xA5);
    // The sleep runs on the serving thread, so frames arriving meanwhile wait as well.
    if (is(ReplyFault::Late) || chance(faults.latePercent))
        std::this_thread::sleep_for(std::chrono::milliseconds(faults.lateMs));
    // The frame's wire size is the start byte, the code and its arguments.
    sendReply(std::move(reply), receivedAt, 2 + frame.args.size());
}

void PtyServer::sendReply(std::vector<std::uint8_t> reply, double receivedAt,
                          std::size_t frameSize) {
    if (!pace_) {
        writeAll(reply.data(), reply.size());
        return;
    }
    // On a real line the frame itself took its wire time to arrive, and every reply byte takes
    // one byte time; bytes whose time has come are written together. Pacing is in real time
    // (with a clock of the program's, the frame has only just arrived).
    using clock = std::chrono::steady_clock;
    // Without a clock, receivedAt is turned back into real time by undoing the scale before it is
    // added to start_.
    const auto received =
        options_.clock ? clock::now()
                       : start_ + std::chrono::duration_cast<clock::duration>(
                                      std::chrono::duration<double>(receivedAt / timeScale()));
    const auto origin =
        received + std::chrono::duration_cast<clock::duration>(
                       std::chrono::duration<double>(static_cast<double>(frameSize) * ByteSeconds));
    std::size_t sent = 0;
    while (sent < reply.size()) {
        // Byte k, counting from 1, is due k byte times after origin.
        const auto due = origin + std::chrono::duration_cast<clock::duration>(
                                      std::chrono::duration<double>((sent + 1) * ByteSeconds));
        std::this_thread::sleep_until(due);
        const double elapsed =
            std::chrono::duration<double>(clock::now() - origin).count() / ByteSeconds;
        // Example: waking 3.5 byte times after origin, with nothing sent yet, writes three bytes,
        // indices 0 to 2, in one write.
        std::size_t upto = std::min(reply.size(), static_cast<std::size_t>(elapsed));
        // Forcing one byte keeps the loop moving when rounding leaves elapsed below the next byte.
        if (upto <= sent)
            upto = sent + 1;
        writeAll(reply.data() + sent, upto - sent);
        sent = upto;
    }
}

void PtyServer::writeAll(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(master_, data, size);
        // A failed write other than an interruption, for instance on a closed master, drops the
        // rest of the data.
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

} // namespace sim
