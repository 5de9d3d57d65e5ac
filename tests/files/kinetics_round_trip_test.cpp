// A kinetics measured against the simulated instrument, saved and read back, gives the same rows
// to the written precision.
#include "files/data_file.h"
#include "link/commands.h"
#include "measure/kinetics.h"
#include "measure/scan.h"
#include "platform/messages.h"
#include "state/kinetics_state.h"
#include "state/measure_state.h"
#include "state/settings.h"
#include "support/headless_measurement.h"
#include "support/simulated_link.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Stands in for the kinetics display: workingIndex hands the run the index stored in w, and
// showPoint sets Stopped once KinPointIndex reaches points, which ends the run after the sixth
// point by default.
class StopAfter : public KineticDisplay {
public:
    int w = 0;
    int points = 6;
    int workingIndex() override { return w; }
    void showPoint(int) override {
        if (measureState().KinPointIndex >= points)
            measureState().Stopped = true;
    }
};

TEST(KineticsRoundTrip, MeasuredSavedAndReadBack) {
    // The settings are copied so the end of the test can restore them, and the measure and display
    // state start from their defaults.
    const Settings saved = settings();
    measureState() = MeasureState{};
    kineticsDisplay() = KineticsDisplayState{};
    auto& s = settings();
    useTwoChannelRun(s);
    s.kineticPeriod = 1;
    s.kineticTime = 10;
    s.ForLabel = true;

    sim::InstrumentConfig config;
    config.forLabel = true;
    SimulatedLink link(sim::ServerOptions{}, config);
    ASSERT_TRUE(link.ok()) << link.error();
    // Each working point the run asks for is passed to the simulated instrument as its hold
    // position.
    setWorkingPointHook([&link](double p0) {
        link.server().withInstrument([p0](sim::Instrument& i, double) { i.setHoldPosition(p0); });
    });
    measureState().MeasMode = ModeScan;
    NoScanDisplay curve;
    Scan(false, curve);
    LaserOff();
    measureState().MeasMode = ModeIdle;

    StopAfter display;
    const auto& m = measureState();
    // The working index comes from steepestFall over the scan just measured; the stop is checked
    // only after a point is shown, so at least six points are expected.
    display.w = steepestFall(m);
    measureState().BaseMode = 2;
    platform::ScopedMessageResponder boxes;
    KineticStart(display);
    ASSERT_GE(m.KinPointIndex, 6);

    KineticsFileHeader header;
    header.slope = true;
    header.points = m.KinShown;
    header.KinAxisRange = kineticsDisplay().KinAxisRange;
    header.KinAxisTitle = kineticsDisplay().KinAxisTitle;
    QTemporaryDir dir;
    const QString name = dir.filePath("measured.sp2");
    // A false return from WriteKineticsFile is taken as a successful write.
    ASSERT_FALSE(WriteKineticsFile(name, *m.KinData, header));

    KinBuffer back;
    CurveBuffer curveBack;
    const DataFileRead r = readDataFileContent(name, curveBack, back);
    ASSERT_EQ(r.kind, DataFileKind::Kinetics);
    EXPECT_TRUE(r.kinetics.slope);
    // Every point the run drew, the newest included.
    EXPECT_EQ(r.kinetics.pointsRead, m.KinShown);
    EXPECT_EQ(m.KinShown, m.KinPointIndex);
    for (int i = 1; i <= r.kinetics.pointsRead; ++i) {
        // Tolerances are half a unit of the last digit written: within 0.5 for the time column and
        // 0.0005 for the channels.
        EXPECT_NEAR(back.at(0, i), m.KinData->at(0, i), 0.5) << i;
        EXPECT_NEAR(back.at(1, i), m.KinData->at(1, i), 0.0005) << i;
        EXPECT_NEAR(back.at(2, i), m.KinData->at(2, i), 0.0005) << i;
    }

    setWorkingPointHook({});
    setKineticDisplay(nullptr);
    measureState().freeBuffers();
    measureState() = MeasureState{};
    settings() = saved;
}

} // namespace
