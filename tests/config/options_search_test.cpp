/*
 * Tests that SearchDevice walks the serial ports the fixture lists, passes over one that cannot be
 * opened and one whose pseudo-terminal server drops every request, and settles on the simulated
 * instrument when one is added. SetUp swaps in a temporary settings file and a fake serial port
 * source. TearDown closes the transport before stopping the servers, then restores the previous
 * source. Each test checks the message shown, the stored port number, the cursor and how many
 * requests each simulated server saw.
 */
#include "config/device_search.h"

#include "link/commands.h"
#include "link/reply.h"
#include "link/transport.h"
#include "platform/cursor.h"
#include "platform/messages.h"
#include "platform/settings_view.h"
#include "sim/instrument.h"
#include "sim/pty_server.h"
#include "state/settings.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::ScopedMessageResponder;

// Serial ports as the system would list them: one that cannot be opened, a pseudo-terminal on
// which nothing answers, and, when asked for, the simulated instrument on another.
class SearchDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        platform::SettingsView::useFile(dir_.filePath(QStringLiteral("store.ini")));
        settings() = Settings{};
        // Starts at 9, a number no listed port has, so a test can tell whether the search
        // overwrote it.
        settings().ComPortNumber = 9;
        exchange() = Exchange{};
        exchange().ReplyDone = true;
        sim::ServerOptions deaf;
        // Dropping every request lets the port open while nothing ever answers, which is the
        // silent case.
        deaf.faults.dropPercent = 100;
        silent_ = std::make_unique<sim::PtyServer>(silentInstrument_, deaf);
        std::string error;
        ASSERT_TRUE(silent_->start(&error)) << error;
        // COM2 points at a path inside the temporary directory that does not exist, so opening it
        // fails.
        ports_ = {{"COM2", QDir(dir_.path()).filePath("no-such-device")},
                  {"COM4", QString::fromStdString(silent_->devicePath())}};
        // The replaced source is kept so TearDown can put it back for later tests.
        previous_ = setSerialPortSource([this] { return ports_; });
    }
    void TearDown() override {
        // The watchdog and port are shut down before the servers stop, so no port stays open into
        // the next test.
        Transport::instance().stopWatchdog();
        Transport::instance().closePort();
        setSerialPortSource(previous_);
        if (server_)
            server_->stop();
        silent_->stop();
        platform::SettingsView::useFile(QString());
        settings() = Settings{};
    }
    void addInstrument() {
        server_ = std::make_unique<sim::PtyServer>(instrument_);
        std::string error;
        ASSERT_TRUE(server_->start(&error)) << error;
        // Appended after COM2 and COM4, so the search reaches the instrument only after the two
        // failing ports.
        ports_.append({"COM5", QString::fromStdString(server_->devicePath())});
    }

    QTemporaryDir dir_;
    QList<FoundSerialPort> ports_;
    SerialPortSource previous_;
    sim::Instrument silentInstrument_;
    std::unique_ptr<sim::PtyServer> silent_;
    sim::Instrument instrument_;
    std::unique_ptr<sim::PtyServer> server_;
};

TEST_F(SearchDeviceTest, FindsTheSimulatorBehindPortsThatFailOrStaySilent) {
    addInstrument();
    ScopedMessageResponder answers;
    const std::optional<TComPrm> found = SearchDevice();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Name, QStringLiteral("COM5"));
    EXPECT_EQ(answers.texts(), QStringList{"COM5 was determined"});
    EXPECT_EQ(settings().ComPortNumber, 5);
    EXPECT_EQ(exchange().ErrorCode, 100);
    EXPECT_EQ(platform::currentCursor(), platform::Cursor::Default);
    // The silent port was asked and given up; the instrument's port stays open and answers.
    EXPECT_EQ(silent_->trace().size(), 1u);
    ASSERT_EQ(server_->trace().size(), 1u);
    ASSERT_TRUE(Transport::instance().isPortOpen());
    // TestLink sends one more request over the port left open by the search, which raises the
    // trace from 1 to 2.
    EXPECT_TRUE(TestLink());
    EXPECT_EQ(server_->trace().size(), 2u);
}

TEST_F(SearchDeviceTest, WithoutAnInstrumentReportsAndLeavesThePortClosed) {
    ScopedMessageResponder answers;
    EXPECT_FALSE(SearchDevice().has_value());
    EXPECT_EQ(answers.texts(), QStringList{"Device not found.\n Check device and repeat search."});
    // On failure the stored port number stays at the 9 set in SetUp.
    EXPECT_EQ(settings().ComPortNumber, 9);
    EXPECT_FALSE(Transport::instance().isPortOpen());
    EXPECT_EQ(silent_->trace().size(), 1u);
    EXPECT_EQ(platform::currentCursor(), platform::Cursor::Default);
}

} // namespace
