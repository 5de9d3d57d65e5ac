#include "app/program_fixture.h"

#include "analysis/association_window.h"
#include "analysis/binding_windows_ui.h"
#include "analysis/rate_constants.h"
#include "analysis/result_window.h"
#include "analysis/step_pictures_ui.h"
#include "app/window_wiring_ui.h"
#include "curve/curve_windows_ui.h"
#include "files/data_file.h"
#include "files/file_windows_ui.h"
#include "kinetics/kinetics_window.h"
#include "kinetics/kinetics_windows_ui.h"
#include "platform/chart_widget.h"
#include "platform/cursor.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "sim/scenario.h"
#include "state/kinetics_state.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QSpinBox>
#include <QTimer>

#include <cmath>
#include <functional>

namespace {

using platform::Button;
using platform::ScopedFileDialogResponder;
using platform::ScopedMessageResponder;

// The simulated binding pair: ka per (concentration unit x second), kd per second.
constexpr double Ka = 0.01;
constexpr double Kd = 0.005;
constexpr double Rmax = 0.002;   // RIU
constexpr double Injection = 30; // s, start of the association

// Response of the simulated surface at concentration c, sampled every `step` seconds up to
// `seconds`, in the stored kinetics unit (1/360 degree, on a baseline).
std::vector<std::pair<double, double>> simulatedKinetics(double c, double seconds, double step) {
    // The simulator counts in mol/l; the wizard's concentrations are in millimoles.
    const std::string text = "binding 1 " + std::to_string(Ka * 1e3) + " " + std::to_string(Kd) +
                             " " + std::to_string(Rmax) + "\ninjection 1 " +
                             std::to_string(Injection) + " " + std::to_string(seconds + 10) + " " +
                             std::to_string(c * 1e-3) + " 0\n";
    std::string error;
    const auto scenario = sim::Scenario::parse(text, &error);
    EXPECT_TRUE(scenario) << error;
    std::vector<std::pair<double, double>> points;
    for (double t = 0; t <= seconds + 1e-9; t += step)
        points.emplace_back(t, 3600.0 + 1e6 * (scenario ? scenario->boundResponse(1, t) : 0.0));
    return points;
}

// The observed rate of the simulated association at concentration c.
double observedRate(double c) {
    return Ka * c + Kd;
}

class AssociationWizardTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        startInstrument();
        storeDeviceSetUp();
        options_.connectWindows = connectProgramWindows;
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
    }
    void TearDown() override {
        if (app_ && app_->mainWindow() && !form().isClosing()) {
            ScopedMessageResponder answers([](const platform::MessageRequest& r) {
                return r.text.startsWith("Save") ? Button::No : Button::Yes;
            });
            closeProgram();
        }
        setCurveWindows(nullptr);
        setKineticsWindows(nullptr);
        ProgramTest::TearDown();
    }

    TAssotiation* openWizard() {
        form().aAssotiation->trigger();
        return associationWizard(form());
    }

    // A kinetics file ("spr2", seconds) of the simulated binding at concentration c, channel 1.
    QString bindingFile(const QString& name, double c, double seconds = 900, double step = 2) {
        const auto points = simulatedKinetics(c, seconds, step);
        KinBuffer kin;
        for (int i = 0; i < static_cast<int>(points.size()); ++i) {
            kin.set(0, i + 1, points[i].first);
            kin.set(1, i + 1, points[i].second);
        }
        KineticsFileHeader header;
        header.points = static_cast<int>(points.size());
        header.KinAxisRange = {0, seconds / 60, 0, 20};
        header.KinAxisTitle = QStringLiteral("degree");
        header.channel2On = false;
        const QString file = path(name);
        EXPECT_FALSE(WriteKineticsFile(file, kin, header));
        return file;
    }

    // Opens a data file through the main window's "Open file" action.
    void openFile(const QString& file) {
        ScopedFileDialogResponder dialog([file](const platform::FileDialogRequest&) {
            return platform::FileDialogResult{true, file, 1};
        });
        form().aOpenFile->trigger();
    }

    // Ends the pending wait as the end of a kinetic run does: the kinetics of both channels in
    // KinData (points 1 .. count), then CycleDone.
    static void endRun(const std::vector<std::pair<double, double>>& channel1,
                       const std::vector<std::pair<double, double>>& channel2 = {}) {
        auto& m = measureState();
        if (!m.KinData)
            m.KinData = std::make_unique<KinBuffer>();
        const int count = static_cast<int>(channel1.size());
        for (int i = 0; i < count; ++i) {
            m.KinData->set(0, i + 1, channel1[i].first);
            m.KinData->set(1, i + 1, channel1[i].second);
            m.KinData->set(2, i + 1,
                           i < static_cast<int>(channel2.size()) ? channel2[i].second : 0.0);
        }
        m.KinPointIndex = count + 1;
        m.MeasMode = ModeIdle;
        m.LastMode = ModeKinetic;
        appState().CycleDone = true;
    }

    // One Add; `during` runs inside its wait and must end it.
    static void add(TAssotiation& w, const std::function<void()>& during) {
        QTimer::singleShot(0, during);
        w.aAdd->trigger();
    }
    void addFile(TAssotiation& w, const QString& file, int concX100) {
        w.eC1->setValue(concX100);
        add(w, [this, file] { openFile(file); });
    }
    static void addRun(TAssotiation& w, double c, int concX100) {
        w.eC1->setValue(concX100);
        add(w, [c] { endRun(simulatedKinetics(c, 900, 2)); });
    }
};

