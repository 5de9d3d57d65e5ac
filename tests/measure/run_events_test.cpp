#include "measure/run_events.h"

#include "measure/kinetics.h"
#include "state/measure_state.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

class RunEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        measureState() = MeasureState{};
        clearRunEvents();
        setRunEventDisplay({[this](const RunEvent& e) { added_ << e; }, [this] { ++resets_; }});
    }
    void TearDown() override {
        setRunEventDisplay({});
        clearRunEvents();
        measureState() = MeasureState{};
    }
    static void recording(bool on) {
        measureState().MeasMode = on ? ModeKinetic : ModeIdle;
        measureState().Stopped = !on;
    }

    QList<RunEvent> added_;
    int resets_ = 0;
};

RunEvent event(double minutes, RunEventKind kind, const QString& text = {}) {
    RunEvent e;
    e.minutes = minutes;
    e.clock = QTime(10, 12, 3);
    e.kind = kind;
    e.text = text;
    return e;
}

// Each kind of event written as a side-file line reads back as the same event.
TEST_F(RunEventsTest, LinesReadBackAsTheEventsWritten) {
    const RunEvent events[] = {
        event(5.25, RunEventKind::Pause),
        event(6.3667, RunEventKind::Continue),
        event(7.2, RunEventKind::Inject, QStringLiteral("pump 1: 100 ul at 50 ul/min")),
        event(0, RunEventKind::PumpPause, QStringLiteral("pump 2: 1.5 min")),
        event(120.5, RunEventKind::SetPoint, QStringLiteral("cell 25.0 C")),
        event(3, RunEventKind::Note, QStringLiteral("buffer B: pH 7.4, 150 mM NaCl")),
        event(1.2502, RunEventKind::InjectionStart, QStringLiteral("3.16 nM")),
        event(6.2583, RunEventKind::InjectionEnd),
    };
    for (const RunEvent& e : events) {
        const QString line = runEventLine(e);
        const auto back = parseRunEventLine(line);
        ASSERT_TRUE(back) << line.toStdString();
        EXPECT_EQ(*back, e) << line.toStdString();
        EXPECT_EQ(runEventLine(*back), line);
    }
    EXPECT_EQ(runEventLine(events[0]),
              QStringLiteral("***  Event  10:12:03  t= 5.2500 min  Pause"));
    EXPECT_EQ(runEventLine(events[4]),
              QStringLiteral("***  Event  10:12:03  t= 120.5000 min  Set point: cell 25.0 C"));
    EXPECT_EQ(runEventLine(events[6]),
              QStringLiteral("***  Event  10:12:03  t= 1.2502 min  Injection start: 3.16 nM"));
    EXPECT_EQ(runEventLine(events[7]),
              QStringLiteral("***  Event  10:12:03  t= 6.2583 min  Injection end"));
}

// A recorded injection is the first start and the first end after it; other events, an end
// before any start and a start without an end are passed by.
TEST_F(RunEventsTest, TheRecordedInjection) {
    const QList<RunEvent> events{
        event(0.1, RunEventKind::Pause),
        event(0.2, RunEventKind::InjectionEnd),
        event(1.25, RunEventKind::InjectionStart, QStringLiteral("10 nM")),
        event(2.0, RunEventKind::Inject, QStringLiteral("pump 1: 100 ul at 50 ul/min")),
        event(6.25, RunEventKind::InjectionEnd),
        event(15.0, RunEventKind::InjectionStart),
    };
    const auto injection = recordedInjection(events);
    ASSERT_TRUE(injection.has_value());
    EXPECT_EQ(injection->startMinutes, 1.25);
    EXPECT_EQ(injection->endMinutes, 6.25);
    EXPECT_FALSE(recordedInjection({event(1.25, RunEventKind::InjectionStart)}).has_value());
    EXPECT_FALSE(recordedInjection({event(1.25, RunEventKind::InjectionStart),
                                    event(1.25, RunEventKind::InjectionEnd)})
                     .has_value());
    EXPECT_FALSE(recordedInjection({}).has_value());
}

TEST_F(RunEventsTest, OtherLinesAreNotEvents) {
    const char* lines[] = {
        "",
        "buffer A",
        "***  01.02.2024    10:12:03   Point Number - 120",
        "***  SPR2  dX_1=0.2000   dY_1=12.0000",
        "***  Event  10:12:03  t= 5.2500 min  Lunch",       // no such kind
        "***  Event  25:12:03  t= 5.2500 min  Pause",       // no such time
        "***  Event  10:12:03  t= five min  Pause",         // no number
        "***  Event  10:12:03  t= 5.2500 min",              // no kind
        "Note: ***  Event  10:12:03  t= 5.2500 min  Pause", // not at the start
    };
    for (const char* line : lines)
        EXPECT_FALSE(parseRunEventLine(QString::fromLatin1(line))) << line;
}

// The notes keep their own lines; event lines among them (read with a file) give way to the
// events of the kinetics now, which follow in order.
TEST_F(RunEventsTest, SideFileHoldsTheNotesThenTheEvents) {
    const QList<RunEvent> events{event(1, RunEventKind::Pause), event(2, RunEventKind::Continue)};
    const QStringList notes{QStringLiteral("buffer A"), runEventLine(event(9, RunEventKind::Note)),
                            QStringLiteral("sample 2")};
    EXPECT_EQ(sideFileLines(notes, events),
              (QStringList{QStringLiteral("buffer A"), QStringLiteral("sample 2"),
                           runEventLine(events[0]), runEventLine(events[1])}));
    // Saving what was read gives the same lines again.
    const QStringList once = sideFileLines(notes, events);
    EXPECT_EQ(sideFileLines(once, events), once);
    EXPECT_EQ(sideFileLines({}, {}), QStringList{});
}

