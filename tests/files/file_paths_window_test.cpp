// Saving and opening through the program's windows: what a run or a file showed comes back
// exactly, whatever ran before, and every save and export path writes what the buffers hold.
#include "app/kinetics_program_fixture.h"

#include "auxiliary/notes_window.h"
#include "curve/curve_window.h"
#include "files/data_file.h"
#include "files/view_window.h"
#include "kinetics/kinetics_window.h"
#include "kinetics/subsidiary_window.h"
#include "kinetics/temperature_window.h"
#include "platform/chart_widget.h"
#include "platform/file_dialog.h"
#include "state/auxiliary_state.h"
#include "state/curve_state.h"
#include "state/kinetics_state.h"

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <cmath>

namespace {

using platform::Button;
using platform::FileDialogRequest;
using platform::FileDialogResult;
using platform::ScopedFileDialogResponder;
using platform::ScopedMessageResponder;

QByteArray readAll(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A kinetics file as the program writes it, from chosen values.
struct StoredPoint {
    double time, channel1, channel2, subsidiary, temperature;
};
QByteArray kineticsText(bool slope, const QString& valueTitle, bool temperature,
                        const QList<StoredPoint>& points,
                        std::array<double, 4> range = {0, 10, -50, 100}) {
    KinBuffer kin;
    for (int i = 0; i < points.size(); ++i) {
        const StoredPoint& p = points[i];
        kin.set(0, i + 1, p.time);
        kin.set(1, i + 1, p.channel1);
        kin.set(2, i + 1, p.channel2);
        kin.set(3, i + 1, p.subsidiary);
        kin.set(4, i + 1, p.temperature);
    }
    KineticsFileHeader h;
    h.slope = slope;
    h.points = static_cast<int>(points.size());
    h.KinAxisRange = range;
    h.KinAxisTitle = valueTitle;
    h.showTemperature = temperature;
    h.subsidiaryOn = true;
    return kineticsFileText(kin, h);
}

class FilePathsTest : public KineticsProgramTest {
protected:
    // The program without a measurement, its kinetics window showing both channels (a new
    // profile shows their difference until a run starts).
    void start() {
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
        settings().difference12 = false;
        settings().difference21 = false;
    }

    // Kinetics until `points` points are in, stopped by the stop action.
    void runKinetics(int points) {
        auto& m = measureState();
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (m.KinPointIndex >= points && !m.Stopped) {
                poll.stop();
                form().aStoped->trigger();
            }
        });
        poll.start();
        ScopedMessageResponder yes(Button::Yes);
        form().aKinetic->trigger();
    }

    QString write(const char* name, const QByteArray& bytes) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // "Open file" with the file chosen in the dialog; the message boxes' texts.
    QStringList open(const QString& file, Button answer = Button::No) {
        ScopedFileDialogResponder dialog([file](const FileDialogRequest&) {
            return FileDialogResult{true, file, 1};
        });
        ScopedMessageResponder boxes(answer);
        form().aOpenFile->trigger();
        return boxes.texts();
    }

    // The save procedure of a chart window with a file name and filter chosen in the dialog
    // (nothing chosen: the dialog cancelled); the message boxes' texts.
    QStringList save(const QString& window, const QString& file, int filter = 1) {
        ScopedFileDialogResponder dialog([&](const FileDialogRequest&) {
            return FileDialogResult{!file.isEmpty(), file, filter};
        });
        ScopedMessageResponder boxes(Button::No);
        fileWindows()->SaveData(window);
        return boxes.texts();
    }

    void activate(QWidget* window) {
        form().mdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(window->parentWidget()));
    }

    TSPR2* kinetics() { return kineticsWindows() ? kineticsWindows()->window() : nullptr; }

    // This program closed (unsaved kinetics not saved) and the process-wide state as at a start.
    void closeAndForget() {
        {
            ScopedMessageResponder answers([](const platform::MessageRequest& r) {
                return r.text.startsWith("Save") ? Button::No : Button::Yes;
            });
            closeProgram();
        }
        app_.reset();
        Transport::instance().stopWatchdog();
        Transport::instance().closePort();
        setCurveWindows(nullptr);
        setKineticsWindows(nullptr);
        setFileWindows(nullptr);
        settings() = Settings{};
        pumpSettings() = PumpSettings{};
        appState() = AppState{};
        measureState() = MeasureState{};
        monitorState() = MonitorState{};
        exchange() = Exchange{};
        auxiliaryState().TimerWindowOn = false;
        kineticsDisplay() = KineticsDisplayState{};
        curveDisplay() = CurveDisplayState{};
    }
    // A new program instance with these parameters.
    void restart(const QStringList& parameters) {
        closeAndForget();
        ScopedMessageResponder quiet(Button::No);
        ASSERT_TRUE(startProgram(parameters));
    }
};