// Three files at 0.5, 1 and 2 times KD, the automatic method, the report and its file, and the
// global fit on the same intervals.
TEST_F(AssociationWizardTest, WholeRunOnSimulatedFiles) {
    TAssotiation* w = openWizard();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(form().aAssotiation->isChecked());
    EXPECT_EQ(w->windowTitle(), "Assotiation & Dissotiation Factors");
    EXPECT_EQ(w->status(), "Choice starting parameters and click \"Add\" button");
    EXPECT_FALSE(w->Chart->isVisibleTo(w));
    w->cbChannel1->setChecked(true);
    w->cbChannel2->setChecked(false);
    w->setMethod(TAssotiation::Auto);

    const double concs[] = {0.25, 0.5, 1.0};
    ScopedMessageResponder answers(Button::Yes);
    for (int q = 0; q < 3; ++q) {
        addFile(*w, bindingFile(QStringLiteral("c%1.sp2").arg(q + 1), concs[q]),
                static_cast<int>(concs[q] * 100));
        EXPECT_EQ(w->NumberOfPoint, q);
        EXPECT_FALSE(w->waiting());
    }
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join('|').toStdString();
    EXPECT_EQ(w->stNumberofConc->text(), "3");
    EXPECT_TRUE(w->Chart->isVisibleTo(w));
    EXPECT_TRUE(w->aFuther->isEnabled());
    EXPECT_TRUE(w->aBack->isEnabled());
    EXPECT_EQ(w->status(), "For Add next kinetics click \"Add\" button. For Prepare to Calculate "
                           "click \"Futher\"");
    // The file of 451 points is read into KinData; the wizard takes all but the newest.
    EXPECT_EQ(w->num_ass[0], 450);
    ASSERT_EQ(w->Chart->pointCount(0), 450);
    EXPECT_DOUBLE_EQ(w->Chart->point(0, 10).x(), 20.0 / 60.0);
    EXPECT_DOUBLE_EQ(w->Chart->point(0, 10).y(), measureState().KinData->at(1, 11));
    EXPECT_DOUBLE_EQ(w->Conc[1], 0.5);

    // Futher assigns the points and computes K_s; the Futher made during the wait after it
    // computes the constants.
    QTimer::singleShot(0, [w] { w->aFuther->trigger(); });
    w->aFuther->trigger();
    EXPECT_EQ(w->currentStep(), TAssotiation::StepConstants);
    EXPECT_FALSE(w->waiting());
    EXPECT_EQ(w->status(), "K_ass and K_diss is obtained");
    EXPECT_TRUE(w->aSave->isEnabled());
    EXPECT_FALSE(w->aFuther->isEnabled());
    for (int q = 0; q < 3; ++q) {
        // The interval starts where the injection does.
        EXPECT_EQ(w->pointStart[q], static_cast<int>(Injection / 2) + 1) << q;
        EXPECT_GT(w->pointEnd[q], w->pointStart[q] + 50) << q;
        // The local rate over (R_end - R) runs high where R_end - R is small, towards the end
        // of the interval; the trimmed mean keeps that within a fifth.
        EXPECT_GT(w->K_s[q], 0.98 * observedRate(concs[q])) << q;
        EXPECT_LT(w->K_s[q], 1.2 * observedRate(concs[q])) << q;
    }
    EXPECT_LT(w->K_s[0], w->K_s[1]);
    EXPECT_LT(w->K_s[1], w->K_s[2]);
    // The intercept of K_s against concentration takes the whole error: K_diss is only rough.
    EXPECT_NEAR(w->K_ass, Ka, 0.15 * Ka);
    EXPECT_NEAR(w->K_diss, Kd, 0.5 * Kd);
    // K_s against concentration on the chart.
    EXPECT_EQ(w->Chart->axisTitle(platform::ChartAxis::Left), "K_s");
    ASSERT_EQ(w->Chart->pointCount(0), 3);
    EXPECT_EQ(w->Chart->point(0, 2), QPointF(1.0, w->K_s[2]));

    const QStringList lines = w->report().split('\r');
    ASSERT_EQ(lines.size(), 8) << w->report().toStdString();
    EXPECT_EQ(lines[0], "  Concentration #1  loaded from file \"c1.sp2\"  ");
    EXPECT_EQ(lines[2], "  Concentration #3  loaded from file \"c3.sp2\"  ");
    for (int q = 0; q < 3; ++q)
        EXPECT_EQ(lines[3 + q] + '\r',
                  analysis::pointReportLine(q, concs[q], (*AssData())[q], w->pointStart[q],
                                            w->pointEnd[q], "min", "degree"));
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[7], "  K_diss = " + analysis::formatF(w->K_diss, 7, 2) +
                            "    K_ass = " + analysis::formatF(w->K_ass, 7, 2));

    // Save Result: the dialog starts at the last result file; CR inside, CR LF at the end.
    const QString saved = path("result.txt");
    ScopedFileDialogResponder dialog([saved](const platform::FileDialogRequest&) {
        return platform::FileDialogResult{true, saved, 1};
    });
    w->aSave->trigger();
    ASSERT_EQ(dialog.requests().size(), 1);
    EXPECT_EQ(dialog.requests()[0].fileName, "*.txt");
    EXPECT_EQ(settings().wizardSaveFile, saved);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes, w->report().toLatin1() + "\r\n");
    EXPECT_EQ(bytes.count('\n'), 1);
    EXPECT_EQ(bytes.count('\r'), 8);

    // The global fit takes each kinetics whole, as a binding cycle. With "Auto" the End point
    // lies on the flattest stretch, not at the end of the injection, so the fit finds each
    // injection in the data: these were recorded inside their injections (from 30 s on). It
    // recovers the simulated constants, with one Rmax or with one per kinetics; its lines go
    // below the report.
    const QString before = w->report();
    ASSERT_TRUE(w->aGlobalFit->isEnabled());
    for (bool shared : {true, false}) {
        w->cbSharedRmax->setChecked(shared);
        w->aGlobalFit->trigger();
        const auto& fit = w->globalFitResult;
        ASSERT_TRUE(fit.ok()) << fit.reasons.join("; ").toStdString();
        EXPECT_EQ(fit.sharedRmax, shared);
        EXPECT_NEAR(fit.ka, Ka, 0.02 * Ka) << shared;
        EXPECT_NEAR(fit.kd, Kd, 0.02 * Kd) << shared;
    }
    EXPECT_TRUE(w->report().startsWith(before + "\rGlobal fit")) << w->report().toStdString();
    EXPECT_FALSE(w->report().contains('\n'));
    EXPECT_TRUE(w->report().endsWith("  status: ok")) << w->report().toStdString();
    EXPECT_TRUE(w->status().startsWith("Global fit: ok, KD (steady state) = "))
        << w->status().toStdString();
    for (int q = 0; q < 3; ++q) {
        const analysis::FitCurve& c = w->globalFitResult.curves[q];
        EXPECT_TRUE(c.detected);
        EXPECT_NEAR(c.injectionStart, Injection, 2.0);
        EXPECT_GT(c.injectionEnd, c.t.back());
        // The whole kinetics is drawn with its fit and residuals.
        EXPECT_EQ(w->Chart->pointCount(TAssotiation::FitSeries + q), w->num_ass[q]);
        EXPECT_EQ(w->Chart->pointCount(TAssotiation::ResidualSeries + q),
                  w->Chart->pointCount(TAssotiation::FitSeries + q));
    }
    EXPECT_EQ(w->Chart->pointCount(TAssotiation::FitSeries + 3), 0);

    // With markers the operator's intervals hold: association from the point after the Start
    // point to the End point (here the last point), dissociation after it.
    w->setMethod(TAssotiation::Manually);
    for (int q = 0; q < 3; ++q)
        w->pointEnd[q] = w->num_ass[q];
    w->aGlobalFit->trigger();
    ASSERT_TRUE(w->globalFitResult.ok()) << w->globalFitResult.reasons.join("; ").toStdString();
    EXPECT_NEAR(w->globalFitResult.ka, Ka, 0.02 * Ka);
    EXPECT_NEAR(w->globalFitResult.kd, Kd, 0.02 * Kd);
    for (int q = 0; q < 3; ++q) {
        const analysis::FitCurve& c = w->globalFitResult.curves[q];
        EXPECT_FALSE(c.detected);
        EXPECT_EQ(c.injectionStart, (*AssData())[q].t[w->pointStart[q] + 1]);
        EXPECT_EQ(c.injectionEnd, (*AssData())[q].t[w->pointEnd[q]]);
    }

    // Close asks about the unsaved result; No releases the wizard and its block.
    QPointer<TAssotiation> guard(w);
    ScopedMessageResponder no(Button::No);
    w->aClose->trigger();
    EXPECT_EQ(no.texts(), QStringList{"Save Result?"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(associationWizard(form()), nullptr);
    EXPECT_EQ(AssData(), nullptr);
    EXPECT_FALSE(form().aAssotiation->isChecked());
    EXPECT_FALSE(resultsWindow(form())->isVisible());
}

// Checking the channel boxes or a step's picture coming and going moves none of the controls; the
// curves are drawn in colours that differ and read on the white chart.
TEST_F(AssociationWizardTest, TheLayoutStaysAndTheColoursRead) {
    TAssotiation* w = openWizard();
    ASSERT_NE(w, nullptr);
    w->cbChannel1->setChecked(true);
    w->cbChannel2->setChecked(true);
    QCoreApplication::processEvents();
    const auto where = [w](QWidget* widget) { return widget->mapTo(w, QPoint(0, 0)); };
    const QPoint method = where(w->rgChoice);
    const QPoint average = where(w->seNumberOfAver);
    const QPoint first = where(w->eC1);
    w->cbChannel2->setChecked(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(where(w->rgChoice), method);
    EXPECT_EQ(where(w->seNumberOfAver), average);
    EXPECT_EQ(where(w->eC1), first);
    EXPECT_FALSE(w->eC2->isVisible());
    w->Image->hide();
    w->cbChannel2->setChecked(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(where(w->rgChoice), method) << "the picture's room stays";

    // Every two of the kinetics colours differ clearly, and none is pale on white.
    QList<QColor> colours;
    for (int k = 0; k < analysis::SlotCount; ++k)
        colours << w->Chart->seriesColor(k);
    for (int i = 0; i < colours.size(); ++i) {
        const QColor& c = colours[i];
        const double luminance = 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
        EXPECT_LT(luminance, 0.6) << "colour " << i;
        for (int j = 0; j < i; ++j) {
            const QColor& d = colours[j];
            const int distance = std::abs(c.red() - d.red()) + std::abs(c.green() - d.green()) +
                                 std::abs(c.blue() - d.blue());
            EXPECT_GT(distance, 100) << i << " and " << j;
        }
    }
}

// Refused actions leave the wizard as it was.
TEST_F(AssociationWizardTest, RefusedAddAndFuther) {
    TAssotiation* w = openWizard();
    ASSERT_NE(w, nullptr);
    struct Case {
        bool channel1, channel2;
        int conc1, conc2;
        const char* message;
    };
    const Case cases[] = {
        {false, false, 100, 100, "Both channels is Off"},
        {true, false, 0, 100, "Concentration must be not \"0,00\""},
        {true, true, 100, 0, "Concentration must be not \"0,00\""},
    };
    for (const Case& c : cases) {
        // The check boxes never let both go off; the flags can still be set so elsewhere.
        w->CreateSet = false;
        w->cbChannel1->setChecked(c.channel1);
        w->cbChannel2->setChecked(c.channel2);
        w->CreateSet = true;
        w->eC1->setValue(c.conc1);
        w->eC2->setValue(c.conc2);
        ScopedMessageResponder ok;
        w->aAdd->trigger();
        EXPECT_EQ(ok.texts(), QStringList{c.message});
        EXPECT_FALSE(w->waiting());
        EXPECT_EQ(w->NumberOfPoint, -1);
        EXPECT_TRUE(w->aAdd->isEnabled());
        EXPECT_NE(measureState().MeasMode, ModeWizardWait);
    }

    // Futher with one kinetics: "Insufficient data", and Add still takes the second.
    w->cbChannel1->setChecked(true);
    w->cbChannel2->setChecked(false);
    w->eC1->setValue(100);
    addRun(*w, 1.0, 100);
    ASSERT_EQ(w->NumberOfPoint, 0);
    ScopedMessageResponder ok;
    w->aFuther->trigger(); // disabled with one kinetics: nothing
    EXPECT_TRUE(ok.texts().isEmpty());
    w->aFutherExecute();
    EXPECT_EQ(ok.texts(), QStringList{"Insufficient data"});
    EXPECT_EQ(w->AssStep, 0);
    EXPECT_TRUE(w->aAdd->isEnabled());
}

// The check boxes keep one channel on and show the concentration of each channel that is on.
// They choose what the wizard evaluates, never what the instrument records.
TEST_F(AssociationWizardTest, ChannelBoxes) {
    settings().ChannelOn[1] = true;
    settings().ChannelOn[2] = true;
    TAssotiation* w = openWizard();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->cbChannel1->isChecked()); // they start from the recorded channels
    EXPECT_TRUE(w->cbChannel2->isChecked());
    EXPECT_TRUE(w->eC2->isVisibleTo(w));
    w->cbChannel1->setChecked(false);
    w->cbChannel2->setChecked(false);
    EXPECT_TRUE(w->cbChannel1->isChecked());
    EXPECT_FALSE(w->cbChannel2->isChecked());
    EXPECT_TRUE(w->eC1->isVisibleTo(w));
    EXPECT_FALSE(w->eC2->isVisibleTo(w));
    EXPECT_FALSE(w->lC2->isVisibleTo(w));
    EXPECT_TRUE(settings().ChannelOn[1]);
    EXPECT_TRUE(settings().ChannelOn[2]);

    // An Add with channel 2 unchecked loads channel 1 alone and leaves channel 2 recording.
    addRun(*w, 1.0, 100);
    EXPECT_EQ(w->NumberOfPoint, 0);
    EXPECT_TRUE(settings().ChannelOn[1]);
    EXPECT_TRUE(settings().ChannelOn[2]);
}

// Back during the wait of an Add takes the kinetics before it back; when the wait ends nothing
// is loaded.
TEST_F(AssociationWizardTest, BackDuringAWait) {
    TAssotiation* w = openWizard();
    ASSERT_NE(w, nullptr);
    w->cbChannel1->setChecked(true);
    w->cbChannel2->setChecked(false);
    addRun(*w, 0.5, 50);
    ASSERT_EQ(w->NumberOfPoint, 0);
    add(*w, [w] {
        EXPECT_TRUE(w->waiting());
        EXPECT_EQ(w->status(), "Starting Cycle #2");
        EXPECT_EQ(measureState().MeasMode, ModeWizardWait);
        EXPECT_FALSE(w->aAdd->isEnabled());
        w->aBack->trigger();
        EXPECT_EQ(w->status(), "For Reload kinetics#1 click \"Add\" button");
        endRun(simulatedKinetics(1.0, 300, 2));
    });
    EXPECT_FALSE(w->waiting());
    EXPECT_EQ(w->NumberOfPoint, -1);
    EXPECT_EQ(w->stNumberofConc->text(), "0");
    EXPECT_EQ(w->Chart->pointCount(0), 0);
    EXPECT_TRUE(w->aAdd->isEnabled());
    EXPECT_EQ(w->AssStep, -1);

    // The next Add starts the history again.
    addRun(*w, 0.5, 50);
    EXPECT_EQ(w->NumberOfPoint, 0);
    EXPECT_EQ(w->AssStep, 0);
    EXPECT_EQ(w->mode_step1[0], 0);
}

// Both channels on: each Add fills two slots, until only one is left.
TEST_F(AssociationWizardTest, BothChannelsUpToEightKinetics) {
    TAssotiation* w = openWizard();
    ASSERT_NE(w, nullptr);
    w->cbChannel1->setChecked(true);
    w->cbChannel2->setChecked(true);
    w->eC1->setValue(100);
    w->eC2->setValue(200);
    const auto one = simulatedKinetics(1.0, 300, 2);
    const auto two = simulatedKinetics(2.0, 300, 2);
    ScopedMessageResponder yes(Button::Yes);
    for (int i = 0; i < 3; ++i)
        add(*w, [&] { endRun(one, two); });
    EXPECT_EQ(w->NumberOfPoint, 5);
    w->cbChannel2->setChecked(false);
    add(*w, [&] { endRun(one, two); });
    EXPECT_EQ(w->NumberOfPoint, 6);
    w->cbChannel2->setChecked(true);
    add(*w, [&] { endRun(one, two); });

    EXPECT_EQ(w->NumberOfPoint, 7);
    EXPECT_EQ(w->stNumberofConc->text(), "8");
    EXPECT_EQ(w->AssStep, 4);
    EXPECT_EQ(w->mode_step2[4], 7);
    EXPECT_EQ(w->mode_step3[4], TAssotiation::NoSlot);
    EXPECT_EQ(w->mode_step2[0], 0);
    EXPECT_EQ(w->mode_step3[0], 1);
    EXPECT_DOUBLE_EQ(w->Conc[7], 1.0);
    EXPECT_DOUBLE_EQ(w->Conc[5], 2.0);
    EXPECT_FALSE(w->aAdd->isEnabled());
    EXPECT_EQ(w->status(), "Max. number of kinetics must be not more than 8");
    // Channel 2's kinetics went into the odd slots, in the stored 1/360-degree values.
    EXPECT_DOUBLE_EQ((*AssData())[1].v[100], two[99].second * 360);
    // Equal concentrations are asked about, pair by pair.
    ASSERT_FALSE(yes.texts().isEmpty());
    EXPECT_EQ(yes.texts()[0], "Concentracion # 1 is equivalent to Concentration # 3\rIt is "
                              "correctly?");

    // Back takes the last Add's single kinetics back.
    w->aBack->trigger();
    EXPECT_EQ(w->NumberOfPoint, 6);
    EXPECT_TRUE(w->aAdd->isEnabled());
}

// A kinetics longer than a slot is cut to the slot, and the report says so.
TEST_F(AssociationWizardTest, LongKineticsIsCut) {
    TAssotiation* w = openWizard();
    ASSERT_NE(w, nullptr);
    w->cbChannel1->setChecked(true);
    w->cbChannel2->setChecked(false);
    const auto points = simulatedKinetics(1.0, 40008, 2);
    ASSERT_EQ(points.size(), 20005u);
    add(*w, [&] { endRun(points); });
    EXPECT_EQ(w->num_ass[0], 20000);
    EXPECT_EQ(w->Chart->pointCount(0), 20000);
    EXPECT_DOUBLE_EQ((*AssData())[0].t[20000], points[19999].first);
    EXPECT_EQ(w->report(),
              "  Concentration #1  cut to its first 20000 points, 5 points dropped  \r");
}

// "No" to the equal-concentration question takes the new kinetics back.
TEST_F(AssociationWizardTest, EqualConcentrationRefused) {
    TAssotiation* w = openWizard();
    ASSERT_NE(w, nullptr);
    w->cbChannel1->setChecked(true);
    w->cbChannel2->setChecked(false);
    addRun(*w, 1.0, 100);
    ScopedMessageResponder no(Button::No);
    addRun(*w, 1.0, 100);
    EXPECT_EQ(no.texts(), QStringList{"Concentracion # 1 is equivalent to Concentration # 2\rIt is "
                                      "correctly?"});
    EXPECT_EQ(w->NumberOfPoint, 0);
    EXPECT_EQ(w->stNumberofConc->text(), "1");
}

// The manual method: both markers of each kinetics are dragged with the mouse and confirmed.
TEST_F(AssociationWizardTest, ManualMarkers) {
    TAssotiation* w = openWizard();
    ASSERT_NE(w, nullptr);
    w->cbChannel1->setChecked(true);
    w->cbChannel2->setChecked(false);
    // The runs start 60 time units late, so that the first marker stands off the axis origin
    // and can be reached with the mouse; point 31 lies at exactly 120.
    auto late = [](double c) {
        auto points = simulatedKinetics(c, 600, 2);
        for (auto& point : points)
            point.first += 60;
        return points;
    };
    w->eC1->setValue(50);
    add(*w, [&] { endRun(late(0.5)); });
    w->eC1->setValue(100);
    add(*w, [&] { endRun(late(1.0)); });
    ASSERT_EQ(w->NumberOfPoint, 1);
    w->setMethod(TAssotiation::Manually);
    const analysis::AssSlot& slot = (*AssData())[0];
    const int n = w->num_ass[0];
    const int p = 31; // the Start marker lies exactly on point p
    ASSERT_EQ(slot.t[p], 120.0);
    // A kinetic run counts tenths of a second: the chart shows its times as t / 600 minutes.
    ASSERT_TRUE(slot.tenths);
    EXPECT_DOUBLE_EQ(w->Chart->point(0, p - 1).x(), 120.0 / 600);

    auto event = [](double x, Qt::MouseButton button, Qt::MouseButtons buttons) {
        platform::ChartMouseEvent e;
        e.value = QPointF(x, 0);
        e.button = button;
        e.buttons = buttons;
        return e;
    };
    int answered = 0;
    ScopedMessageResponder answers([&](const platform::MessageRequest& r) {
        // The first confirmation is refused: the wait goes on.
        return r.text.contains("Ok?") && answered++ == 0 ? Button::No : Button::Yes;
    });
    QStringList steps;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!w->waiting())
            return;
        const QString status = w->status();
        const bool hint = status.startsWith("Assign") || status.startsWith("Points");
        if (hint && (steps.isEmpty() || steps.last() != status))
            steps << status;
        if (w->setMarker) {
            const int series = w->startSet ? TAssotiation::StartSeries : TAssotiation::EndSeries;
            const double m = w->Chart->point(series, 0).x();
            const double target = w->startSet ? slot.minutes(p) : slot.minutes(n) + 1;
            w->ChartMouseMove(event(m, Qt::NoButton, Qt::NoButton));        // reaches the marker
            w->ChartMouseMove(event(target, Qt::NoButton, Qt::LeftButton)); // drags it
            EXPECT_DOUBLE_EQ(w->Chart->point(series, 0).x(), target);
            w->ChartMouseUp(event(target, Qt::RightButton, Qt::NoButton)); // ignored
            w->ChartMouseUp(event(target, Qt::LeftButton, Qt::NoButton));
        } else if (w->currentStep() == TAssotiation::StepRates) {
            w->aFuther->trigger();
        }
    });
    driver.start(5);
    w->aFuther->trigger();
    driver.stop();

    EXPECT_EQ(steps, (QStringList{"Assign of Start point for concentration# 1",
                                  "Assign of End point for concentration# 1",
                                  "Assign of Start point for concentration# 2",
                                  "Assign of End point for concentration# 2",
                                  "Points set is calculate. For Calculate of K_ass and K_diss "
                                  "click \"Futher\""}));
    // A refused confirmation, then one per marker.
    EXPECT_EQ(answers.texts().count("          Ok?          "), 5);
    EXPECT_EQ(w->pointStart[0], p - 1);
    EXPECT_EQ(w->pointEnd[0], n);
    EXPECT_EQ(w->pointEnd[1], w->num_ass[1]);
    EXPECT_EQ(w->currentStep(), TAssotiation::StepConstants);
    EXPECT_TRUE(w->report().startsWith(
        "  Point #1  Concentration= " + analysis::formatF(0.5, 5, 3) +
        "    Start= " + analysis::formatF(slot.minutes(p - 1), 6, 2) + "min/"));
    EXPECT_EQ(platform::currentCursor(), platform::Cursor::Default);
}