TEST_F(RunEventsTest, OnlyARecordingRunTakesEvents) {
    recordRunEvent(RunEventKind::Pause);
    EXPECT_TRUE(runEvents().isEmpty());

    recording(true);
    recordRunEvent(RunEventKind::Note, QStringLiteral("  two   words "), 1.5);
    ASSERT_EQ(runEvents().size(), 1);
    EXPECT_EQ(runEvents()[0].text, QStringLiteral("two words"));
    EXPECT_DOUBLE_EQ(runEvents()[0].minutes, 1.5);
    EXPECT_EQ(added_.size(), 1);

    // The run's own clock when no time is given.
    kineticRun().startTime = KineticRun::Clock::now() - std::chrono::seconds(90);
    recordRunEvent(RunEventKind::Pause);
    ASSERT_EQ(runEvents().size(), 2);
    EXPECT_NEAR(runEvents()[1].minutes, 1.5, 0.05);

    measureState().Stopped = true; // the run ended
    recordRunEvent(RunEventKind::Continue);
    EXPECT_EQ(runEvents().size(), 2);

    const int before = resets_;
    clearRunEvents();
    EXPECT_TRUE(runEvents().isEmpty());
    EXPECT_EQ(resets_, before + 1);
}

// A set point turned step by step is one change: the newest value within a few seconds takes
// the place of the last one for the same heater.
TEST_F(RunEventsTest, SetPointStepsMakeOneEvent) {
    recording(true);
    recordRunEvent(RunEventKind::SetPoint, setPointEventText(1, 25.0), 1.0);
    recordRunEvent(RunEventKind::SetPoint, setPointEventText(1, 25.1), 1.02);
    recordRunEvent(RunEventKind::SetPoint, setPointEventText(0, 30.0), 1.03);
    recordRunEvent(RunEventKind::SetPoint, setPointEventText(1, 0.0), 3.0);
    ASSERT_EQ(runEvents().size(), 3);
    EXPECT_EQ(runEvents()[0].text, QStringLiteral("cell 25.1 C"));
    EXPECT_DOUBLE_EQ(runEvents()[0].minutes, 1.02);
    EXPECT_EQ(runEvents()[1].text, QStringLiteral("sensor0 30.0 C"));
    EXPECT_EQ(runEvents()[2].text, QStringLiteral("cell off"));
}

// Each pause is one gap, before the first point after it: in a run (the pause lies between two
// points, or the point being read when it was pressed is stamped after it) and in a file read
// back, whose times are rounded to tenths of a second.
TEST_F(RunEventsTest, EachPauseIsOneGapBeforeThePointAfterIt) {
    struct Case {
        const char* what;
        std::vector<double> seconds; // times of points 1, 2, ...
        std::vector<std::pair<RunEventKind, double>> events;
        QList<int> gaps;
    };
    using K = RunEventKind;
    const Case cases[] = {
        {"between two points", {0, 1, 2, 9, 10}, {{K::Pause, 2.5}, {K::Continue, 8.9}}, {4}},
        {"the point read during the pause",
         {0, 1, 9, 10},
         {{K::Pause, 1.01}, {K::Continue, 8.99}},
         {3}},
        // Points at 0.96 and 9.04 s written as 1.0 and 9.0: both ends of the pause (0.98 and
        // 9.02 s) now lie outside the interval that holds it.
        {"rounded times", {0, 1.0, 9.0, 10.0}, {{K::Pause, 0.98}, {K::Continue, 9.02}}, {3}},
        {"two pauses",
         {0, 1, 5, 6, 9},
         {{K::Pause, 1.5}, {K::Continue, 4.5}, {K::Pause, 6.5}, {K::Continue, 8}},
         {3, 5}},
        {"ended in its pause", {0, 1, 2}, {{K::Pause, 1.5}}, {3}},
        {"a pause after the last point", {0, 1, 2}, {{K::Pause, 5}, {K::Continue, 6}}, {}},
        {"other events break nothing",
         {0, 1, 2},
         {{K::Inject, 0.5}, {K::PumpPause, 1.5}, {K::Continue, 1.7}},
         {}},
    };
    for (const Case& c : cases) {
        QList<RunEvent> events;
        for (const auto& [kind, s] : c.events)
            events << event(s / 60, kind);
        const auto minutes = [&c](int i) { return c.seconds[std::size_t(i - 1)] / 60; };
        const int last = int(c.seconds.size());
        EXPECT_EQ(pauseGapPoints(events, 1, last, minutes), c.gaps) << c.what;
    }
}

TEST_F(RunEventsTest, LabelsAreShort) {
    EXPECT_EQ(runEventLabel(event(0, RunEventKind::Pause)), QStringLiteral("Pause"));
    EXPECT_EQ(runEventLabel(event(0, RunEventKind::SetPoint, QStringLiteral("cell 25.0 C"))),
              QStringLiteral("Set point cell 25.0 C"));
    EXPECT_EQ(runEventLabel(event(0, RunEventKind::Note, QStringLiteral("buffer B"))),
              QStringLiteral("buffer B"));
    EXPECT_EQ(runEventLabel(event(0, RunEventKind::Note)), QStringLiteral("Note"));
    const QString longLabel = runEventLabel(
        event(0, RunEventKind::Inject, QStringLiteral("pump 1: 1000 ul at 500 ul/min")));
    EXPECT_EQ(longLabel.size(), 24);
    EXPECT_TRUE(longLabel.endsWith(QStringLiteral("...")));
}

} // namespace
