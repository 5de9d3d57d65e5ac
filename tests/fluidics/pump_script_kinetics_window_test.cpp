// A pump script run during a slope kinetics on the simulated instrument: the script's waits run
// on timers, so the kinetics keeps its pace through them.
#include "app/kinetics_program_fixture.h"

#include "fluidics/pump_runner.h"
#include "fluidics/pump_window.h"
#include "platform/event_pump.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

class PumpScriptDuringKineticsTest : public KineticsProgramTest {};

TEST_F(PumpScriptDuringKineticsTest, PauseLineLeavesTheKineticsAtItsPace) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    auto& m = measureState();
    settings().kineticPeriod = 10; // one point a second
    const double periodTenths = settings().kineticPeriod;

    // A pause of 0.1 min: six seconds in which an injection is being recorded.
    const QString file = path(QStringLiteral("inject.ssc"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1   Pause   0.1   0   0\r\n");
    }
    platform::ScopedFileDialogResponder dialog([file](const platform::FileDialogRequest&) {
        return platform::FileDialogResult{true, file, 1};
    });

    form().aPump->trigger();
    auto* pump = form().findChild<TPumpMainForm*>();
    ASSERT_NE(pump, nullptr);
    // The window's first second ends any pending exchange; let it pass before the run.
    platform::pumpUntil([pump] { return !pump->StartTimer.isActive(); });

    int startedAt = -1; // the point index when the script started
    int endedAt = -1;   // the point index when it had ended
    QElapsedTimer guard;
    guard.start();
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (m.Stopped)
            return;
        if (startedAt < 0 && m.KinPointIndex >= 3) {
            startedAt = m.KinPointIndex;
            pump->pump[0].sbRun->click();
        } else if (startedAt >= 0 && endedAt < 0 &&
                   pump->pump[0].stt->text() == pumptext::EndOfScript) {
            endedAt = m.KinPointIndex;
        }
        const bool done = endedAt >= 0 && m.KinPointIndex >= endedAt + 2;
        if (done || guard.elapsed() > 60000) {
            driver.stop();
            form().aStoped->trigger();
        }
    });
    driver.start();
    {
        ScopedMessageResponder yes(Button::Yes);
        form().aKinetic->trigger();
    }

    ASSERT_GE(startedAt, 0);
    ASSERT_GE(endedAt, 0) << "the script did not end during the run";
    EXPECT_EQ(dialog.requests().size(), 1);
    // The pause lasted its six seconds and the points kept coming meanwhile.
    EXPECT_GE(endedAt - startedAt, 4);
    double longestGap = 0;
    for (int i = 2; i < m.KinPointIndex; ++i)
        longestGap = std::max(longestGap, m.KinData->at(0, i) - m.KinData->at(0, i - 1));
    RecordProperty("longestGapTenths", QString::number(longestGap, 'f', 1).toStdString());
    EXPECT_LE(longestGap, 2 * periodTenths) << "tenths of a second between two points";
}

} // namespace
