/*
 * Tests the prism calibration logic without windows: the extremum search over a curve buffer, the
 * unit conversions and label texts, the whole SBCal1Click procedure, the PID read and write, the
 * scanner moves and the set-prism prompt. The procedure tests run against a SimulatedLink. A
 * RecordingCalibration stands in for the windows and counts what it is asked to do. A
 * ScopedMessageResponder answers each question from the text it shows. The fixture saves the
 * global settings and sets known channels and a correction of -3, so each test can check whether
 * the procedure changed or restored them. It puts them back afterwards.
 */
#include "config/prism_calibration.h"
#include "link/commands.h"
#include "link/reply.h"
#include "link/transport.h"
#include "platform/messages.h"
#include "state/curve_state.h"
#include "state/measure_state.h"
#include "state/settings.h"
#include "support/simulated_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A curve buffer with positions 3, 6, 9, ... and a row filled from a function of the index.
struct Curve {
    // Row 0 gets position 3 * (i + 1), so index i lies at position 3i + 3: index 19 is position
    // 60, and a 62-point curve ends at 186.
    explicit Curve(int count, const std::function<int(int)>& value) : count(count) {
        for (int i = 0; i < count; ++i) {
            buffer.set(0, i, 3 * (i + 1));
            buffer.set(1, i, value(i));
        }
    }
    CurveBuffer buffer;
    int count;
};

TEST(FindExtremum, FirstExtremumInTheWindowAndTheMiddleOfItsFlatRun) {
    // Gives a value function that is depth inside from..to and 2000 everywhere else, so the dip is
    // the only minimum.
    auto dipAt = [](int from, int to, int depth = 500) {
        return [=](int i) { return i >= from && i <= to ? depth : 2000; };
    };
    struct Case {
        const char* what;
        int count;
        std::function<int(int)> value;
        SearchWindow window;
        bool minimum;
        // nullopt means findExtremum must return nothing for this case.
        std::optional<std::pair<int, int>> found; // first and last index of the extremum
    };
    const Case cases[] = {
        {"single point", 62, dipAt(19, 19), {0, 186}, true, std::pair{19, 19}},
        {"flat over 200..260", 400, dipAt(200, 260), {0, 1200}, true, std::pair{200, 260}},
        {"flat run cut at 100 points", 400, dipAt(200, 350), {0, 1200}, true, std::pair{200, 300}},
        {"first of two equal minima, run not carried over the bump",
         62,
         [](int i) { return i == 10 || i == 12 ? 400 : 2000; },
         {0, 186},
         true,
         std::pair{10, 10}},
        {"window leaves the deeper dip out",
         62,
         [](int i) { return i == 10   ? 100
                            : i == 40 ? 600
                                      : 2000; },
         {60, 186},
         true,
         std::pair{40, 40}},
        {"window beyond the scan: searched from the start",
         62,
         dipAt(30, 31),
         {400, 600},
         true,
         std::pair{30, 31}},
        {"maximum",
         62,
         [](int i) { return i == 25 ? 3000 : 1800; },
         {0, 186},
         false,
         std::pair{25, 25}},
        {"at the second point", 62, dipAt(1, 1), {0, 186}, true, std::nullopt},
        {"at the last but one point", 62, dipAt(61, 61), {0, 186}, true, std::nullopt},
        {"at the third and the last but two points",
         62,
         [](int i) { return i == 2 ? 100 : 2000; },
         {0, 186},
         true,
         std::pair{2, 2}},
        {"no value below full scale",
         62,
         [](int) { return FullScaleIntensity; },
         {0, 186},
         true,
         std::nullopt},
        {"window holding no point", 62, dipAt(19, 19), {22, 23}, true, std::nullopt},
    };
    for (const auto& c : cases) {
        const Curve curve(c.count, c.value);
        const auto e = findExtremum(curve.buffer, curve.count, 1, c.window, c.minimum);
        // ASSERT rather than EXPECT, because the lines below dereference found and e.
        ASSERT_EQ(e.has_value(), c.found.has_value()) << c.what;
        if (!e)
            continue;
        EXPECT_EQ(e->first, c.found->first) << c.what;
        EXPECT_EQ(e->last, c.found->second) << c.what;
        // The reported position is the middle of the run's positions: for 200..260 that is (603 +
        // 783) / 2 = 693.
        const double middle = (3 * (c.found->first + 1) + 3 * (c.found->second + 1)) / 2.0;
        EXPECT_DOUBLE_EQ(e->position, middle) << c.what;
    }
}

