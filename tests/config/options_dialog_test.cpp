/*
 * Tests the options dialog TPagesDlgShort inside the whole program on the simulated instrument.
 * SetUp starts the instrument, stores a device set-up, starts the program with no message shown
 * and requires that the program built the dialog; TearDown closes the program, answering Yes, when
 * it is still open, and clears the curve, kinetics and file window registries before the base
 * teardown. open() loads the controls from the current settings and shows the dialog without its
 * modal loop, so tests drive widgets directly and observe which edits act at once and which only
 * on OK. Cancel and OK are pressed through the buttons, as the operator would.
 */
#include "app/program_fixture.h"

#include "app/window_wiring_ui.h"
#include "config/options_dialog.h"
#include "curve/curve_window.h"
#include "curve/curve_windows_ui.h"
#include "files/file_windows_ui.h"
#include "kinetics/kinetics_window.h"
#include "kinetics/kinetics_windows_ui.h"
#include "link/commands.h"
#include "link/port_list.h"
#include "platform/chart_widget.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "shell/status_bar_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

namespace {

using platform::Button;
using platform::FileDialogRequest;
using platform::FileDialogResult;
using platform::ScopedFileDialogResponder;
using platform::ScopedMessageResponder;

// The options dialog of the whole program on the simulated instrument (device with channels 1,
// 2 and 5, set up on COM3).
class OptionsDialogTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        startInstrument();
        storeDeviceSetUp();
        // Must be set before startProgram so the program connects its windows when it starts.
        options_.connectWindows = connectProgramWindows;
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
        ASSERT_TRUE(quiet.texts().isEmpty()) << quiet.texts().join('|').toStdString();
        ASSERT_NE(optionsDialog(), nullptr);
    }
    void TearDown() override {
        // Skips closing when the program never started or is already closing.
        if (app_ && app_->mainWindow() && !form().isClosing()) {
            ScopedMessageResponder yes(Button::Yes);
            closeProgram();
        }
        // The window registries are global, so they are cleared to keep later tests from reaching
        // this program's windows.
        setCurveWindows(nullptr);
        setKineticsWindows(nullptr);
        setFileWindows(nullptr);
        ProgramTest::TearDown();
    }
    TPagesDlgShort& dialog() { return *optionsDialog(); }
    // Start without the modal loop: the test is the operator.
    TPagesDlgShort& open() {
        // Loading before showing is what makes a reopened dialog show the settings rather than
        // edits that were cancelled.
        dialog().loadControls();
        dialog().show();
        return dialog();
    }
    // A red text colour is how the dialog marks a value that breaks its rules.
    static bool isRed(QWidget* w) { return w->palette().color(QPalette::Text) == QColor(Qt::red); }
};

TEST_F(OptionsDialogTest, PagesAndButtons) {
    TPagesDlgShort& d = open();
    EXPECT_EQ(d.windowTitle(), " Options");
    QStringList tabs;
    for (int i = 0; i < d.pages->count(); ++i)
        tabs << d.pages->tabText(i);
    EXPECT_EQ(tabs, (QStringList{"Kinetic", "Single", "Service", "Advanced", "Monitor"}));
    EXPECT_EQ(d.OKBtn->text(), "&OK");
    EXPECT_EQ(d.CancelBtn->text(), "&Cancel");
    EXPECT_EQ(d.btnDefault->text(), "&Default");
    EXPECT_EQ(d.d_CBPrism->count(), 5);
    EXPECT_EQ(d.d_CBPrism->currentText(), "TF1-65 (water)");
    EXPECT_EQ(d.d_CBIm->currentText(), "1.6100");
    EXPECT_EQ(d.CBoxCOM->itemText(0), "Auto");
    EXPECT_TRUE(d.gbSubsidiary->isEnabled()); // the device has channel 5
}

