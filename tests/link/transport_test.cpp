/*
 * Drives the command transport against a simulated instrument on a pseudo-terminal. Each test
 * checks three things: what an exchange leaves in the shared exchange() record, which frames
 * reached the server's trace, and which message boxes appeared. The fixture turns repair mode on
 * for every test and restores the saved value afterwards, so tests that expect boxes switch it off
 * themselves. Every command goes through send, which fills the command fields before RunMC reads
 * them. Later tests cover losing and reopening the port, nested exchanges, the pump indicator, the
 * device name of a vanished server and the command log's header.
 */
#include "link/port.h"
#include "link/transport.h"
#include "platform/messages.h"
#include "state/settings.h"
#include "support/simulated_link.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before changing it so that TearDown can restore the starting value, which the
        // tests that set RepairMode false rely on.
        savedRepair_ = settings().RepairMode;
        settings().RepairMode = true;
    }
    void TearDown() override { settings().RepairMode = savedRepair_; }

    // RunMC takes the code, reply length and time-out from exchange() rather than as arguments, so
    // those fields must be set before the call; the four bytes default to 0 for commands that send
    // none.
    static bool send(std::uint8_t code, std::uint16_t length, int timeOut, std::uint8_t b1 = 0,
                     std::uint8_t b2 = 0, std::uint8_t b3 = 0, std::uint8_t b4 = 0) {
        exchange().CommandCode = code;
        exchange().ReplyLength = length;
        exchange().CommandTimeOut = timeOut;
        return RunMC(b1, b2, b3, b4, timeOut);
    }

private:
    bool savedRepair_ = true;
};

TEST_F(TransportTest, LaserOnCompletesWithTheEcho) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    EXPECT_TRUE(send(4, 2, 393));
    EXPECT_TRUE(exchange().ReplyDone);
    EXPECT_FALSE(exchange().ReplyTimedOut);
    EXPECT_EQ(exchange().ReplyStatus, 2);
    EXPECT_EQ(exchange().ReplyCount, 2);

    const auto trace = link.server().trace();
    ASSERT_EQ(trace.size(), 1u);
    // Only the start byte 0x55 and the code reach the server: code 4 carries none of the four
    // argument bytes.
    EXPECT_EQ(trace[0].bytes, (std::vector<std::uint8_t>{0x55, 4}));
}

TEST_F(TransportTest, DataReadReturnsNineBytes) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    // Code 3 with 0x01 goes first, so the nine-byte reply that follows carries channel 1's
    // reading, as the high nibble at index 3 shows.
    ASSERT_TRUE(send(3, 2, 392, 0x01));
    ASSERT_TRUE(send(2, 9, 101, 0x01, 0, 0));
    const auto& x = exchange();
    ASSERT_EQ(x.ReplyCount, 9);
    EXPECT_EQ(x.ReplyBuffer[0], 0x55);
    EXPECT_EQ(x.ReplyBuffer[3] >> 4, 1); // channel 1 answers
    EXPECT_EQ(x.ReplyBuffer[7], 0x33);
    EXPECT_EQ(x.ReplyBuffer[8], 2);
    EXPECT_EQ(x.ReplyStatus, 2);
}

TEST_F(TransportTest, LostReplyEndsAfterTwiceTheTimeOutWithTheMessage) {
    sim::ServerOptions options;
    options.faults.dropPercent = 100;
    SimulatedLink link(options);
    ASSERT_TRUE(link.ok()) << link.error();
    settings().RepairMode = false;
    exchange().ErrorCode = 64;
    platform::ScopedMessageResponder boxes;

    EXPECT_FALSE(send(3, 2, 392, 0x03));
    EXPECT_TRUE(exchange().ReplyTimedOut);
    EXPECT_TRUE(exchange().TimerExpired);
    EXPECT_FALSE(exchange().ReplyDone);
    // The box shows 784, twice the 392 ms time-out given to send, followed by the error code set
    // above.
    EXPECT_EQ(boxes.texts(),
              QStringList{"Out of range of TimeOut= 784\nError code 64\nAlarmTimer on Form1"});
}

