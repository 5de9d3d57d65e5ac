#include "app/kinetics_program_fixture.h"

#include "files/data_file.h"
#include "kinetics/follow_signal_ui.h"
#include "kinetics/kinetics_window.h"
#include "kinetics/kinetics_windows_ui.h"
#include "kinetics/subsidiary_window.h"
#include "kinetics/temperature_window.h"
#include "platform/chart_widget.h"
#include "platform/file_dialog.h"
#include "platform/messages.h"
#include "state/kinetics_state.h"

#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace {

using platform::Button;
using platform::ChartAxis;
using platform::ScopedMessageResponder;

struct Span {
    double min = 0;
    double max = 0;
};

// What the chart draws of the data series shown.
Span dataSpan(const platform::Chart& chart, std::initializer_list<int> series) {
    Span s{1e300, -1e300};
    for (int k : series)
        for (const QPointF& p : chart.seriesActive(k) ? chart.points(k) : QList<QPointF>()) {
            s.min = std::min(s.min, p.y());
            s.max = std::max(s.max, p.y());
        }
    return s;
}

// The axis shows all the data and not much more: a range no wider than twice the data's span.
void expectFollows(const platform::Chart& chart, Span data) {
    const double lo = chart.axisMinimum(ChartAxis::Left);
    const double hi = chart.axisMaximum(ChartAxis::Left);
    EXPECT_LE(lo, data.min);
    EXPECT_GE(hi, data.max);
    EXPECT_LE(hi - lo, 2 * (data.max - data.min)) << lo << " .. " << hi;
}

class FollowSignalTest : public KineticsProgramTest {
protected:
    TSPR2* window() { return kineticsWindows() ? kineticsWindows()->window() : nullptr; }
    platform::Chart& chart() { return *window()->chart(); }
};

// A run with an injection of a known size (a bulk step of 2e-3 refractive-index units half a
// second into the run): the value axis takes the signal in, not the curve window's range.
TEST_F(FollowSignalTest, TheValueAxisFollowsAnInjectionDuringARun) {
    ASSERT_NO_FATAL_FAILURE(prepareKinetics());
    EXPECT_TRUE(settings().followSignal[FollowKinetics]); // on in a new profile
    server_->withInstrument([](sim::Instrument& i, double) {
        std::string error;
        ASSERT_TRUE(i.setScenario("baseline 1,2 1.333\ninjection 1,2 0.5 1000 0 0.002\n", &error))
            << error;
    });
    auto& m = measureState();
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!m.Stopped && m.KinPointIndex >= 25) {
            poll.stop();
            form().aStoped->trigger();
        }
    });
    poll.start();
    {
        ScopedMessageResponder yes(Button::Yes);
        form().aKinetic->trigger();
    }
    ASSERT_NE(window(), nullptr);
    const Span data = dataSpan(chart(), {TSPR2::Series1, TSPR2::Series2, TSPR2::Series5});
    // The step is in the data: well above the rounding of the readings.
    ASSERT_GT(data.max - data.min, 0.01) << data.min << " .. " << data.max;
    expectFollows(chart(), data);
    EXPECT_TRUE(window()->followItem->isChecked());

    // One click: the full range of the run again (the curve window's angle range).
    const double fullMin = kineticsDisplay().KinAxisRange[2];
    const double fullMax = kineticsDisplay().KinAxisRange[3];
    window()->followItem->trigger();
    EXPECT_FALSE(settings().followSignal[FollowKinetics]);
    EXPECT_DOUBLE_EQ(chart().axisMinimum(ChartAxis::Left), fullMin);
    EXPECT_DOUBLE_EQ(chart().axisMaximum(ChartAxis::Left), fullMax);
    EXPECT_GT(fullMax - fullMin, 2 * (data.max - data.min));
    // And back.
    window()->followItem->trigger();
    expectFollows(chart(), data);
}

