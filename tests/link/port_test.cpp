/*
 * Checks SerialPort against a Linux pseudo-terminal whose master descriptor plays the instrument.
 * The test writes and reads bytes on the master while the port works on the slave device. A
 * separate test checks that opening a missing path fails.
 */
#include "link/port.h"

#include "platform/event_pump.h"

#include <QByteArray>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// A bare pseudo-terminal: the far end of the line is our master descriptor.
class Pty {
public:
    // The slave name is kept only when the master opened and was granted and unlocked, so ok() is
    // false on any failure.
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            if (const char* name = ::ptsname(master_))
                device_ = QString::fromLocal8Bit(name);
    }
    ~Pty() {
        if (master_ >= 0)
            ::close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return !device_.isEmpty(); }
    const QString& device() const { return device_; }
    int master() const { return master_; }

    // Polls the master without blocking up to 200 times, sleeping 5 ms after each empty read, so
    // it gives up after about a second. The original flags are put back after every read.
    QByteArray readAvailable(int size) {
        QByteArray out;
        for (int tries = 0; tries < 200 && out.size() < size; ++tries) {
            char buffer[64];
            const int flags = ::fcntl(master_, F_GETFL);
            ::fcntl(master_, F_SETFL, flags | O_NONBLOCK);
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            ::fcntl(master_, F_SETFL, flags);
            if (n > 0)
                out.append(buffer, static_cast<int>(n));
            else
                ::usleep(5000);
        }
        return out;
    }

private:
    int master_ = -1;
    QString device_;
};

// A pseudo-terminal refuses the low-latency request that the port makes after opening; the
// port must open and carry bytes both ways all the same.
TEST(SerialPortTest, PtyThatRefusesLowLatencyStillOpensAndCarriesBytes) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    {
        // Confirms the precondition: TIOCGSERIAL fails on this pty, so the port's low-latency
        // request will be refused as well.
        const int fd = ::open(pty.device().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        serial_struct info{};
        EXPECT_NE(::ioctl(fd, TIOCGSERIAL, &info), 0) << "this pty accepts the serial ioctls";
        ::close(fd);
    }

    SerialPort port;
    ASSERT_TRUE(port.open(pty.device())) << port.errorString().toStdString();
    EXPECT_TRUE(port.isOpen());

    const QByteArray frame("\x55\x04", 2);
    ASSERT_TRUE(port.write(frame, 500));
    EXPECT_EQ(pty.readAvailable(frame.size()), frame);

    const QByteArray reply("\x55\x04\x33", 3);
    ASSERT_EQ(::write(pty.master(), reply.constData(), reply.size()), reply.size());
    QByteArray received;
    bool gaveUp = false;
    QTimer::singleShot(5000, [&gaveUp] { gaveUp = true; }); // only so that a fault cannot hang
    // Runs the event loop, reading after each pass because the reply may come in over several
    // reads, until all of it has arrived or the 5 s timer fires.
    platform::pumpUntil([&] {
        received += port.read(64);
        return received.size() >= reply.size() || gaveUp;
    });
    EXPECT_EQ(received, reply);

    port.close();
    EXPECT_FALSE(port.isOpen());
}

// Opening a path that does not exist fails, leaves the port closed and sets an error text.
TEST(SerialPortTest, MissingDeviceDoesNotOpen) {
    SerialPort port;
    EXPECT_FALSE(port.open(QStringLiteral("/dev/korvane-no-such-port")));
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.errorString().isEmpty());
}

} // namespace