TEST(CalibrationUnits, CorrectionWindowAndTexts) {
    // The correction is the position difference divided by 6, rounded away from zero: 360 / 6 =
    // 60, 63 / 6 = 10.5 gives 11.
    EXPECT_EQ(correctionFromPositions(10800, 11160), 60);
    EXPECT_EQ(correctionFromPositions(60, 120), 10);
    EXPECT_EQ(correctionFromPositions(120, 60), -10);
    EXPECT_EQ(correctionFromPositions(60, 123), 11); // 10.5 rounds away from zero

    // The chart shows position / 60: one degree on the chart is 60 positions.
    const SearchWindow w = searchWindowFromChart(0.5, 2.016);
    // 0.5 * 60 = 30.
    EXPECT_EQ(w.first, 30);
    // 2.016 * 60 = 120.96, which comes out as 121.
    EXPECT_EQ(w.last, 121);

    // Three decimals are shown up to the tens, but 123.4567 keeps only two.
    const std::pair<double, const char*> labels[] = {
        {1.0, "Min= 1.000"},       {1.5, "Min= 1.500"},  {12.3456, "Min= 12.346"},
        {123.4567, "Min= 123.46"}, {0.05, "Min= 0.050"},
    };
    for (const auto& [x, text] : labels)
        EXPECT_EQ(markLabel(x), QString::fromUtf8(text)) << x;

    // The scroll text is the position divided by 20: 10 gives 0.5, 7 gives 0.35, 360 gives 18.
    const std::pair<int, const char*> positions[] = {
        {0, "0"}, {10, "0.5"}, {7, "0.35"}, {60, "3"}, {360, "18"}};
    for (const auto& [p, text] : positions)
        EXPECT_EQ(scrollPositionText(p), QString::fromUtf8(text)) << p;
}

// Records what the calibration asks of the windows; the search window is the one the operator
// would mark.
class RecordingCalibration : public CalibrationDisplay {
public:
    void prepareScan() override { ++prepared; }
    void restartCurves() override { ++scans; }
    void drawPoint(int) override { ++points; }
    // Returns the chart-unit window set in the field below; nullopt would mean the operator marked
    // nothing.
    std::optional<std::pair<double, double>> awaitSearchWindow() override { return window; }
    void markPosition(int k, double x) override { marks.emplace_back(k, x); }
    void clearMarkers() override { ++markersCleared; }
    void showIniDialog() override { ++iniDialogs; }
    void finish() override { ++finished; }

    // 0 to 3.1 on the chart is positions 0 to 186, the whole 62-point scan.
    std::optional<std::pair<double, double>> window = std::pair{0.0, 3.1};
    int prepared = 0, scans = 0, points = 0, markersCleared = 0, iniDialogs = 0, finished = 0;
    std::vector<std::pair<int, double>> marks;
};

class CalibrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept so TearDown can undo every settings change made by the test or the procedure.
        saved_ = settings();
        auto& s = settings();
        s.RepairMode = false;
        s.ForLabel = true;
        s.ChannelOn = {};
        // Channels 3 and 4 start off, so the tests can check that the procedure switches them off
        // again after the scan.
        s.ChannelOn[1] = s.ChannelOn[2] = s.ChannelOn[5] = true;
        s.BothChannels = true;
        // A value no test scan produces, so an unchanged -3 shows that nothing was written.
        s.positionCorrection = -3;
        measureState().MeasMode = ModeIdle;
        measureState().Stopped = true;
        // Passed to each SimulatedLink the tests build.
        config_.forLabel = true;
    }
    void TearDown() override {
        // Also restores channels and correction that the procedure may have changed.
        settings() = saved_;
        measureState().MeasMode = ModeIdle;
        measureState().Stopped = true;
    }

    // Where the simulated channel shows its minimum, on the scan's grid of 3 positions.
    static double simulatedMinimum(sim::Instrument& instrument, int channel) {
        // Walks the same 62 positions as the scan; the strict < keeps the first of equal minima.
        double best = 1e9, where = 0;
        for (int p = 3; p <= 186; p += 3) {
            const double v = instrument.intensity(channel, p, 0);
            if (v < best) {
                best = v;
                where = p;
            }
        }
        return where;
    }

    // Answers the calibration's questions: minimum search, no repeat, then the given answer to
    // "write?".
    static platform::Button answer(const platform::MessageRequest& r, platform::Button write) {
        // "No" to the maximum question makes the procedure search the mark as a minimum.
        if (r.text == prismtext::AskReperMaximum || r.text == prismtext::AskRepeat)
            return platform::Button::No;
        if (r.text.startsWith(prismtext::Correction))
            return write;
        // Every other question, including the search-window prompt, gets Yes.
        return platform::Button::Yes;
    }

    Settings saved_;
    sim::InstrumentConfig config_;
};