// A run is saved, opened in a new program and saved again: the same file, and the kinetics window
// shows the points the run showed, each within the rounding of the file's columns.
TEST_F(FilePathsTest, ARunSavedOpenedInANewProgramAndSavedAgain) {
    struct Case {
        int baseMode;     // 2: angle values, 0: relative units
        bool temperature; // the monitor's "Graph": the temperature column is recorded
    };
    for (const Case& c : {Case{2, true}, Case{0, false}}) {
        SCOPED_TRACE(testing::Message() << "BaseMode " << c.baseMode);
        if (app_)
            closeAndForget();
        ASSERT_NO_FATAL_FAILURE(prepareKinetics());
        measureState().BaseMode = c.baseMode;
        monitorState().ShowTemperature = c.temperature;
        ASSERT_NO_FATAL_FAILURE(runKinetics(8));
        ASSERT_NE(kinetics(), nullptr);
        const auto& m = measureState();
        const QList<QPointF> live1 = kinetics()->chart()->points(TSPR2::Series1);
        const QList<QPointF> live2 = kinetics()->chart()->points(TSPR2::Series2);
        ASSERT_GE(m.KinShown, 8);
        ASSERT_EQ(live1.size(), m.KinShown);
        ASSERT_EQ(live2.size(), m.KinShown);
        QList<double> temperatures;
        for (int i = 1; i <= m.KinShown; ++i)
            temperatures << m.KinData->at(4, i);

        const QString first = path("run.sp2");
        EXPECT_TRUE(save("SPR 2", first).isEmpty());
        const QByteArray written = readAll(first);
        ASSERT_TRUE(written.startsWith("spr3"));

        ASSERT_NO_FATAL_FAILURE(restart({first}));
        ASSERT_NE(kinetics(), nullptr);
        platform::Chart& chart = *kinetics()->chart();
        const QList<QPointF> back1 = chart.points(TSPR2::Series1);
        const QList<QPointF> back2 = chart.points(TSPR2::Series2);
        ASSERT_EQ(back1.size(), live1.size());
        ASSERT_EQ(back2.size(), live2.size());
        // Times to half a tenth of a second, values to half a unit of the third decimal.
        const double value = c.baseMode == 2 ? 0.0005 / PositionsPerDegree : 0.0005;
        for (int i = 0; i < live1.size(); ++i) {
            EXPECT_NEAR(back1[i].x(), live1[i].x(), 0.5 / 600 + 1e-12) << i;
            EXPECT_NEAR(back1[i].y(), live1[i].y(), value + 1e-9) << i;
            EXPECT_NEAR(back2[i].y(), live2[i].y(), value + 1e-9) << i;
        }
        EXPECT_EQ(chart.axisTitle(platform::ChartAxis::Left), c.baseMode == 2 ? "degree" : "r.u.");
        EXPECT_FALSE(kinetics()->parentWidget()->isMinimized());
        if (c.temperature) {
            for (int i = 1; i <= measureState().KinShown; ++i)
                EXPECT_NEAR(measureState().KinData->at(4, i), temperatures[i - 1], 0.0005) << i;
        }

        const QString second = path("again.sp2");
        EXPECT_TRUE(save("SPR 2", second).isEmpty());
        EXPECT_EQ(readAll(second), written);
    }
}