TEST_F(OptionsDialogTest, StepRulesThroughTheSpinBoxes) {
    // With the kinetic period equal to the auto-save period, seDelay starts red.
    settings().kineticPeriod = 10;
    settings().autoSavePeriod = 10;
    settings().autoSaveOn = true;
    TPagesDlgShort& d = open();
    EXPECT_TRUE(isRed(d.seDelay));
    // At 10 and above seDelay steps by 10 (10 → 20, back to 10); below 10 it steps by 1, so the
    // next step down gives 9.
    d.seDelay->stepUp();
    EXPECT_EQ(d.seDelay->value(), 20);
    EXPECT_EQ(d.seDelay->singleStep(), 10);
    EXPECT_FALSE(isRed(d.seDelay));
    d.seDelay->stepDown();
    EXPECT_EQ(d.seDelay->value(), 10);
    d.seDelay->stepDown();
    EXPECT_EQ(d.seDelay->value(), 9);
    // values holds the dialog's working copy, updated as the spin box changes.
    EXPECT_EQ(d.values.l_st_sl, 9);

    d.seAutos->stepUp();
    EXPECT_EQ(d.seAutos->value(), 10);
    EXPECT_EQ(d.seAutos->singleStep(), 10);
    d.seAutos->stepUp();
    EXPECT_EQ(d.seAutos->value(), 20);
    EXPECT_EQ(d.values.l_i_auto, 20);

    // Subsidiary period: averaging over 15 points raises it to 15; without, the bound is 10.
    d.cbSubAver->setChecked(true);
    // With averaging over 15 points, a period of 12 is raised to 15; with averaging off, 3 is
    // raised to the bound of 10.
    d.seSubAver->setValue(15);
    d.sePeriodSub->setValue(12);
    EXPECT_EQ(d.sePeriodSub->value(), 15);
    d.cbSubAver->setChecked(false);
    d.sePeriodSub->setValue(3);
    EXPECT_EQ(d.sePeriodSub->value(), 10);
    EXPECT_EQ(d.values.l_SubPeriod, 10);
}

TEST_F(OptionsDialogTest, CancelKeepsTheCopiesButNotTheImmediateGroups) {
    settings().soundEventOn[1] = true;
    TPagesDlgShort& d = open();
    d.seDelay->setValue(50);
    d.cbChan2s->setChecked(false);
    EXPECT_FALSE(d.cbChan2si->isChecked()); // mirrored on the Single page
    EXPECT_TRUE(d.ChBAver->isEnabled());
    d.cbKinPeaks->setChecked(true);

    // Sound, colour and auto-save file act at once.
    d.cbSound->setChecked(true);
    {
        // Picks the answer by the request's filter: the sound button asks for WAV files, the
        // auto-save button for kinetics files.
        ScopedFileDialogResponder files([](const FileDialogRequest& r) {
            if (r.filter == "WAV files|*.wav")
                return FileDialogResult{true, "/sounds/begin.wav", 1};
            return FileDialogResult{true, "/data/auto.sp2", 1};
        });
        d.ButStart->click();
        d.bn2_fass->click();
        ASSERT_EQ(files.requests().size(), 2);
        EXPECT_EQ(files.requests()[0].defaultExtension, "wav");
        EXPECT_EQ(files.requests()[1].filter, "SPR file|*.sp2|All files|*.*");
    }
    EXPECT_EQ(d.EdStart->text(), "begin.wav");
    EXPECT_FALSE(d.ButEnd->isEnabled()); // its flag is off
    d.CBWindows->setCurrentIndex(1);
    EXPECT_EQ(d.gbColors->title(), "SPR2");
    // pickColor stands in for the colour dialog; returning a colour is the same as the operator
    // choosing it.
    d.pickColor = [](const QColor&) { return std::optional<QColor>(QColor(1, 2, 3)); };
    d.PEndColor->click();
    d.CBWindows->setCurrentIndex(3);
    EXPECT_FALSE(d.PStartColor->isEnabled()); // the view window has a background only

    // Cancel drops the period, channel and peak-filter edits, but the sound, file and colour
    // choices were already written to the settings.
    d.CancelBtn->click();
    EXPECT_FALSE(d.isVisible());
    const Settings& s = settings();
    EXPECT_EQ(s.kineticPeriod, 10);
    EXPECT_TRUE(s.ChannelOn[2]);
    EXPECT_FALSE(s.kineticPeakFilter);
    EXPECT_TRUE(s.soundOn);
    EXPECT_EQ(s.soundStartFile, "/sounds/begin.wav");
    EXPECT_EQ(s.autoSaveKineticsFile, "/data/auto.sp2");
    // Colours are packed with red in the low byte: 1 | 2 << 8 | 3 << 16.
    EXPECT_EQ(s.kineticsColors[2], 1 | 2 << 8 | 3 << 16);

    // Opened again: the settings, not the cancelled edits.
    open();
    EXPECT_EQ(d.seDelay->value(), 10);
    EXPECT_TRUE(d.cbChan2s->isChecked());
    d.seDelay->setValue(50);
    d.cbChan2si->setChecked(false);
    d.OKBtn->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(s.kineticPeriod, 50);
    EXPECT_FALSE(s.ChannelOn[2]);
    // BothChannels goes off with channel 2, and unchecking it on the Single page acts like
    // unchecking it on the Kinetic page.
    EXPECT_FALSE(s.BothChannels);
}