TEST_F(CalibrationTest, ScanFindsTheSimulatedMarkAndLaserAndComputesTheCorrection) {
    SimulatedLink link({}, config_);
    ASSERT_TRUE(link.ok()) << link.error();
    platform::ScopedMessageResponder responder(
        [](const platform::MessageRequest& r) { return answer(r, platform::Button::Yes); });
    RecordingCalibration display;
    // Runs the whole procedure synchronously, with questions answered by the responder and windows
    // by the display.
    const CalibrationResult result = SBCal1Click(display);

    const double reper = simulatedMinimum(link.instrument(), 3);
    const double laser = simulatedMinimum(link.instrument(), 4);
    ASSERT_TRUE(result.found) << responder.texts().join(" | ").toStdString();
    EXPECT_DOUBLE_EQ(result.ReperPos, reper);
    EXPECT_DOUBLE_EQ(result.LaserPos, laser);
    // Same rule as correctionFromPositions: the difference over 6, rounded.
    EXPECT_EQ(result.correction, std::lround((laser - reper) / 6));
    // The Yes to "write?" stores the correction in the settings.
    EXPECT_EQ(settings().positionCorrection, result.correction);
    // Follows from the No to the maximum question.
    EXPECT_TRUE(prismCalibration().ReperMinimum);

    const auto& m = measureState();
    EXPECT_EQ(m.CurvePointCount, 62);
    EXPECT_EQ(m.MeasMode, ModeCalibration);
    // The marker lines stand where the chart draws the found points (position / 60).
    ASSERT_EQ(display.marks.size(), 2u);
    // Marker 1 is the mark and marker 2 the laser, both in chart units (position / 60).
    EXPECT_EQ(display.marks[0], (std::pair{1, reper / 60}));
    EXPECT_EQ(display.marks[1], (std::pair{2, laser / 60}));
    // Only a successful, written calibration opens the ini dialog once.
    EXPECT_EQ(display.iniDialogs, 1);
    EXPECT_EQ(display.scans, 1);
    EXPECT_EQ(display.finished, 1);

    // The texts asked, in order, with the correction found.
    const QStringList expected{prismtext::AskReperMaximum, prismtext::AskRepeat,
                               prismtext::MarkSearchWindow, correctionQuestion(result.correction)};
    EXPECT_EQ(responder.texts(), expected);

    // The channels come back as they were, channel 4 off.
    const auto& on = settings().ChannelOn;
    EXPECT_TRUE(on[1] && on[2] && on[5]);
    EXPECT_FALSE(on[3] || on[4]);
    // The procedure leaves the measurement stopped.
    EXPECT_TRUE(m.Stopped);

    // Per point channel 3 and channel 4 are each selected and read.
    const auto trace = link.server().trace();
    // Locates the first frame of the scan proper; each point's frames follow it.
    const auto at = std::find_if(trace.begin(), trace.end(), [](const auto& e) {
        return e.bytes == Bytes{0x55, 3, 0x0C};
    });
    ASSERT_NE(at, trace.end());
    // One start frame plus four frames for each of the 62 points, 249 in all.
    ASSERT_GE(trace.end() - at, 1 + 4 * 62);
    for (int p = 0; p < 62; ++p) {
        const auto f = at + 1 + 4 * p;
        EXPECT_EQ(f[0].bytes, (Bytes{0x55, 3, 0x04})) << p;
        // The same read frame follows each of the two selection frames.
        EXPECT_EQ(f[1].bytes, (Bytes{0x55, 2, 0x01, 0, 0})) << p;
        EXPECT_EQ(f[2].bytes, (Bytes{0x55, 3, 0x08})) << p;
        EXPECT_EQ(f[3].bytes, (Bytes{0x55, 2, 0x01, 0, 0})) << p;
    }
}