// After a file is opened the axis follows its data too; the choice is kept in the settings.
TEST_F(FollowSignalTest, AnOpenedFileIsFollowedAndTheChoiceIsKept) {
    {
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
    }
    // A base line at 100 r.u., then 400 r.u. more after an injection.
    KinBuffer kin;
    const int points = 200;
    for (int i = 1; i <= points; ++i) {
        kin.set(0, i, i * 10.0);
        kin.set(1, i, i < 80 ? 100.0 : 500.0);
        kin.set(2, i, i < 80 ? 100.0 : 120.0);
    }
    KineticsFileHeader header;
    header.points = points;
    header.slope = true;
    header.KinAxisRange = {0, 10, 0, 3600};
    header.KinAxisTitle = QStringLiteral("r.u.");
    // Both channels rather than their difference (which a new profile shows).
    settings().difference12 = false;
    settings().difference21 = false;
    const QString file = path(QStringLiteral("binding.sp2"));
    ASSERT_FALSE(WriteKineticsFile(file, kin, header));
    {
        platform::ScopedFileDialogResponder dialog([file](const platform::FileDialogRequest&) {
            return platform::FileDialogResult{true, file, 1};
        });
        ScopedMessageResponder yes(Button::Yes);
        form().aOpenFile->trigger();
    }
    ASSERT_NE(window(), nullptr);
    const Span data = dataSpan(chart(), {TSPR2::Series1, TSPR2::Series2});
    EXPECT_DOUBLE_EQ(data.min, 100);
    EXPECT_DOUBLE_EQ(data.max, 500);
    expectFollows(chart(), data);

    window()->followItem->trigger();
    EXPECT_DOUBLE_EQ(chart().axisMinimum(ChartAxis::Left), 0);
    EXPECT_DOUBLE_EQ(chart().axisMaximum(ChartAxis::Left), 3700);

    // Kept in the settings, and read back from them.
    {
        ScopedMessageResponder no(Button::No);
        closeProgram();
    }
    EXPECT_EQ(stored(QStringLiteral("Forms"), QStringLiteral("follow SPR2")).toInt(), 0);
    EXPECT_EQ(stored(QStringLiteral("Forms"), QStringLiteral("follow Subsid")).toInt(), 1);
    settings() = Settings{};
    ReadSettings();
    EXPECT_FALSE(settings().followSignal[FollowKinetics]);
    EXPECT_TRUE(settings().followSignal[FollowSubsidiary]);
    EXPECT_TRUE(settings().followSignal[FollowTemperature]);
}

// The subsidiary and temperature windows have the item too.
TEST_F(FollowSignalTest, SubsidiaryAndTemperatureWindowsFollowTheirSignal) {
    {
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
    }
    TSubsidiary& sub = kineticsWindows()->ensureSubsidiary();
    sub.TimerPeriod.stop();
    ASSERT_NE(sub.followItem, nullptr);
    EXPECT_EQ(sub.followItem->text(), QStringLiteral("Follow signal"));
    EXPECT_TRUE(sub.PopupMenu2->actions().contains(sub.followItem));
    platform::Chart& s = *sub.chart();
    s.appendPoints(TSubsidiary::Series1, {{0, 0.20}, {1, 0.21}, {2, 0.35}});
    expectFollows(s, {0.20, 0.35});
    sub.followItem->trigger();
    EXPECT_FALSE(settings().followSignal[FollowSubsidiary]);
    EXPECT_DOUBLE_EQ(s.axisMinimum(ChartAxis::Left), -5.0); // "Axis Auto" off: -5 .. 5 V
    EXPECT_DOUBLE_EQ(s.axisMaximum(ChartAxis::Left), 5.0);

    TTemper& t = ensureTemperatureWindow();
    ASSERT_NE(t.followItem, nullptr);
    EXPECT_TRUE(t.PopupMenu1->actions().contains(t.followItem));
    t.write(0, 24.9);
    t.write(1, 25.3);
    expectFollows(*t.chart(), {24.9, 25.3});
    t.followItem->trigger();
    EXPECT_FALSE(settings().followSignal[FollowTemperature]);
    EXPECT_DOUBLE_EQ(t.chart()->axisMinimum(ChartAxis::Left), 0);
    EXPECT_DOUBLE_EQ(t.chart()->axisMaximum(ChartAxis::Left), 65);
    t.clear();
    t.followItem->trigger();
}

} // namespace