TEST_F(TransportTest, RepairModeTimesOutSilently) {
    sim::ServerOptions options;
    options.faults.dropPercent = 100;
    SimulatedLink link(options);
    ASSERT_TRUE(link.ok()) << link.error();
    platform::ScopedMessageResponder boxes;
    // With RepairMode left on by SetUp, the same lost reply ends as timed out with no box; the 50
    // ms time-out keeps the wait short.
    EXPECT_FALSE(send(4, 2, 50));
    EXPECT_TRUE(exchange().ReplyTimedOut);
    EXPECT_TRUE(boxes.texts().isEmpty());
}

TEST_F(TransportTest, PortVanishingIsReportedOnceAndLaterCommandsEndAtOnce) {
    sim::ServerOptions options;
    options.faults.dropPercent = 100;
    SimulatedLink link(options);
    ASSERT_TRUE(link.ok()) << link.error();
    settings().RepairMode = false;
    platform::ScopedMessageResponder boxes;
    int lostSignals = 0;
    auto counter = QObject::connect(&Transport::instance(), &Transport::portLost,
                                    [&lostSignals] { ++lostSignals; });
    // Scheduled 20 ms ahead so the vanish happens while the send below is already waiting, with a
    // time-out long enough that only the loss can end it.
    QTimer::singleShot(20, [&link] { link.server().vanish(); });
    EXPECT_FALSE(send(4, 2, 30000)); // ended by the loss, long before its watchdog
    EXPECT_TRUE(exchange().ReplyTimedOut);
    EXPECT_FALSE(Transport::instance().isPortOpen());
    EXPECT_TRUE(Transport::instance().isPortLost());

    // Later commands end as timed out without a box each.
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(send(5, 2, 30000));
        EXPECT_TRUE(exchange().ReplyTimedOut);
    }
    // The lambda captures lostSignals by reference, so the connection to the Transport instance is
    // dropped before the local goes away.
    QObject::disconnect(counter);
    // One signal and one box for six failed sends: only the send that was waiting when the port
    // went reports the loss.
    EXPECT_EQ(lostSignals, 1);
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith("The connection to the instrument was lost"));
}

TEST_F(TransportTest, RepairModeKeepsTheLossSilent) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    platform::ScopedMessageResponder boxes;
    // Here the server vanishes before any send and repair mode is on, so the loss shows only in
    // isPortLost.
    link.server().vanish();
    EXPECT_FALSE(send(5, 2, 30000));
    EXPECT_TRUE(Transport::instance().isPortLost());
    EXPECT_TRUE(boxes.texts().isEmpty());
}

// An adapter unplugged and plugged in again under the same name (a stable link such as the
// ones in /dev/serial/by-id): the next command opens it again and is answered.
TEST_F(TransportTest, APortThatComesBackIsOpenedAgainByTheNextCommand) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A symbolic link plays the stable name. openPort is given the link, never the
    // pseudo-terminal's own path, so pointing the link at a new device keeps the same name.
    const QString stable = dir.filePath(QStringLiteral("ttyKorvane"));
    sim::Instrument first;
    sim::PtyServer gone(first);
    std::string error;
    ASSERT_TRUE(gone.start(&error)) << error;
    ASSERT_TRUE(QFile::link(QString::fromStdString(gone.devicePath()), stable));
    ASSERT_TRUE(Transport::instance().openPort(stable));
    EXPECT_TRUE(send(5, 2, 393));

    platform::ScopedMessageResponder boxes;
    gone.vanish();
    EXPECT_FALSE(send(5, 2, 30000));
    EXPECT_TRUE(Transport::instance().isPortLost());
    EXPECT_FALSE(send(5, 2, 30000)); // still away

    sim::Instrument second;
    sim::PtyServer back(second);
    ASSERT_TRUE(back.start(&error)) << error;
    // The old link is removed first because QFile::link fails when the link name already exists.
    QFile::remove(stable);
    ASSERT_TRUE(QFile::link(QString::fromStdString(back.devicePath()), stable));
    EXPECT_TRUE(send(5, 2, 393));
    EXPECT_TRUE(exchange().ReplyDone);
    EXPECT_FALSE(Transport::instance().isPortLost());
    // The new server's trace holds just this command, so reopening the port sent nothing before
    // it.
    EXPECT_EQ(back.trace().size(), 1u);
    // The port was opened directly with openPort, so the test closes it itself before its servers
    // are destroyed at the end of the scope.
    Transport::instance().closePort();
}