// A colour picked takes effect at once in the open chart windows, before OK or Cancel; the
// defaults come back the same way.
TEST_F(OptionsDialogTest, PickedColoursReachTheOpenChartWindowsAtOnce) {
    // ensure creates the curve window, so the colour has an open chart to reach.
    TSPR1& curve = curveWindows()->ensure();
    TPagesDlgShort& d = open();
    d.pickColor = [](const QColor&) { return std::optional<QColor>(QColor(10, 20, 30)); };
    d.CBWindows->setCurrentIndex(0); // SPR1: its background
    d.PPanel->click();
    EXPECT_EQ(curve.chart()->backgroundColor(), QColor(10, 20, 30));
    EXPECT_EQ(settings().curveColors[0], 10 | 20 << 8 | 30 << 16);

    d.btnColDefault->click();
    EXPECT_EQ(settings().curveColors[0], 14211288); // 0xD8D8D8, stored as 0x00BBGGRR
    EXPECT_EQ(curve.chart()->backgroundColor(), QColor(0xD8, 0xD8, 0xD8));
    // Cancel does not undo colours already applied.
    d.CancelBtn->click();
    EXPECT_EQ(curve.chart()->backgroundColor(), QColor(0xD8, 0xD8, 0xD8)) << "colours stay";
}

TEST_F(OptionsDialogTest, OkAppliesToOpenWindowsAndResetsTheAxisForTheWaterPrisms) {
    // An open kinetics window lets the test see the legend being applied on OK.
    kineticsWindows()->ensure();
    settings().AxisUnit = 2;
    TPagesDlgShort& d = open();
    d.chLeg2s->setChecked(true);
    d.seLWidthsi->setValue(4);
    // The line-width spin boxes on the two pages mirror each other.
    EXPECT_EQ(d.seLWidths->value(), 4);
    d.d_CBPrism->setCurrentIndex(3); // "K8-65 (water)"
    d.OKBtn->click();
    const Settings& s = settings();
    EXPECT_EQ(s.Pr_index, 3);
    // Choosing a water prism resets AxisUnit from 2 to 0.
    EXPECT_EQ(s.AxisUnit, 0);
    EXPECT_TRUE(s.legend[1]);
    EXPECT_EQ(s.lineWidth, 4);
    EXPECT_TRUE(kineticsWindows()->window()->chart()->legendVisible());
    EXPECT_TRUE(s.prismValid);

    // The legend switched in the kinetics window shows the next time.
    settings().legend[1] = false;
    // The reopened dialog takes the legend flag as changed outside it, not as it was last left in
    // the dialog.
    open();
    EXPECT_FALSE(d.chLeg2s->isChecked());
    d.OKBtn->click();
}

TEST_F(OptionsDialogTest, RefractiveIndexListsAndTheClosingCheck) {
    TPagesDlgShort& d = open();
    ScopedMessageResponder answers;
    // Index 3 of the immersion list is the zero entry, which OK rejects with a message and keeps
    // the dialog open.
    d.d_CBIm->setCurrentIndex(3); // "0.0000"
    d.OKBtn->click();
    EXPECT_EQ(answers.texts(), QStringList{"Refractive index must be not \"0\""});
    EXPECT_TRUE(d.isVisible());

    // Text equal to an existing entry selects that entry (index 0) and adds nothing new.
    d.d_CBIm->setEditText("1.4600");
    d.OKBtn->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(settings().immersionIndexSelected, 0);
    EXPECT_DOUBLE_EQ(settings().immersionIndex[2], 0.0); // nothing added

    open();
    d.d_CBGl->setEditText("1.333");
    // A new glass index is added at slot 3 and shown to four decimals, but only once every field
    // is valid.
    d.d_CBIm->setEditText("oil");
    d.OKBtn->click();
    EXPECT_EQ(answers.texts().last(), "\"oil\" is not a valid number");
    EXPECT_TRUE(d.isVisible());
    d.d_CBIm->setEditText("1.61");
    d.OKBtn->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(settings().glassIndexSelected, 3);
    EXPECT_DOUBLE_EQ(settings().glassIndex[3], 1.333);
    EXPECT_EQ(d.d_CBGl->itemText(3), "1.3330");

    // Both channels off: closed with channel 1 on.
    open();
    d.cbChan1s->setChecked(false);
    d.cbChan2s->setChecked(false);
    d.OKBtn->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(settings().ChannelOn[1]);
    EXPECT_FALSE(settings().ChannelOn[2]);
    // Closing with both channels off turns channel 1 back on without a new message: the count
    // stays at the two earlier texts.
    EXPECT_EQ(answers.texts().size(), 2);
}

