#include "app/program_fixture.h"

#include "auxiliary/clickable_label_widget.h"

#include "link/commands.h"
#include "platform/event_pump.h"
#include "platform/messages.h"
#include "temperature/monitor_connect_ui.h"
#include "temperature/monitor_window.h"
#include "temperature/shape_indicator_widget.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QToolButton>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

bool waitFor(const std::function<bool()>& done, int deadlineMs = 60000) {
    // A ticking timer wakes the wait to look again.
    QTimer tick;
    tick.start(10);
    QElapsedTimer t;
    t.start();
    platform::pumpUntil([&] { return done() || t.elapsed() > deadlineMs; });
    return done();
}

// The whole program on the simulated instrument, with the monitor connected to its main window.
class MonitorProgramTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        startInstrument();
        storeDeviceSetUp();
        options_.connectWindows = [](TForm1& form) { connectMonitor(form); };
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
        ASSERT_TRUE(quiet.texts().isEmpty()) << quiet.texts().join('|').toStdString();
        server_->clearTrace();
    }
    void TearDown() override {
        if (app_ && app_->mainWindow() && !form().isClosing()) {
            ScopedMessageResponder yes(Button::Yes);
            closeProgram();
        }
        ProgramTest::TearDown();
    }
    TMonitor* openMonitor() {
        form().aMonitor->trigger();
        return monitorWindow(form());
    }
    // The idle timer, fast, so that the test need not wait for its period.
    void refreshQuickly() { form().TimerMonitor.start(20); }
    static int shownTenths(TMonitor& monitor) {
        bool ok = false;
        const int value = monitor.SttTemper1->text().toInt(&ok);
        return ok ? value : -1;
    }
};

TEST_F(MonitorProgramTest, MonitorActionShowsAndHidesTheMonitorWithItsTimer) {
    // Before the monitor exists a refresh (the kinetic loop's, after a point) reads nothing.
    EXPECT_EQ(monitorWindow(form()), nullptr);
    form().hooks.monitorRefresh();
    EXPECT_TRUE(frames().empty());
    TMonitor* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->isVisible());
    EXPECT_TRUE(monitorState().MonitorOn);
    EXPECT_TRUE(form().TimerMonitor.isActive());

    // The idle timer refreshes it: the temperature and the battery are read.
    refreshQuickly();
    ASSERT_TRUE(waitFor([&] { return frames().size() >= 2; }));
    EXPECT_EQ(frames()[0], bytes({0x55, 36, 0, 0}));
    EXPECT_EQ(frames()[1], bytes({0x55, 11, 1}));
    EXPECT_EQ(form().TimerMonitor.interval(), 2000);

    form().aMonitor->trigger();
    EXPECT_FALSE(monitor->isVisible());
    EXPECT_FALSE(monitorState().MonitorOn);
    EXPECT_FALSE(form().TimerMonitor.isActive());
    // Shown again, it is the same window.
    EXPECT_EQ(openMonitor(), monitor);
}

// Stabilisation on at 37.0 degrees sends code 114284 to the cell's heater; the simulated cell
// then warms towards it, and the monitor shows it.
TEST_F(MonitorProgramTest, StabilisationWarmsTheCellTowardsTheSetPoint) {
    monitorState().CellSetTemp[0] = 37.0;
    TMonitor* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    monitor->Monitoring();
    const int start = shownTenths(*monitor);
    ASSERT_GT(start, 0);
    server_->clearTrace();

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(monitor->ShTemper1, &press);
    EXPECT_EQ(temperatureCode(37.0, settings().TemperCorr), 114284u);
    ASSERT_FALSE(frames().empty());
    EXPECT_EQ(frames()[0], bytes({0x55, 0x21, 0x01, 0x01, 0xBE, 0x6C}));
    EXPECT_TRUE(monitorState().CellStab[0]);
    EXPECT_EQ(monitor->status(), QStringLiteral("Stabilization of Cell is On"));
    EXPECT_EQ(monitor->ShTemper1->toolTip(), QStringLiteral("Stabilization On"));
    EXPECT_EQ(monitor->ShTemper1->brushColor(), QColor(Qt::red));

    refreshQuickly();
    ASSERT_TRUE(waitFor([&] { return shownTenths(*monitor) >= start + 10; }))
        << "shown " << shownTenths(*monitor);
    EXPECT_LE(shownTenths(*monitor), 371);

    // Off again: the heater gets its off code.
    QCoreApplication::sendEvent(monitor->ShTemper1, &press);
    EXPECT_FALSE(monitorState().CellStab[0]);
    EXPECT_EQ(monitor->status(), QStringLiteral("Stabilization of Cell is Off"));
    bool offSent = false;
    for (const Bytes& f : frames())
        offSent = offSent || f == bytes({0x55, 0x21, 0x01, 0x01, 0x5F, 0x90});
    EXPECT_TRUE(offSent);
}

// A battery below the threshold: the notice panel of the main window shows "Battery alarm" and
// one alarm box opens, however many refreshes come while it is open.
TEST_F(MonitorProgramTest, LowBatteryShowsTheNoticeAndOneAlarmBox) {
    server_->withInstrument([](sim::Instrument& i, double) { i.setBatteryVoltage(8.5); });
    monitorState().BatteryAlarm = 9.0;
    TMonitor* monitor = openMonitor();
    ASSERT_NE(monitor, nullptr);
    monitor->sbSize->click();

    int refreshesUnderTheBox = 0;
    bool boxOpen = false;
    ScopedMessageResponder boxes([&](const platform::MessageRequest&) {
        // The idle timer's refreshes go on while the box is open.
        if (!boxOpen) {
            boxOpen = true;
            const auto before = frames().size();
            for (int i = 0; i < 3; ++i)
                form().hooks.monitorRefresh();
            refreshesUnderTheBox = static_cast<int>(frames().size() - before) / 2;
            boxOpen = false;
        }
        return Button::Ok;
    });
    monitor->Monitoring();
    EXPECT_EQ(refreshesUnderTheBox, 3);
    EXPECT_EQ(boxes.texts(), QStringList{"Battery alarm"});
    ASSERT_NE(form().noticePanel(), nullptr);
    EXPECT_TRUE(form().noticePanel()->isVisible());
    EXPECT_EQ(form().noticePanel()->text(), QStringLiteral("Battery alarm"));

    // A charged battery takes the notice away.
    server_->withInstrument([](sim::Instrument& i, double) { i.setBatteryVoltage(12.0); });
    monitor->Monitoring();
    EXPECT_FALSE(form().noticePanel()->isVisible());
}

} // namespace