// A slope kinetics file ("spr3", tenths of a second) opened after a single scan, after a run or
// in a fresh program is drawn on t / 600 with its values as stored, and saved back the same.
TEST_F(FilePathsTest, SlopeKineticsOpenAsTheyWereWrittenWhateverRanBefore) {
    const QList<StoredPoint> points{{10, -50, 40, 0, 0}, {20, 51.5, -41, 0, 0}, {30, 52, 42, 0, 0}};
    const QString ru = write("ru.sp2", kineticsText(true, "r.u.", false, points));
    const QString degree = write("degree.sp2", kineticsText(true, "degree", false, points));
    enum Before { Nothing, Scan, Run };
    for (Before before : {Nothing, Scan, Run}) {
        SCOPED_TRACE(testing::Message() << "before: " << before);
        if (app_)
            closeAndForget();
        if (before == Nothing) {
            ASSERT_NO_FATAL_FAILURE(start());
        } else {
            ASSERT_NO_FATAL_FAILURE(prepareKinetics());
            measureState().BaseMode = 0;
            if (before == Run) {
                ASSERT_NO_FATAL_FAILURE(runKinetics(4));
            }
            appState().kineticsUnsaved = false;
        }
        for (const QString& file : {ru, degree}) {
            const bool angles = file == degree;
            EXPECT_TRUE(open(file).isEmpty());
            ASSERT_NE(kinetics(), nullptr);
            EXPECT_FALSE(kinetics()->parentWidget()->isMinimized());
            platform::Chart& chart = *kinetics()->chart();
            const QList<QPointF> one = chart.points(TSPR2::Series1);
            const QList<QPointF> two = chart.points(TSPR2::Series2);
            ASSERT_EQ(one.size(), 3); // every point, the last one included
            ASSERT_EQ(two.size(), 3);
            for (int i = 0; i < 3; ++i) {
                const double scale = angles ? PositionsPerDegree : 1.0; // positions
                EXPECT_DOUBLE_EQ(one[i].x(), points[i].time / 600) << i;
                EXPECT_DOUBLE_EQ(one[i].y(), points[i].channel1 / scale) << i;
                EXPECT_DOUBLE_EQ(two[i].y(), points[i].channel2 / scale) << i;
            }
            EXPECT_EQ(chart.axisTitle(platform::ChartAxis::Left), angles ? "degree" : "r.u.");
            const QString copy = path("copy.sp2");
            EXPECT_TRUE(save("SPR 2", copy).isEmpty());
            EXPECT_EQ(readAll(copy), readAll(file));
        }
    }
}

// A file's temperatures and subsidiary signal reach their windows: "Yes" to "Make of Temperature
// window ?" shows the temperature window with the file's points, a nonzero subsidiary switches
// "Subsidiary" on and fills its window. "No" leaves the window away but keeps the temperatures,
// so saving the file gives it back whole.
TEST_F(FilePathsTest, TemperatureAndSubsidiaryColumnsReachTheirWindows) {
    ASSERT_NO_FATAL_FAILURE(start());
    settings().subsidiaryOn = false;
    form().aSubsidiary->setChecked(false);
    const QList<StoredPoint> points{{0, 25920, 25956, 0.25, 25.1},
                                    {60, 25930.5, 25950, -0.5, 25.2},
                                    {120, 25940, 25948, 1, 25.3}};
    const QString file = write("sub.sp2", kineticsText(false, "degree", true, points));

    EXPECT_EQ(open(file, Button::No), QStringList{"Make of Temperature window ?"});
    EXPECT_EQ(temperatureWindow(), nullptr);
    const QString copy = path("copy.sp2");
    EXPECT_TRUE(save("SPR 2", copy).isEmpty());
    EXPECT_EQ(readAll(copy), readAll(file));

    EXPECT_EQ(open(file, Button::Yes), QStringList{"Make of Temperature window ?"});
    TTemper* t = temperatureWindow();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isVisible());
    const QList<QPointF> temperatures = t->chart()->points(TTemper::Series1);
    ASSERT_EQ(temperatures.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(temperatures[i].x(), points[i].time / 60) << i;
        EXPECT_DOUBLE_EQ(temperatures[i].y(), points[i].temperature) << i;
    }

    EXPECT_TRUE(settings().subsidiaryOn);
    EXPECT_TRUE(form().aSubsidiary->isChecked());
    EXPECT_FALSE(settings().subsidiaryIndependent);
    TSubsidiary* sub = kineticsWindows()->subsidiary();
    ASSERT_NE(sub, nullptr);
    const QList<QPointF> subsidiary = sub->chart()->points(TSubsidiary::Series1);
    ASSERT_EQ(subsidiary.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(subsidiary[i].x(), points[i].time / 60) << i;
        EXPECT_DOUBLE_EQ(subsidiary[i].y(), points[i].subsidiary) << i;
    }
    // Every point of the kinetics, the last included.
    EXPECT_EQ(kinetics()->chart()->pointCount(TSPR2::Series1), 3);
}