TEST_F(OptionsDialogTest, DefaultsAreCommittedByOk) {
    Settings& s = settings();
    s.kineticPeriod = 300;
    s.autoSaveOn = true;
    s.LaserControl = true;
    s.RepairMode = false;
    s.kineticPeakFilter = false;
    s.slopeAveraging = true;
    s.slopeAverLength = 40;
    s.legend = {true, true, true, true, true};
    s.lineWidth = 5;
    s.curveColors = {1, 2, 3};
    s.viewColor = 4;
    TPagesDlgShort& d = open();
    // Default writes the colours straight away but the other values only into the controls, so the
    // kinetic period keeps 300 until OK.
    d.btnDefault->click();
    // Colours act at once.
    EXPECT_EQ(s.curveColors, (std::array<int, 3>{14211288, 14211288, 16777215}));
    EXPECT_EQ(s.viewColor, 16777215);
    EXPECT_EQ(s.kineticPeriod, 300);
    d.OKBtn->click();
    EXPECT_EQ(s.kineticPeriod, 10);
    EXPECT_FALSE(s.autoSaveOn);
    EXPECT_EQ(s.autoSavePeriod, 20);
    EXPECT_DOUBLE_EQ(s.TemperCorr, 0.0);
    EXPECT_TRUE(s.RepairMode);
    EXPECT_FALSE(s.LaserControl);
    EXPECT_EQ(s.subsidiaryPeriod, 10);
    EXPECT_TRUE(s.kineticPeakFilter);
    EXPECT_FALSE(s.slopeAveraging);
    EXPECT_EQ(s.slopeAverLength, 1);
    EXPECT_TRUE(s.subsidiaryAveraging);
    EXPECT_FALSE(s.legend[1]);
    EXPECT_FALSE(s.legend[3]);
    EXPECT_EQ(s.lineWidth, 1);
    EXPECT_TRUE(d.rbNone->isChecked());
}

TEST_F(OptionsDialogTest, MonitorPageShowsLiveValuesOnlyWhileShown) {
    TPagesDlgShort& d = open();
    // The Monitor timer runs only while its page is the current one.
    EXPECT_FALSE(d.MonitorTimer.isActive());
    EXPECT_TRUE(d.SttTemper1->text().isEmpty());
    d.pages->setCurrentIndex(TPagesDlgShort::MonitorPage);
    EXPECT_TRUE(d.MonitorTimer.isActive());
    EXPECT_EQ(d.MonitorTimer.interval(), 1000);
    // Calling the timer slot directly does one refresh without waiting for the interval.
    d.MonitorTimerTimer();
    bool ok = false;
    const double t = d.SttTemper1->text().toDouble(&ok);
    EXPECT_TRUE(ok) << d.SttTemper1->text().toStdString();
    // The temperature is shown as ten times the cell value, and the supply as ten times the
    // battery voltage to one decimal.
    EXPECT_NEAR(t, monitorState().CellTemp[0] * 10, 0.05);
    EXPECT_GT(monitorState().BatteryVoltage, 0.0);
    EXPECT_EQ(d.SttPower->text(), QString::number(monitorState().BatteryVoltage * 10, 'f', 1));

    // 110 is red against the battery reading; OK stores it divided by ten as the alarm level,
    // 11.0.
    d.SePower->setValue(110);
    EXPECT_TRUE(isRed(d.SePower));
    d.pages->setCurrentIndex(TPagesDlgShort::KineticPage);
    EXPECT_FALSE(d.MonitorTimer.isActive());
    d.pages->setCurrentIndex(TPagesDlgShort::MonitorPage);
    d.OKBtn->click();
    EXPECT_FALSE(d.MonitorTimer.isActive());
    EXPECT_DOUBLE_EQ(monitorState().BatteryAlarm, 11.0);
}

