// A stored run is drawn alike wherever it is drawn: its pauses as gaps with their marks, in the
// View window and in the pictures of --export, from the events of its notes side file.
#include "app/program_fixture.h"
#include "app/window_wiring_ui.h"

#include "curve/curve_windows_ui.h"
#include "files/batch_export_ui.h"
#include "files/data_file.h"
#include "files/file_windows_ui.h"
#include "files/stored_run.h"
#include "files/view_window.h"
#include "kinetics/kinetics_windows_ui.h"
#include "measure/run_events.h"
#include "platform/chart_widget.h"
#include "platform/messages.h"

#include <QFile>
#include <QImage>
#include <QTime>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

// A slope kinetics every 6 s, channel 1 rising from 500, channel 2 falling from 300, paused from
// 2.05 to 4.05 min: no point between 2.0 and 4.1 min.
QString writePausedRun(const QString& file) {
    KinBuffer kin;
    int n = 0;
    for (int i = 1; i <= 61; ++i) {
        const double minutes = i * 0.1;
        if (minutes > 2.0 + 1e-9 && minutes < 4.1 - 1e-9)
            continue;
        ++n;
        kin.set(0, n, minutes * 600.0);
        kin.set(1, n, 500.0 + i);
        kin.set(2, n, 300.0 - i);
    }
    KineticsFileHeader h;
    h.slope = true;
    h.points = n;
    h.KinAxisRange = {0, 6.1, 0, 1000};
    h.KinAxisTitle = QStringLiteral("r.u.");
    EXPECT_FALSE(WriteKineticsFile(file, kin, h).has_value());
    return file;
}

void writeEvents(const QString& file) {
    const RunEvent pause{2.05, QTime(10, 0, 3), RunEventKind::Pause, {}};
    const RunEvent resume{4.05, QTime(10, 2, 3), RunEventKind::Continue, {}};
    EXPECT_FALSE(writeNotesFile(file, {runEventLine(pause), runEventLine(resume)}).has_value());
}

// Columns of the picture that hold channel 1's red.
int redColumns(const QImage& image) {
    int columns = 0;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // Antialiased: red well above the other two.
            if (c.red() > 150 && c.red() > c.green() + 80 && c.red() > c.blue() + 80) {
                ++columns;
                break;
            }
        }
    return columns;
}

class StoredRunTest : public ProgramTest {
protected:
    void TearDown() override {
        if (app_ && app_->mainWindow() && !form().isClosing()) {
            ScopedMessageResponder answers([](const platform::MessageRequest& r) {
                return r.text.startsWith("Save") ? Button::No : Button::Yes;
            });
            closeProgram();
        }
        setCurveWindows(nullptr);
        setKineticsWindows(nullptr);
        setFileWindows(nullptr);
        ProgramTest::TearDown();
    }
    TKineticGraph& view() {
        startInstrument();
        storeDeviceSetUp();
        options_.connectWindows = connectProgramWindows;
        {
            ScopedMessageResponder quiet;
            EXPECT_TRUE(startProgram({}));
        }
        form().aViewing->trigger();
        return *fileWindows()->viewWindow();
    }
};

TEST_F(StoredRunTest, TheExportedPictureLeavesThePauseAGapAndMarksIt) {
    const QString file = writePausedRun(path(QStringLiteral("paused.sp2")));
    const QString without = path(QStringLiteral("without.png"));
    ASSERT_EQ(runBatchExport(file, without, QSize(900, 500), nullptr), 0);
    writeEvents(file);
    ASSERT_EQ(storedRunEvents(file).size(), 2);
    const QString with = path(QStringLiteral("with.png"));
    ASSERT_EQ(runBatchExport(file, with, QSize(900, 500), nullptr), 0);

    // The line stops at 2.0 min and starts again at 4.1: a third of it is not drawn.
    const int whole = redColumns(QImage(without));
    const int gapped = redColumns(QImage(with));
    ASSERT_GT(whole, 400);
    EXPECT_LT(gapped, whole * 0.8);
    EXPECT_GT(gapped, whole * 0.5);

    const QString svg = path(QStringLiteral("with.svg"));
    ASSERT_EQ(runBatchExport(file, svg, QSize(900, 500), nullptr), 0);
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains(">Pause<")) << "the marks are labelled";
    EXPECT_TRUE(text.contains(">Continue<"));
}

