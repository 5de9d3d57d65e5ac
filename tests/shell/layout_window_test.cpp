// Windows that fit: tool windows open beside the main window, a chart window keeps the width its
// axis numbers need, the curves of a window have colours of their own, the labels of the events
// cover neither each other nor the constants.
#include "app/kinetics_program_fixture.h"

#include "auxiliary/notes_window.h"
#include "curve/curve_window.h"
#include "kinetics/kinetics_window.h"
#include "measure/run_events.h"
#include "platform/chart_widget.h"
#include "platform/event_pump.h"
#include "state/monitor_state.h"
#include "temperature/monitor_window.h"

#include <QApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <QToolBar>

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

class LayoutTest : public KineticsProgramTest {
protected:
    void TearDown() override {
        clearRunEvents();
        KineticsProgramTest::TearDown();
    }
    QRect globalRect(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }
};

TEST_F(LayoutTest, ToolWindowsOpenBesideTheMainWindowAndOffEachOther) {
    {
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
    }
    form().setGeometry(0, 0, 500, 400);
    form().show();
    platform::pumpOnce();
    form().aNotes1->trigger();
    TFormNotes* notes = auxiliaryState().FormNotes;
    ASSERT_NE(notes, nullptr);
    ScopedMessageResponder quiet;
    form().aMonitor->trigger();
    platform::pumpOnce();
    QWidget* monitor = form().findChild<TMonitor*>();
    ASSERT_NE(monitor, nullptr);
    ASSERT_TRUE(monitor->isVisible());
    const QRect menus(
        form().menuBar()->mapToGlobal(QPoint(0, 0)),
        QSize(form().width(), form().centralWidget()->mapTo(&form(), QPoint(0, 0)).y()));
    for (QWidget* w : {static_cast<QWidget*>(notes), monitor}) {
        EXPECT_FALSE(w->frameGeometry().intersects(menus)) << w->metaObject()->className();
        EXPECT_NE(w->frameGeometry().topLeft(), QPoint(0, 0)) << w->metaObject()->className();
    }
    EXPECT_FALSE(notes->frameGeometry().intersects(monitor->frameGeometry()));
    // Hidden and shown again, a tool window stays where it was (or where it was put).
    notes->move(notes->x() + 7, notes->y() + 5);
    const QPoint moved = notes->pos();
    form().aNotes1->trigger();
    form().aNotes1->trigger();
    EXPECT_EQ(notes->pos(), moved);
}

// A window a little wider than the room beside the main window narrows to fit there.
TEST_F(LayoutTest, AWideToolWindowNarrowsToFitBesideTheMainWindow) {
    {
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
    }
    form().setGeometry(0, 0, 400, 300);
    form().show();
    platform::pumpOnce();
    auto* wide = new QWidget(&form(), Qt::Window);
    wide->setMinimumSize(200, 100);
    wide->resize(500, 200);
    wide->show();
    platform::pumpOnce();
    const QRect screen = form().screen()->availableGeometry();
    EXPECT_GT(wide->frameGeometry().left(), form().frameGeometry().right());
    EXPECT_LE(wide->frameGeometry().right(), screen.right());
    EXPECT_GE(wide->width(), 200);
    delete wide;
}

TEST_F(LayoutTest, TheCurveWindowBesideTheKineticsKeepsItsAxisAndColours) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    form().resize(900, 600);
    platform::pumpOnce();
    form().aSingleMeas->trigger(); // a second pair of curves
    // A kinetic run puts the kinetics window beside the curve window.
    auto& m = measureState();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!m.Stopped && m.KinPointIndex >= 3) {
            poll.stop();
            form().aStoped->trigger();
        }
    });
    poll.start();
    {
        ScopedMessageResponder yes(Button::Yes);
        form().aKinetic->trigger();
    }
    TSPR1* curve = curveWindows()->window();
    ASSERT_NE(curve, nullptr);
    platform::Chart* chart = curve->chart();
    EXPECT_GE(chart->width(), chart->minimumSizeHint().width());
    EXPECT_GE(chart->minimumSizeHint().width(), 200) << "room for numbers, plot and legend";
    // Every line of the window in a colour of its own.
    QSet<QRgb> seen;
    int lines = 0;
    for (int s = 0; s < chart->seriesCount(); ++s) {
        if (chart->seriesKind(s) == platform::SeriesKind::Bar)
            continue;
        ++lines;
        seen.insert(chart->seriesColor(s).rgb());
    }
    EXPECT_GE(lines, 6) << "two dip lines and two pairs of curves";
    EXPECT_EQ(seen.size(), lines);
    // The kinetics window starts right of it.
    TSPR2* kinetics = kineticsWindows()->window();
    ASSERT_NE(kinetics, nullptr);
    EXPECT_GT(kinetics->parentWidget()->x(), curve->parentWidget()->geometry().right());
}

// Events close together: their labels take rows and make room, none is drawn over another or over
// the constants at the top right, and a label cut short keeps its whole text on hover.
TEST_F(LayoutTest, EventLabelsNeverCoverEachOtherOrTheConstants) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    auto& m = measureState();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!m.Stopped && m.KinPointIndex >= 3) {
            poll.stop();
            form().aStoped->trigger();
        }
    });
    poll.start();
    {
        ScopedMessageResponder yes(Button::Yes);
        form().aKinetic->trigger();
    }
    TSPR2* w = kineticsWindows()->window();
    ASSERT_NE(w, nullptr);
    w->parentWidget()->resize(640, 420);
    platform::Chart* chart = w->chart();
    chart->setAxisRange(platform::ChartAxis::Bottom, 0, 10);
    w->LabelK1->setText(QStringLiteral("K1= 0.000123 1/s, the constant of channel 1"));
    w->LabelK2->setText(QStringLiteral("K2= 0.000456 1/s"));
    w->LabelK1->show();
    w->LabelK2->show();
    w->FormResize();
    QList<RunEvent> events;
    const QStringList texts{QStringLiteral("sample 100 nM lot A12"),
                            QStringLiteral("Pause"),
                            QStringLiteral("Continue"),
                            QStringLiteral("buffer on again"),
                            QStringLiteral("Set point: cell 25.0 C"),
                            QStringLiteral("near the end")};
    for (int i = 0; i < texts.size(); ++i)
        events << RunEvent{1.0 + 0.05 * i + (i == 5 ? 8.2 : 0), QTime(10, 0, i), RunEventKind::Note,
                           texts[i]};
    setRunEvents(events);
    QList<QRectF> boxes;
    const QList<platform::Chart::Mark> shown = chart->markLabelsShown(&boxes);
    ASSERT_EQ(shown.size(), boxes.size());
    EXPECT_GE(shown.size(), 3);
    QList<QRect> constants;
    for (QLabel* l : {w->LabelK1, w->LabelK2})
        constants << l->geometry();
    for (int i = 0; i < boxes.size(); ++i) {
        for (const QRect& k : constants)
            EXPECT_FALSE(boxes[i].intersects(k)) << shown[i].label.toStdString();
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(boxes[i].intersects(boxes[j]))
                << shown[i].label.toStdString() << " over " << shown[j].label.toStdString();
    }
    // Every mark keeps its whole text for the mouse.
    for (const platform::Chart::Mark& mk : chart->marks())
        EXPECT_TRUE(mk.detail.contains(QStringLiteral("Note"))) << mk.detail.toStdString();
}

} // namespace