// The temperatures of an earlier run stay out of a file that has none: opened and saved, the file
// comes back without a temperature column, however the monitor is set.
TEST_F(FilePathsTest, NoTemperatureOfAnEarlierRunGoesIntoAFileWithoutOne) {
    ASSERT_NO_FATAL_FAILURE(start());
    monitorState().ShowTemperature = true;
    auto& m = measureState();
    m.allocateBuffers();
    for (int i = 0; i <= 300; ++i)
        m.KinData->set(4, i, 21.9);
    const QList<StoredPoint> points{{10, 50, 40, 0, 0}, {20, 51, 41, 0, 0}};
    for (bool slope : {true, false}) {
        const QString file = write("plain.sp2", kineticsText(slope, "r.u.", false, points));
        EXPECT_TRUE(open(file).isEmpty());
        for (int i = 0; i <= 2; ++i)
            ASSERT_EQ(m.KinData->at(4, i), 0.0) << i;
        const QString copy = path("copy.sp2");
        EXPECT_TRUE(save("SPR 2", copy).isEmpty());
        const QByteArray saved = readAll(copy);
        EXPECT_FALSE(saved.contains("21.900"));
        EXPECT_EQ(saved, readAll(file));
    }
}

// A cancelled save writes nothing (no notes file named "*.txt" either) and says nothing; a name
// typed with a picture's extension gets that picture, whatever the filter.
TEST_F(FilePathsTest, CancelSaysNothingAndATypedPictureExtensionWins) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    ASSERT_NO_FATAL_FAILURE(runKinetics(4));
    form().aNotes1->trigger();
    ASSERT_NE(auxiliaryState().FormNotes, nullptr);
    auxiliaryState().FormNotes->appendLine("buffer 2 injected");
    QDir folder(QDir::currentPath());
    for (const QString window : {"SPR 2", "SPR 1"}) {
        if (window == "SPR 1")
            activate(curveWindows()->window());
        else
            activate(kinetics());
        const QStringList before = folder.entryList(QDir::Files);
        EXPECT_TRUE(save(window, {}).isEmpty()) << window.toStdString();
        EXPECT_EQ(folder.entryList(QDir::Files), before);
        EXPECT_FALSE(QFile::exists("*.txt"));

        struct Case {
            const char* name;
            QByteArray starts;
        };
        for (const Case& c :
             {Case{"pic.svg", "<?xml"}, Case{"pic.png", "\x89PNG"}, Case{"pic.bmp", "BM"}}) {
            const QString target = path(c.name);
            QFile::remove(target);
            EXPECT_TRUE(save(window, target, 1).isEmpty()) << c.name;
            EXPECT_TRUE(readAll(target).startsWith(c.starts))
                << window.toStdString() << " " << c.name << ": "
                << readAll(target).left(20).toStdString();
        }
    }
}

// The View window's "Save Graphics" says when it cannot write, and a cancel writes nothing.
TEST_F(FilePathsTest, ViewWindowSaveGraphicsReportsAFailure) {
    ASSERT_NO_FATAL_FAILURE(start());
    form().aViewing->trigger();
    TKineticGraph* view = fileWindows()->viewWindow();
    ASSERT_NE(view, nullptr);
    {
        ScopedMessageResponder boxes;
        ASSERT_TRUE(view->AddFileNamed(QStringLiteral(KORVANE_TEST_DATA "/files/temperature.sp2")));
    }
    struct Case {
        QString file;
        int filter;
        bool accepted;
        QStringList messages;
        QString saved; // the file written, if any
        QByteArray starts;
    };
    const QString missing = path("missing/view.bmp");
    const Case cases[] = {
        {missing, 1, true, {"Error of writing to file " + missing}, {}, {}},
        {path("view.bmp"), 1, false, {}, {}, {}},
        {path("view.svg"), 1, true, {}, path("view.svg"), "<?xml"},
        // Without an extension the chosen filter's is added.
        {path("plain"), 2, true, {}, path("plain.svg"), "<?xml"},
    };
    for (const Case& c : cases) {
        ScopedFileDialogResponder dialog([&](const FileDialogRequest& r) {
            EXPECT_EQ(r.title, " Save Graphics");
            return FileDialogResult{c.accepted, c.file, c.filter};
        });
        ScopedMessageResponder boxes;
        view->SaveGraphicsClick();
        EXPECT_EQ(boxes.texts(), c.messages) << c.file.toStdString();
        EXPECT_FALSE(QFile::exists(c.file) && c.file != c.saved) << c.file.toStdString();
        if (!c.saved.isEmpty()) {
            EXPECT_TRUE(readAll(c.saved).startsWith(c.starts)) << c.saved.toStdString();
        }
    }
    EXPECT_FALSE(QDir(path("missing")).exists());
}