// The Monitor page reads the instrument whenever no measurement runs, whatever mode was left set:
// a kinetics file opened ("spr3" sets mode 5), a calibration scan (9) or a wizard wait (10). A
// running measurement that is not paused owns the link and is not read over.
TEST_F(OptionsDialogTest, MonitorPageRefreshesWheneverNoMeasurementRuns) {
    TPagesDlgShort& d = open();
    d.pages->setCurrentIndex(TPagesDlgShort::MonitorPage);
    auto& m = measureState();
    const struct {
        const char* name;
        std::uint8_t mode;
        bool stopped;
        bool paused;
        bool reads;
    } cases[] = {
        {"idle", ModeIdle, true, false, true},
        {"kinetics file", ModeKineticFile, true, false, true},
        {"after a calibration", ModeCalibration, true, false, true},
        {"wizard waiting", ModeWizardWait, true, false, true},
        {"kinetics running", ModeKinetic, false, false, false},
        {"kinetics paused", ModeKinetic, false, true, true},
    };
    for (const auto& c : cases) {
        m.MeasMode = c.mode;
        m.Stopped = c.stopped;
        m.Paused = c.paused;
        // A stale value above 100 that a real reading replaces; clearTrace leaves frames() with
        // only this tick's traffic.
        monitorState().CellTemp[0] = 150.0; // no reading looks like this
        server_->clearTrace();
        d.MonitorTimerTimer();
        EXPECT_EQ(!frames().empty(), c.reads) << c.name;
        EXPECT_EQ(monitorState().CellTemp[0] < 100.0, c.reads) << c.name;
        // "ND" is shown whenever the tick does not read the instrument.
        EXPECT_EQ(d.SttTemper1->text() == QStringLiteral("ND"), !c.reads) << c.name;
    }
    // Puts the measurement state back, since it is global and the program is closed in TearDown.
    m.MeasMode = ModeIdle;
    m.Stopped = true;
    m.Paused = false;
}

TEST_F(OptionsDialogTest, PortChoiceAutoSearchAndAChosenPort) {
    const QString device = QString::fromStdString(server_->devicePath());
    // Lists only COM6, backed by the simulated device, so the configured COM3 is not among the
    // ports.
    const SerialPortSource previous = setSerialPortSource([device] {
        return QList<FoundSerialPort>{{"COM6", device}};
    });
    TPagesDlgShort& d = open();
    ASSERT_EQ(d.CBoxCOM->count(), 2);
    EXPECT_EQ(d.CBoxCOM->currentText(), "Auto"); // COM3 is not listed
    {
        ScopedMessageResponder answers;
        // The auto search finds COM6, selects it, stores port 6 and clears p_nCOM.
        d.BitBtnAuto->click();
        EXPECT_EQ(answers.texts(), QStringList{"COM6 was determined"});
        EXPECT_EQ(d.CBoxCOM->currentText(), "COM6");
        EXPECT_EQ(settings().ComPortNumber, 6);
        EXPECT_FALSE(d.p_nCOM);
    }
    // "Auto" chosen by the operator: OK searches again.
    settings().ComPortNumber = 3;
    d.CBoxCOM->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, so the test emits it to make "Auto" the operator's
    // choice.
    emit d.CBoxCOM->activated(0);
    {
        ScopedMessageResponder answers;
        d.OKBtn->click();
        EXPECT_EQ(answers.texts(), QStringList{"COM6 was determined"});
    }
    EXPECT_EQ(settings().ComPortNumber, 6);
    // A port chosen: it becomes the configured port and the link works on it.
    open();
    settings().ComPortNumber = 3;
    // Index 1 is COM6, the only listed port after "Auto".
    d.CBoxCOM->setCurrentIndex(1);
    emit d.CBoxCOM->activated(1);
    {
        ScopedMessageResponder answers;
        d.OKBtn->click();
        EXPECT_TRUE(answers.texts().isEmpty());
    }
    EXPECT_EQ(settings().ComPortNumber, 6);
    // The link now answers on the chosen port.
    EXPECT_TRUE(TestLink());
    // Restoring here is skipped when an earlier ASSERT in this test fails and returns.
    setSerialPortSource(previous);
}

TEST_F(OptionsDialogTest, SetOptionsActionShowsTheDialogModallyThenRefreshesTheStatusBar) {
    settings().kineticPeakFilter = false;
    // Refr fills the status bar from the settings; panel 4 shows the peak filter state.
    form().Refr();
    EXPECT_EQ(form().SBar1()->panelText(4), "Non");
    bool shownModal = false;
    // The zero-delay timer fires inside the dialog's modal loop, where it checks the modality,
    // changes a value and presses OK, letting trigger return.
    QTimer::singleShot(0, [&] {
        TPagesDlgShort& d = dialog();
        shownModal = d.isVisible() && d.isModal();
        d.cbKinPeaks->setChecked(true);
        d.OKBtn->click();
    });
    form().aOptions->trigger();
    EXPECT_TRUE(shownModal);
    EXPECT_TRUE(settings().kineticPeakFilter);
    EXPECT_EQ(form().SBar1()->panelText(4), "Peak");
}

} // namespace