// An interval too short for the samples stops the rate constants; Futher then assigns the
// points again instead of computing constants from some of the kinetics.
TEST_F(AssociationWizardTest, TooShortIntervalAssignsThePointsAgain) {
    TAssotiation* w = openWizard();
    ASSERT_NE(w, nullptr);
    w->cbChannel1->setChecked(true);
    w->cbChannel2->setChecked(false);
    addRun(*w, 0.5, 50);
    addRun(*w, 1.0, 100);
    w->setMethod(TAssotiation::Manually);
    const analysis::AssSlot& slot = (*AssData())[0];
    ScopedMessageResponder answers(Button::Yes);
    // Start and End of every kinetics two points apart.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!w->waiting() || !w->setMarker)
            return;
        platform::ChartMouseEvent up;
        up.value = QPointF(w->startSet ? slot.minutes(50) : slot.minutes(52), 0);
        up.button = Qt::LeftButton;
        w->ChartMouseUp(up);
    });
    driver.start(5);
    w->aFuther->trigger();
    driver.stop();

    EXPECT_TRUE(answers.texts().contains("Not enough of points in curve# 1"))
        << answers.texts().join('|').toStdString();
    EXPECT_FALSE(w->waiting());
    EXPECT_EQ(w->currentStep(), TAssotiation::StepPoints);
    EXPECT_TRUE(w->aFuther->isEnabled());
    EXPECT_FALSE(w->aSave->isEnabled());

    // The automatic method on the same kinetics then goes through.
    w->setMethod(TAssotiation::Auto);
    QTimer::singleShot(0, [w] { w->aFuther->trigger(); });
    w->aFuther->trigger();
    EXPECT_EQ(w->currentStep(), TAssotiation::StepConstants);
    EXPECT_TRUE(w->aSave->isEnabled());
}