TEST_F(TransportTest, NestedExchangeEndsTheOuterWait) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    // These faults make the server drop the outer command's reply, so something other than that
    // reply must end the outer wait.
    link.server().setFaults(sim::Faults{100, 0, 0, 0, 1500, 0}); // the outer reply is lost
    bool innerResult = false;
    QTimer::singleShot(20, [&] {
        // The faults are cleared inside the callback so that the inner command, sent while the
        // outer one still waits, is answered.
        link.server().setFaults({});
        innerResult = send(5, 2, 393);
    });
    QElapsedTimer clock;
    clock.start();
    send(4, 2, 5000);
    EXPECT_TRUE(innerResult);
    EXPECT_TRUE(exchange().ReplyDone);
    // 10000 ms is twice the outer 5000 ms time-out, which is when the lost-reply test shows a wait
    // ending on its own.
    EXPECT_LT(clock.elapsed(), 10000); // ended by the inner reply, not by its own watchdog
}

TEST_F(TransportTest, UnknownCodeIsReportedAndSentAlone) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    platform::ScopedMessageResponder boxes;
    // Code 12 is not a known command. The box names it in hex as $0C, and the frame checked below
    // carries none of the four bytes given.
    send(12, 2, 100, 1, 2, 3, 4);
    EXPECT_EQ(boxes.texts(), QStringList{"Error comand $0C in RunMC procedure"});
    const auto trace = link.server().trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back().bytes, (std::vector<std::uint8_t>{0x55, 12}));
}

TEST_F(TransportTest, PumpIndicatorIsBusyOnlyForPumpCommands) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    std::vector<bool> states;
    // The callback captures states by reference, so it is removed with nullptr before the vector
    // goes out of scope.
    Transport::instance().setPumpIndicator([&states](bool busy) { states.push_back(busy); });
    send(25, 2, 594, 1, 0);
    send(4, 2, 393);
    Transport::instance().setPumpIndicator(nullptr);
    // Three reports in all: the only busy one comes first, from pump command 25, and the rest
    // report idle.
    EXPECT_EQ(states, (std::vector<bool>{true, false, false}));
}

// The tests above reopen a vanished device by its name: while the vanished server lives, no
// pseudo-terminal opened by anyone may appear under that name and answer in its place.
TEST(PtyServerVanish, TheDeviceNameIsGoneAndNotReusedMeanwhile) {
    sim::Instrument first;
    sim::PtyServer gone(first);
    std::string error;
    ASSERT_TRUE(gone.start(&error)) << error;
    const QString name = QString::fromStdString(gone.devicePath());
    ASSERT_TRUE(QFile::exists(name));
    gone.vanish();
    // The device node is gone after vanish, although the server object lives on until the end of
    // the test.
    EXPECT_FALSE(QFile::exists(name));

    sim::Instrument second;
    sim::PtyServer next(second);
    ASSERT_TRUE(next.start(&error)) << error;
    EXPECT_NE(next.devicePath(), gone.devicePath());
    EXPECT_FALSE(QFile::exists(name));
}

TEST(CommandLog, HeaderLineOnly) {
    QTemporaryDir dir;
    const QString path = dir.filePath("SPR_log.txt");
    ASSERT_TRUE(Transport::instance().createCommandLog(path));
    Transport::instance().closeCommandLog();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The header is one fixed-width line ending in CR LF, written at creation even when no command
    // is logged.
    EXPECT_EQ(f.readAll(),
              QByteArray("   N   Error#    CommandMC  Est. timeOut     Real Time       "
                         "TimeOut \r\n"));

    QString error;
    // A path inside a directory that does not exist makes creation fail and fills the optional
    // error text.
    EXPECT_FALSE(
        Transport::instance().createCommandLog(dir.filePath("missing/SPR_log.txt"), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
