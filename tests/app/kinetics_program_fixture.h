#pragma once

#include "app/program_fixture.h"
#include "app/window_wiring_ui.h"
#include "curve/curve_windows_ui.h"
#include "files/file_windows_ui.h"
#include "kinetics/kinetics_windows_ui.h"
#include "measure/kinetics.h"
#include "platform/messages.h"
#include "support/headless_measurement.h"

// The whole program with its windows on a simulated instrument that marks its scan positions;
// the simulated scanner rests where the program computed its slope. prepareKinetics() makes the
// single measurement a slope kinetics starts from.
class KineticsProgramTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        sim::InstrumentConfig config;
        config.forLabel = true;
        instrument_ = std::make_unique<sim::Instrument>(config);
        server_ = std::make_unique<sim::PtyServer>(*instrument_);
        std::string error;
        ASSERT_TRUE(server_->start(&error)) << error;
        storeDeviceSetUp();
        store(QStringLiteral("Device"), QStringLiteral("for_label"), 1);
        options_.connectWindows = connectProgramWindows;
        setWorkingPointHook([this](double p0) {
            server_->withInstrument([p0](sim::Instrument& i, double) { i.setHoldPosition(p0); });
        });
    }
    void TearDown() override {
        if (app_ && app_->mainWindow() && !form().isClosing()) {
            // Keep the kinetics unsaved: no file dialog in a test.
            platform::ScopedMessageResponder answers([](const platform::MessageRequest& r) {
                return r.text.startsWith("Save") ? platform::Button::No : platform::Button::Yes;
            });
            closeProgram();
        }
        setWorkingPointHook({});
        setCurveWindows(nullptr);
        setKineticsWindows(nullptr);
        setFileWindows(nullptr);
        ProgramTest::TearDown();
    }

    // Starts the program, makes a single measurement and puts the working point on the steepest
    // part of channel 1: period 0.1 s, ten minutes, angle values (BaseMode 2).
    void prepareKinetics() {
        {
            platform::ScopedMessageResponder quiet;
            ASSERT_TRUE(startProgram({}));
        }
        form().aSingleMeas->trigger();
        auto& m = measureState();
        settings().slopePosition = static_cast<quint16>(steepestFall(m));
        settings().kineticPeriod = 1;
        settings().kineticTime = 10;
        m.BaseMode = 2;
    }
};