TEST_F(CalibrationTest, AMarkOutsideTheSearchWindowIsNotFoundAndAbandoningKeepsTheCorrection) {
    SimulatedLink link({}, config_);
    ASSERT_TRUE(link.ok()) << link.error();
    platform::ScopedMessageResponder responder([](const platform::MessageRequest& r) {
        if (r.text == prismtext::ReperMinimumNotFound)
            return platform::Button::No;
        return answer(r, platform::Button::Yes);
    });
    RecordingCalibration display;
    // A window over the first scan point only: whatever it holds lies at the scan's edge.
    display.window = std::pair{0.0, 0.1};
    const CalibrationResult result = SBCal1Click(display);

    EXPECT_FALSE(result.found);
    // A failed search must not touch the stored correction.
    EXPECT_EQ(settings().positionCorrection, -3);
    EXPECT_TRUE(display.marks.empty());
    // The ini dialog belongs only to the successful path.
    EXPECT_EQ(display.iniDialogs, 0);
    EXPECT_TRUE(responder.texts().contains(prismtext::ReperMinimumNotFound));
    // Channel 5 stays on and the laser channel is off even on failure.
    EXPECT_TRUE(settings().ChannelOn[5]);
    EXPECT_FALSE(settings().ChannelOn[4]);
}

// The adapter pulled as a data read goes out: the loss is the one error reported, the stop it
// brings (as the main window makes it) ends the scan, and no correction is written.
TEST_F(CalibrationTest, APortVanishingDuringTheScanIsReportedOnceAndWritesNothing) {
    SimulatedLink link({}, config_);
    ASSERT_TRUE(link.ok()) << link.error();
    // Without this handler nothing would set Stopped, and the scan would go on after the port is
    // gone.
    const auto stop = QObject::connect(&Transport::instance(), &Transport::portLost,
                                       [] { measureState().Stopped = true; });
    // After the scan the operator gives up (Cancel to "repeat?").
    platform::ScopedMessageResponder responder([](const platform::MessageRequest& r) {
        return r.text == prismtext::AskRepeat ? platform::Button::Cancel
                                              : answer(r, platform::Button::Yes);
    });
    // The simulated port goes away on the second frame, during the data reads.
    link.server().vanishOnFrame(2);
    RecordingCalibration display;
    const CalibrationResult result = SBCal1Click(display);
    // Removes the handler so it cannot fire in later tests that use the singleton transport.
    QObject::disconnect(stop);

    EXPECT_FALSE(result.found);
    EXPECT_EQ(settings().positionCorrection, -3);
    const QStringList texts = responder.texts();
    // Exactly three texts: the loss is reported once and not again for each read that follows.
    ASSERT_EQ(texts.size(), 3) << texts.join(" | ").toStdString();
    EXPECT_EQ(texts[0], prismtext::AskReperMaximum);
    EXPECT_TRUE(texts[1].startsWith("The connection to the instrument was lost"));
    EXPECT_EQ(texts[2], prismtext::AskRepeat);
}

TEST_F(CalibrationTest, CancelAfterTheScanEndsWithoutAResult) {
    SimulatedLink link({}, config_);
    ASSERT_TRUE(link.ok()) << link.error();
    platform::ScopedMessageResponder responder([](const platform::MessageRequest& r) {
        if (r.text == prismtext::AskRepeat)
            return platform::Button::Cancel;
        // Yes to the first question makes the search a maximum, which is why ReperMinimum ends
        // false.
        return platform::Button::Yes; // search the mark as a maximum
    });
    RecordingCalibration display;
    const CalibrationResult result = SBCal1Click(display);
    EXPECT_FALSE(result.found);
    EXPECT_FALSE(prismCalibration().ReperMinimum);
    EXPECT_EQ(settings().positionCorrection, -3);
    EXPECT_EQ(responder.texts(), (QStringList{prismtext::AskReperMaximum, prismtext::AskRepeat}));
    // Even a cancelled run calls finish once.
    EXPECT_EQ(display.finished, 1);
    // The presence test after the cancel is the last frame.
    EXPECT_EQ(link.server().trace().back().bytes, (Bytes{0x55, 4}));
}