// After a second scan the CSV of the measured curve still holds every sample of the scan, at the
// angles the curve window draws, and nothing after the last sample.
TEST_F(FilePathsTest, CsvOfAMeasuredCurveAfterASecondScan) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    form().aSingleMeas->trigger();
    TSPR1* curve = curveWindows()->window();
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->windowTitle(), "SPR 1-2");
    activate(curve);
    const auto& m = measureState();
    const QString target = path("curve.csv");
    ScopedFileDialogResponder dialog([&](const FileDialogRequest&) {
        return FileDialogResult{true, target, 1};
    });
    form().aExportCsv->trigger();
    QList<QByteArray> rows = readAll(target).split('\n');
    ASSERT_EQ(rows.takeLast(), "");
    ASSERT_EQ(rows.size(), m.CurvePointCount + 1);
    for (int i = 0; i < m.CurvePointCount; ++i) {
        const QList<QByteArray> f = rows[i + 1].trimmed().split(',');
        ASSERT_EQ(f.size(), 3);
        EXPECT_DOUBLE_EQ(f[0].toDouble(), m.CurveData->at(0, i) / 60.0) << i;
        EXPECT_EQ(f[1].toInt(), m.CurveData->at(1, i)) << i;
        EXPECT_EQ(f[2].toInt(), m.CurveData->at(2, i)) << i;
    }
    // The scan runs from position 3 to past 180 in steps of 3: angles from 0.05 to over 3 degrees.
    EXPECT_TRUE(rows[1].startsWith("0.05,"));
    EXPECT_GT(rows.last().split(',')[0].toDouble(), 3.0);
}

// A curve file opened into an existing curve window takes the file's axes and titles.
TEST_F(FilePathsTest, CurveFileTakesItsAxesInAnExistingWindow) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    TSPR1* curve = curveWindows()->window();
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(open(QStringLiteral(KORVANE_TEST_DATA "/files/curve.sp1")).isEmpty());
    ASSERT_EQ(curveWindows()->window(), curve);
    platform::Chart& chart = *curve->chart();
    // The header's 60 .. 240 (div 60, + 1 for the maximum) and 0 .. 3700.
    EXPECT_DOUBLE_EQ(chart.axisMinimum(platform::ChartAxis::Bottom), 1);
    EXPECT_DOUBLE_EQ(chart.axisMaximum(platform::ChartAxis::Bottom), 5);
    EXPECT_DOUBLE_EQ(chart.axisMinimum(platform::ChartAxis::Left), 0);
    EXPECT_DOUBLE_EQ(chart.axisMaximum(platform::ChartAxis::Left), 3700);
    EXPECT_EQ(chart.axisTitle(platform::ChartAxis::Left), "intensity");

    // Saved from the curve window, the file's four samples, all of them.
    activate(curve);
    const QString target = path("curve.sp1");
    EXPECT_TRUE(save("SPR 1", target).isEmpty());
    EXPECT_EQ(readAll(target), QByteArray("   120      1500     1600\r\n"
                                          "   123      1400        0\r\n"
                                          "   126      1300     1450\r\n"
                                          "   129      1350     1500\r\n"));
}

// A kinetics file whose value range reached below zero (the exponent form lets the numbers of
// line 1 touch through their signs) opens in the kinetics window and in the View window.
TEST_F(FilePathsTest, NegativeRangesOpenInEveryWindow) {
    ASSERT_NO_FATAL_FAILURE(start());
    const QList<StoredPoint> points{{10, -50, -40, 0, 0}, {20, -51.5, -41, 0, 0}};
    const QByteArray text = kineticsText(true, "r.u.", false, points, {0, 10, -52, -3.5});
    ASSERT_TRUE(text.startsWith("spr3       2 0.0E+0000 1.0E+0001-5.2E+0001-3.5E+0000"));
    const QString file = write("negative.sp2", text);
    EXPECT_TRUE(open(file).isEmpty());
    EXPECT_EQ(kineticsDisplay().KinAxisRange, (std::array<double, 4>{0, 10, -52, -3.5}));
    EXPECT_EQ(kinetics()->chart()->pointCount(TSPR2::Series1), 2);

    form().aViewing->trigger();
    TKineticGraph* view = fileWindows()->viewWindow();
    ASSERT_NE(view, nullptr);
    ScopedMessageResponder boxes;
    EXPECT_TRUE(view->AddFileNamed(file));
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join('|').toStdString();
    EXPECT_EQ(view->chart()->pointCount(0), 2);
}

} // namespace