// Closing the wizard's frame: without a result it only minimises; with one it asks first.
TEST_F(AssociationWizardTest, ClosingTheFrame) {
    TAssotiation* w = openWizard();
    ASSERT_NE(w, nullptr);
    QPointer<TAssotiation> guard(w);
    w->frame()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(guard.isNull());
    EXPECT_TRUE(w->frame()->isMinimized());
    EXPECT_EQ(associationWizard(form()), w);
    EXPECT_TRUE(form().aAssotiation->isChecked());

    w->cbChannel1->setChecked(true);
    w->cbChannel2->setChecked(false);
    w->setMethod(TAssotiation::Auto);
    addRun(*w, 0.5, 50);
    addRun(*w, 1.0, 100);
    QTimer::singleShot(0, [w] { w->aFuther->trigger(); });
    w->aFuther->trigger();
    ASSERT_TRUE(w->gbsave);

    {
        ScopedMessageResponder cancel(Button::Cancel);
        w->frame()->close();
        EXPECT_EQ(cancel.texts(), QStringList{"Save Result?"});
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(guard.isNull());
    EXPECT_TRUE(w->frame()->isMinimized());

    const QString saved = path("closing.txt");
    ScopedFileDialogResponder dialog([saved](const platform::FileDialogRequest&) {
        return platform::FileDialogResult{true, saved, 1};
    });
    const QString report = w->report();
    {
        ScopedMessageResponder yes(Button::Yes);
        w->frame()->close();
        EXPECT_EQ(yes.texts(), QStringList{"Save Result?"});
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(associationWizard(form()), nullptr);
    EXPECT_FALSE(form().aAssotiation->isChecked());
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), report.toLatin1() + "\r\n");
}