// Escape or a closed box answers Cancel (or nothing at all): the calibration ends there. On the
// first question nothing has changed yet: no scan, no channel switched, nothing sent.
TEST_F(CalibrationTest, EscapeOrAClosedBoxEndsTheProcedure) {
    // Each case names the question that gets the given answer and how many scans must have run by
    // then.
    struct Case {
        const char* what;
        QString cancelledAt;
        platform::Button answer;
        int scans;
    };
    const Case cases[] = {
        {"Escape on the first question", prismtext::AskReperMaximum, platform::Button::Cancel, 0},
        {"first question closed", prismtext::AskReperMaximum, platform::Button::None, 0},
        {"Escape on the search window", prismtext::MarkSearchWindow, platform::Button::Cancel, 1},
        {"search window box closed", prismtext::MarkSearchWindow, platform::Button::None, 1},
        {"closed repeat question", prismtext::AskRepeat, platform::Button::None, 1},
        {"closed not-found question", prismtext::ReperMinimumNotFound, platform::Button::None, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimulatedLink link({}, config_);
        ASSERT_TRUE(link.ok()) << link.error();
        QList<platform::MessageRequest> asked;
        platform::ScopedMessageResponder responder([&](const platform::MessageRequest& r) {
            asked << r;
            if (r.text == c.cancelledAt)
                return c.answer;
            return answer(r, platform::Button::Yes);
        });
        RecordingCalibration display;
        // Without this the not-found question would never be asked, and its case could not be
        // reached.
        display.window = std::pair{0.0, 0.1}; // nothing to find: "not found" is asked
        // Copied so the first-question cases can prove that no channel was switched.
        const auto onBefore = settings().ChannelOn;
        const CalibrationResult result = SBCal1Click(display);

        EXPECT_FALSE(result.found);
        EXPECT_EQ(settings().positionCorrection, -3);
        EXPECT_EQ(display.scans, c.scans);
        EXPECT_EQ(display.iniDialogs, 0);
        // The cancelled question must be the last one shown.
        EXPECT_EQ(asked.back().text, c.cancelledAt) << "nothing is asked after the cancel";
        if (c.scans == 0) {
            EXPECT_EQ(display.prepared, 0);
            EXPECT_EQ(settings().ChannelOn, onBefore);
            EXPECT_EQ(measureState().MeasMode, ModeIdle);
            EXPECT_TRUE(link.server().trace().empty());
        } else {
            // The channels come back, the laser channel off.
            EXPECT_TRUE(settings().ChannelOn[1] && settings().ChannelOn[2]);
            EXPECT_FALSE(settings().ChannelOn[4]);
            EXPECT_EQ(display.finished, 1);
        }
        EXPECT_TRUE(measureState().Stopped);
        // Cases share one fixture, so the mode is reset for the next case here; SetUp runs once
        // per test, not per case.
        measureState().MeasMode = ModeIdle;
    }
}

// Every question offers a way out that is not "No": Cancel where No would go on.
TEST_F(CalibrationTest, QuestionsOfferCancelAndSpeakEnglishToo) {
    SimulatedLink link({}, config_);
    ASSERT_TRUE(link.ok()) << link.error();
    QList<platform::MessageRequest> asked;
    platform::ScopedMessageResponder responder([&](const platform::MessageRequest& r) {
        asked << r;
        // No to every question after the maximum one, including "write?", so four questions are
        // asked.
        return answer(r, platform::Button::No);
    });
    RecordingCalibration display;
    SBCal1Click(display);
    ASSERT_EQ(asked.size(), 4);
    EXPECT_TRUE(asked[0].buttons & platform::CancelButton); // search for a maximum?
    EXPECT_TRUE(asked[1].buttons & platform::CancelButton); // repeat?
    EXPECT_TRUE(asked[2].buttons & platform::CancelButton); // mark the search window
    // Each Russian question keeps its text and has an English line under it.
    const QString russian[] = {
        QStringLiteral("Ищем максимум репера?"), QStringLiteral("     Повторить?"),
        QStringLiteral("Нажмите \"Yes\" и \nОтметьте окно поиска"), QStringLiteral("Коррекция = ")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(asked[i].text.startsWith(russian[i])) << i;
        // The last line of the text is the English line.
        const QString english = asked[i].text.section('\n', -1);
        EXPECT_FALSE(english.isEmpty()) << i;
        // The English line must be plain ASCII.
        EXPECT_TRUE(std::all_of(english.begin(), english.end(), [](QChar ch) {
            return ch.unicode() < 128;
        })) << english.toStdString();
    }
    // The question puts the value, the Russian question and the English line on three lines.
    EXPECT_EQ(asked[3].text,
              QStringLiteral("Коррекция = %1\nЗаписываем?\nCorrection = %1. Write it?")
                  .arg(settings().positionCorrection));
    EXPECT_TRUE(prismtext::SetPrism.startsWith(
        QStringLiteral("Установите призму и произведите калибровку установки\n")));
}

TEST_F(CalibrationTest, PidValuesWrittenAreReadBack) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    std::array<std::int32_t, 3> values{};
    {
        platform::ScopedMessageResponder responder(platform::Button::Yes);
        ASSERT_TRUE(sbReadClick(values));
        // The first read must give the instrument's stored PID values.
        EXPECT_EQ(values, link.instrument().snapshot(0).pid);
        // Writing back what was read sends exactly those values, most significant byte first.
        ASSERT_TRUE(sbWriteClick(values));
        const auto v = link.instrument().snapshot(0).pid;
        EXPECT_EQ(v, values);

        // Chosen so the encoding shows: 1000000 is 0x000F4240 and 70000 is 0x00011170, each sent
        // as four bytes.
        const std::array<std::int32_t, 3> written{1000000, 0, 70000};
        ASSERT_TRUE(sbWriteClick(written));
        std::array<std::int32_t, 3> read{};
        ASSERT_TRUE(sbReadClick(read));
        EXPECT_EQ(read, written);
        // A read ends with this frame.
        EXPECT_EQ(link.server().trace().back().bytes, (Bytes{0x55, 7}));
        const auto& frames = link.server().trace();
        // The write frame just before the read: two header bytes, then the three values of four
        // bytes each.
        EXPECT_EQ(frames[frames.size() - 2].bytes,
                  (Bytes{0x55, 35, 0, 0x0F, 0x42, 0x40, 0, 0, 0, 0, 0, 0x01, 0x11, 0x70}));
        // Only the two writes ask the question; the reads ask nothing.
        EXPECT_EQ(responder.texts(), (QStringList{prismtext::Question, prismtext::Question}));
    }
    // "No" to the question sends nothing.
    platform::ScopedMessageResponder no(platform::Button::No);
    const auto before = link.server().trace().size();
    // A declined write returns false.
    EXPECT_FALSE(sbWriteClick({1, 2, 3}));
    EXPECT_EQ(link.server().trace().size(), before);
}