TEST_F(StoredRunTest, TheViewWindowDrawsThePauseAsAGapWithItsMarks) {
    const QString file = writePausedRun(path(QStringLiteral("paused.sp2")));
    writeEvents(file);
    TKineticGraph& v = view();
    ScopedMessageResponder quiet;
    ASSERT_TRUE(v.AddFileNamed(file));
    platform::Chart& chart = *v.chart();
    ASSERT_EQ(chart.seriesCount(), 2);
    // Points 1..20 lie before the pause: the line begins anew at the 21st (index 20).
    EXPECT_EQ(chart.lineBreaks(0), QList<int>{20});
    EXPECT_EQ(chart.lineBreaks(1), QList<int>{20});
    EXPECT_NEAR(chart.point(0, 19).x(), 2.0, 1e-6);
    EXPECT_NEAR(chart.point(0, 20).x(), 4.1, 1e-6);
    const auto marks = chart.marks();
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].label, QStringLiteral("Pause"));
    EXPECT_EQ(marks[1].label, QStringLiteral("Continue"));
    EXPECT_NEAR(marks[0].x, 2.05, 1e-4);
    // Drawn with the gap: a third of channel 1's red is missing against the same file without
    // its events.
    const int gapped = redColumns(chart.toImage(QSize(900, 500)));
    ASSERT_TRUE(QFile::remove(notesFileName(file)));
    v.ClearClick();
    ASSERT_TRUE(v.AddFileNamed(file));
    EXPECT_TRUE(chart.marks().isEmpty());
    const int whole = redColumns(chart.toImage(QSize(900, 500)));
    ASSERT_GT(whole, 400);
    EXPECT_LT(gapped, whole * 0.8);
    // The legend names the file and the channel of each curve.
    EXPECT_EQ(chart.seriesTitle(0), QStringLiteral("1-paused.sp2 (channel 1)"));
    EXPECT_EQ(chart.seriesTitle(1), QStringLiteral("2-paused.sp2 (channel 2)"));
    EXPECT_TRUE(quiet.texts().isEmpty()) << quiet.texts().join('|').toStdString();
}

// "Axis Auto" changes what is shown at once, both ways.
TEST_F(StoredRunTest, AxisAutoRescalesWhatIsShownAtOnce) {
    const QString file = writePausedRun(path(QStringLiteral("flat.sp2")));
    settings().viewAxisAuto = false;
    TKineticGraph& v = view();
    settings().viewAxisAuto = false;
    ScopedMessageResponder quiet;
    ASSERT_TRUE(v.AddFileNamed(file));
    platform::Chart& chart = *v.chart();
    using platform::ChartAxis;
    // The range stored in the file.
    EXPECT_DOUBLE_EQ(chart.axisMinimum(ChartAxis::Left), 0);
    EXPECT_DOUBLE_EQ(chart.axisMaximum(ChartAxis::Left), 1000);

    v.AxisAutoClick();
    ASSERT_TRUE(settings().viewAxisAuto);
    // The data, 239 to 561, fill the axis now.
    EXPECT_GT(chart.axisMinimum(ChartAxis::Left), 100);
    EXPECT_LE(chart.axisMinimum(ChartAxis::Left), 239);
    EXPECT_GE(chart.axisMaximum(ChartAxis::Left), 561);
    EXPECT_LT(chart.axisMaximum(ChartAxis::Left), 700);

    v.AxisAutoClick();
    EXPECT_DOUBLE_EQ(chart.axisMinimum(ChartAxis::Left), 0);
    EXPECT_DOUBLE_EQ(chart.axisMaximum(ChartAxis::Left), 1000);
}

} // namespace