// Closing the whole program with a result not yet saved asks about it as the wizard's own Close
// does: Cancel keeps the program open (by Save and Exit or by the window's close button), Yes
// saves the report before the program ends.
TEST_F(AssociationWizardTest, ClosingTheProgramAsksAboutTheResult) {
    TAssotiation* w = openWizard();
    ASSERT_NE(w, nullptr);
    w->cbChannel1->setChecked(true);
    w->cbChannel2->setChecked(false);
    w->setMethod(TAssotiation::Auto);
    addRun(*w, 0.5, 50);
    addRun(*w, 1.0, 100);
    QTimer::singleShot(0, [w] { w->aFuther->trigger(); });
    w->aFuther->trigger();
    ASSERT_TRUE(w->gbsave);
    const QString report = w->report();
    ASSERT_TRUE(report.contains("K_ass"));

    {
        ScopedMessageResponder cancel(Button::Cancel);
        form().aClose->trigger();
        EXPECT_EQ(cancel.texts(), QStringList{"Save Result?"});
    }
    EXPECT_FALSE(form().isClosing());
    EXPECT_EQ(associationWizard(form()), w);
    {
        ScopedMessageResponder cancel(Button::Cancel);
        EXPECT_FALSE(form().close());
        EXPECT_EQ(cancel.texts(), QStringList{"Save Result?"});
    }
    EXPECT_FALSE(form().isClosing());

    const QString saved = path("at-exit.txt");
    ScopedFileDialogResponder dialog([saved](const platform::FileDialogRequest&) {
        return platform::FileDialogResult{true, saved, 1};
    });
    {
        ScopedMessageResponder yes(Button::Yes);
        form().aClose->trigger();
        EXPECT_EQ(yes.texts(), QStringList{"Save Result?"});
    }
    EXPECT_TRUE(form().isClosing());
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), report.toLatin1() + "\r\n");
    app_->finish();
}