TEST_F(CalibrationTest, ScannerMovesByTheScrollPositionAndToTheEnd) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    platform::ScopedMessageResponder responder;
    // Each key press sends a move of 60 with the low byte first, then one more frame.
    SBar1KeyDown(60);
    SBar1KeyDown(60);
    // "To end" first sends the same frame as the presence test, then a move.
    SB1Click();
    const std::vector<Bytes> expected{
        {0x55, 2, 0x00, 60, 0}, {0x55, 5}, {0x55, 2, 0x00, 60, 0}, {0x55, 5}, {0x55, 4},
        {0x55, 2, 0x00, 60, 0},
    };
    std::vector<Bytes> sent;
    for (const auto& e : link.server().trace())
        sent.push_back(e.bytes);
    EXPECT_EQ(sent, expected);
    // No scan may be left marked active after the moves.
    EXPECT_FALSE(measureState().ScanActive);
    EXPECT_TRUE(responder.texts().isEmpty()) << responder.texts().join(" | ").toStdString();
}

TEST_F(CalibrationTest, SetPrismTellsTheOperatorThenOpensTheIniDialog) {
    platform::ScopedMessageResponder responder;
    int dialogs = 0;
    // The callback stands in for the ini dialog and checks that the SetPrism text was shown before
    // it opened.
    SBSetPrClick([&] {
        EXPECT_EQ(responder.texts(), QStringList{prismtext::SetPrism});
        ++dialogs;
    });
    EXPECT_EQ(dialogs, 1);
}

} // namespace