// The main window closing ends a pending wait, whichever way it is closed.
TEST_F(AssociationWizardTest, MainWindowClosingEndsAWait) {
    TAssotiation* w = openWizard();
    ASSERT_NE(w, nullptr);
    w->cbChannel1->setChecked(true);
    w->cbChannel2->setChecked(false);
    ScopedMessageResponder answers(Button::Yes);
    add(*w, [this] { form().close(); });
    EXPECT_TRUE(form().isClosing());
    EXPECT_FALSE(w->waiting());
    EXPECT_EQ(w->NumberOfPoint, -1);
}

// Close during a wait ends it as interrupted and releases the window after the wait has ended.
TEST_F(AssociationWizardTest, CloseDuringAWait) {
    TAssotiation* w = openWizard();
    ASSERT_NE(w, nullptr);
    QPointer<TAssotiation> guard(w);
    w->cbChannel1->setChecked(true);
    w->cbChannel2->setChecked(false);
    add(*w, [w] { w->aClose->trigger(); });
    EXPECT_FALSE(appState().CycleDone);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(AssData(), nullptr);
    EXPECT_FALSE(form().aAssotiation->isChecked());

    // The action makes a new wizard with a new block.
    TAssotiation* again = openWizard();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(AssData(), nullptr);
    EXPECT_TRUE(form().aAssotiation->isChecked());
}

// The action minimises the chart windows and focuses the one wizard; a picture file beside the
// program replaces the program's own drawing.
TEST_F(AssociationWizardTest, ActionWindowsAndPictures) {
    {
        ScopedMessageResponder answers;
        openFile(bindingFile(QStringLiteral("k.sp2"), 1.0, 120));
    }
    ASSERT_NE(kineticsWindows()->window(), nullptr);
    QImage red(12, 9, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(programPath_ + "Step1.bmp"));

    TAssotiation* w = openWizard();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(kineticsWindows()->window()->parentWidget()->isMinimized());
    EXPECT_TRUE(w->frame()->isMaximized());
    EXPECT_EQ(w->Image->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
              stepPicture::drawn("Step0.bmp").convertToFormat(QImage::Format_RGB32));
    TResultF* results = resultsWindow(form());
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible());
    EXPECT_EQ(results->windowTitle(), "Results");
    // The report stands beside the chart, never over it, also when it grows.
    const auto globalRect = [](QWidget* widget) {
        return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    };
    results->appendText("\r  one more line\r  and another, a longer line of the report");
    QCoreApplication::processEvents();
    EXPECT_TRUE(results->isVisible());
    EXPECT_FALSE(globalRect(results).intersects(globalRect(w->Chart)));
    EXPECT_GE(results->mapToGlobal(QPoint(0, 0)).x(), globalRect(w->Chart).right());

    w->cbChannel1->setChecked(true);
    w->cbChannel2->setChecked(false);
    add(*w, [w] {
        EXPECT_TRUE(w->Image->isVisibleTo(w));
        const QImage shown = w->Image->pixmap().toImage();
        EXPECT_EQ(shown.size(), QSize(12, 9));
        EXPECT_EQ(shown.pixelColor(3, 3), QColor(Qt::red));
        endRun(simulatedKinetics(1.0, 120, 2));
    });
    EXPECT_FALSE(w->Image->isVisibleTo(w));

    form().aAssotiation->trigger();
    EXPECT_EQ(associationWizard(form()), w);
    EXPECT_TRUE(form().aAssotiation->isChecked());
}

TEST(StepPictures, EachStepHasItsOwnDrawing) {
    const QStringList names{"Step0.bmp", "Step1.bmp", "Step2.bmp",
                            "Step5.bmp", "Step6.bmp", "Step7.bmp"};
    QList<QImage> images;
    for (const QString& name : names) {
        const QImage image = stepPicture::drawn(name);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_FALSE(images.contains(image)) << name.toStdString();
        images << image;
    }
    EXPECT_TRUE(stepPicture::drawn("Step3.bmp").isNull());
    EXPECT_EQ(stepPicture::load("/nonexistent/", "Step7.bmp"), images.last());
}

TEST(ResultsWindow, SizesItselfToItsText) {
    TResultF results;
    results.setText("K");
    const QSize small = results.size();
    results.appendText("\r  K_diss =    0.01    K_ass =    0.02 and a longer line");
    EXPECT_GT(results.width(), small.width());
    EXPECT_GT(results.height(), small.height());
    EXPECT_EQ(results.text(), "K\r  K_diss =    0.01    K_ass =    0.02 and a longer line");
    EXPECT_EQ(results.StText->text().count('\n'), 1);
}

} // namespace
