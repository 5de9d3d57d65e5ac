/*
 * Tests the options helpers: the spin-edit step rules, range helpers, refractive-index list
 * editing and parsing, and the commit of the dialog's edited Values copy into settings() and
 * monitorState(). Pure helpers are driven through case tables, with each case's name or input
 * streamed into the failure message. OptionsTest resets the shared settings, monitor state and
 * exchange before each test, so no test sees values left by another. A commit test first calls
 * load() to copy the current settings into a Values, then edits it and calls commitSettings,
 * commitIndices or closingCheck, and reads the globals back.
 */
#include "config/options.h"

#include "link/reply.h"
#include "state/monitor_state.h"
#include "state/settings.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace options;

// Resets the process-wide state that load() reads and the commits write.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings() = Settings{};
        monitorState() = MonitorState{};
        exchange() = Exchange{};
    }
    void TearDown() override {
        settings() = Settings{};
        monitorState() = MonitorState{};
    }
};

// One press of the spin edit's arrow: the value moves by the current step within the range,
// then the rule runs on the new value.
SpinState press(StepRule rule, SpinRange range, SpinState state, int direction) {
    // The move is clamped to the range before the rule runs. In the delay top case, 1190+10 gives
    // 1200, and the next press gives 1210, which clamps back to 1200.
    const int moved =
        std::clamp(state.value + direction * state.step, range.minimum, range.maximum);
    return applyStepRule(rule, moved);
}

struct StepCase {
    const char* name;
    StepRule rule;
    SpinRange range;
    int start;
    // Each entry is one arrow press, applied in order.
    std::vector<int> presses; // +1 up, -1 down
    // Same length as presses, with one expected value per press.
    std::vector<int> values;  // the value after each press
};

TEST(OptionsStepRule, ArrowPressesFollowTheFineAndCoarseSteps) {
    // Traces follow the rule's snapping. For delay, 10 has step 1, so up gives 11, which the rule
    // snaps to 20 with step 10; the next press gives 30. For the period, 10 up gives 11, which
    // snaps back to 10 but now with step 10, so the second press reaches 20. Going down from 20
    // with step 10 gives 10, where the step drops to 1, so the next press gives 9.
    const StepCase cases[] = {
        {"delay up from 10", StepRule::Delay, DelayRange, 10, {+1, +1}, {20, 30}},
        {"delay down from 20", StepRule::Delay, DelayRange, 20, {-1, -1}, {10, 9}},
        {"delay at its bounds", StepRule::Delay, DelayRange, 2, {-1, -1}, {1, 1}},
        {"delay top", StepRule::Delay, DelayRange, 1190, {+1, +1}, {1200, 1200}},
        {"period up from 10", StepRule::AutoPeriod, AutoPeriodRange, 10, {+1, +1}, {10, 20}},
        {"period down from 20", StepRule::AutoPeriod, AutoPeriodRange, 20, {-1, -1}, {10, 9}},
        {"period top", StepRule::AutoPeriod, AutoPeriodRange, 110, {+1, +1}, {120, 120}},
    };
    for (const StepCase& c : cases) {
        // The start value goes through the rule first, so the first press uses the step the rule
        // gives for it.
        SpinState s = applyStepRule(c.rule, c.start);
        for (std::size_t i = 0; i < c.presses.size(); ++i) {
            s = press(c.rule, c.range, s, c.presses[i]);
            EXPECT_EQ(s.value, c.values[i]) << c.name << ", press " << i + 1;
        }
    }
}

TEST(OptionsStepRule, StepAndColourByValue) {
    struct Case {
        StepRule rule;
        int typed;
        SpinState expected;
    };
    // Each expected triple is value, step and red. Delay values up to 10 are red with step 1; 11
    // snaps to 20 and 12 stays put, both with step 10. For the period, 11 snaps down to 10 and is
    // still red with step 10, while 60 is not red.
    const Case cases[] = {
        {StepRule::Delay, 1, {1, 1, true}},          {StepRule::Delay, 10, {10, 1, true}},
        {StepRule::Delay, 11, {20, 10, false}},      {StepRule::Delay, 12, {12, 10, false}},
        {StepRule::AutoPeriod, 11, {10, 10, true}},  {StepRule::AutoPeriod, 9, {9, 1, true}},
        {StepRule::AutoPeriod, 60, {60, 10, false}},
    };
    for (const Case& c : cases) {
        const SpinState s = applyStepRule(c.rule, c.typed);
        EXPECT_EQ(s.value, c.expected.value) << c.typed;
        EXPECT_EQ(s.step, c.expected.step) << c.typed;
        EXPECT_EQ(s.red, c.expected.red) << c.typed;
    }
}

TEST(OptionsRanges, SubsidiaryPeriodMinimumAndCuttingPositions) {
    // With the flag set the given value comes back, even 2; without it the result here is 10.
    EXPECT_EQ(subsidiaryPeriodMinimum(true, 15), 15);
    EXPECT_EQ(subsidiaryPeriodMinimum(false, 15), 10);
    EXPECT_EQ(subsidiaryPeriodMinimum(true, 2), 2);

    // Cuttings 0, 10, 50, 100 and 200 map to positions 0 through 4.
    const std::pair<int, int> cuttings[] = {{0, 0}, {10, 1}, {50, 2}, {100, 3}, {200, 4}};
    for (auto [cutting, position] : cuttings)
        EXPECT_EQ(cuttingPosition(cutting, 2), position) << cutting;
    EXPECT_EQ(cuttingPosition(75, 2), 2); // not a step: the position stays
}

TEST(OptionsIndices, TypedValuesSelectAddOrReplace) {
    struct Case {
        const char* name;
        IndexList before;
        double typed;
        IndexList after;
    };
    // The rule checked, in order: an entry within 1e-4 is selected (1.61005 is 5e-5 from 1.61, so
    // entry 1); otherwise the first entry that is zero or negative takes the value; otherwise the
    // selected entry is overwritten.
    const Case cases[] = {
        {"matches an entry", {{1.46, 1.61, 0, 0, 0}, 1}, 1.4600, {{1.46, 1.61, 0, 0, 0}, 0}},
        {"within 1e-4", {{1.46, 1.61, 0, 0, 0}, 0}, 1.61005, {{1.46, 1.61, 0, 0, 0}, 1}},
        {"first free entry", {{1.46, 1.61, 0, 0, 0}, 1}, 1.333, {{1.46, 1.61, 1.333, 0, 0}, 2}},
        {"negative entry counts as free",
         {{1.46, -1, 1.5, 0, 0}, 0},
         1.7,
         {{1.46, 1.7, 1.5, 0, 0}, 1}},
        {"all full: replaces the selected",
         {{1.1, 1.2, 1.3, 1.4, 1.5}, 3},
         1.333,
         {{1.1, 1.2, 1.3, 1.333, 1.5}, 3}},
    };
    for (const Case& c : cases) {
        IndexList l = c.before;
        takeTypedIndex(l, c.typed);
        EXPECT_EQ(l.selected, c.after.selected) << c.name;
        // Five entries are compared, the size every case here uses.
        for (int i = 0; i < 5; ++i)
            EXPECT_DOUBLE_EQ(l.values[i], c.after.values[i]) << c.name << " entry " << i;
    }
}

TEST(OptionsIndices, ParsingAndFormatting) {
    // The default locale is restored after the loop so the German cases do not leak into later
    // tests.
    const QLocale saved;
    struct Case {
        QLocale::Language locale;
        const char* text;
        std::optional<double> value;
    };
    // Surrounding spaces are accepted. In English a comma is rejected, while in German both a
    // comma and a dot parse. Empty or non-numeric text gives nullopt.
    const Case cases[] = {
        {QLocale::English, " 1.3330 ", 1.333},   {QLocale::English, "1,400", std::nullopt},
        {QLocale::English, "abc", std::nullopt}, {QLocale::English, "", std::nullopt},
        {QLocale::German, "1,46", 1.46},         {QLocale::German, "1.46", 1.46},
    };
    for (const Case& c : cases) {
        QLocale::setDefault(QLocale(c.locale));
        EXPECT_EQ(parseIndex(c.text), c.value) << c.text;
    }
    QLocale::setDefault(saved);
    // Each entry is formatted with four decimals, zeros included.
    EXPECT_EQ(indexItems({{1.46, 1.616, 0, 0, 0}, 0}),
              (QStringList{"1.4600", "1.6160", "0.0000", "0.0000", "0.0000"}));
}

TEST_F(OptionsTest, OkCommitsTheEditedCopies) {
    settings().ChannelOn[1] = settings().ChannelOn[2] = true;
    // With settings just reset, load() gives the defaults checked below.
    Values v = load();
    EXPECT_EQ(v.l_st_sl, 10);
    EXPECT_EQ(v.l_i_auto, 60);
    EXPECT_TRUE(v.l_can1);
    EXPECT_EQ(v.amplificationX10, 10);

    v.l_st_sl = 20;
    v.l_i_auto = 5;
    v.l_a_fas2 = true;
    v.l_can2 = false;
    v.l_SubPeriod = 40;
    v.l_t_filter = true;
    v.l_t_KinAver = true;
    v.l_t_averSPR2 = 7;
    v.l_gbSubAver = true;
    v.l_numberAverSub = 9;
    v.LegShow1 = true;
    v.LegShow3 = true;
    v.l_LWidth = 3;
    v.l_gfPower = 11.5;
    v.showConst3 = false;
    v.forLabel = true;
    v.fullName = true;
    v.repair = false;
    v.laserControl = true;
    // Dialog fields map onto differently named settings. For example, l_st_sl goes to
    // kineticPeriod, l_a_fas2 to autoSaveOn, and l_gfPower goes to monitorState().BatteryAlarm
    // rather than settings(). Turning l_can2 off also clears BothChannels.
    commitSettings(v);

    const Settings& s = settings();
    EXPECT_EQ(s.kineticPeriod, 20);
    EXPECT_EQ(s.autoSavePeriod, 5);
    EXPECT_TRUE(s.autoSaveOn);
    EXPECT_TRUE(s.ChannelOn[1]);
    EXPECT_FALSE(s.ChannelOn[2]);
    EXPECT_FALSE(s.BothChannels);
    EXPECT_EQ(s.subsidiaryPeriod, 40);
    EXPECT_TRUE(s.kineticPeakFilter);
    EXPECT_TRUE(s.slopeAveraging);
    EXPECT_EQ(s.slopeAverLength, 7);
    EXPECT_TRUE(s.subsidiaryAveraging);
    EXPECT_EQ(s.subsidiaryAverNumber, 9);
    EXPECT_TRUE(s.legend[1]);
    EXPECT_TRUE(s.legend[3]);
    EXPECT_EQ(s.lineWidth, 3);
    EXPECT_DOUBLE_EQ(monitorState().BatteryAlarm, 11.5);
    EXPECT_FALSE(s.constantShown[3]);
    EXPECT_TRUE(s.ForLabel);
    EXPECT_TRUE(s.fullFileNames);
    EXPECT_FALSE(s.RepairMode);
    EXPECT_TRUE(s.LaserControl);
    // Values no control edits go back unchanged.
    EXPECT_EQ(s.optionsPeriod, 5);
    EXPECT_EQ(s.minimumAverLength, 1);
    EXPECT_DOUBLE_EQ(s.TemperCorr, kInitialTemperCorr);
    EXPECT_DOUBLE_EQ(monitorState().CellSetTemp[0], 20.0);
}

TEST_F(OptionsTest, SubsidiaryScalingIsCommittedOnlyWhenEdited) {
    // 0.35 loads as 4, because 3.5 tenths rounds up; 0.0123 volts loads as 12 millivolts.
    settings().subsidiaryGain = 0.35; // below the spin edit's range, from the device data
    settings().subsidiaryPedestal = 0.0123;
    Values v = load();
    EXPECT_EQ(v.amplificationX10, 4);
    EXPECT_EQ(v.pedestalMv, 12);
    // Without the edited flags the exact stored values survive, rather than the rounded 0.4 and
    // 0.012.
    commitSettings(v);
    EXPECT_DOUBLE_EQ(settings().subsidiaryGain, 0.35);
    EXPECT_DOUBLE_EQ(settings().subsidiaryPedestal, 0.0123);

    v.amplificationX10 = 15;
    v.amplificationEdited = true;
    v.pedestalMv = -250;
    v.pedestalEdited = true;
    // With the flags set, 15 tenths becomes a gain of 1.5, and -250 millivolts becomes -0.25.
    commitSettings(v);
    EXPECT_DOUBLE_EQ(settings().subsidiaryGain, 1.5);
    EXPECT_DOUBLE_EQ(settings().subsidiaryPedestal, -0.25);
}

TEST_F(OptionsTest, PrismChoiceResetsTheKineticsAxisUnlessItIsPrismZeroOrTwo) {
    // Each pair is a prism and the AxisUnit expected after starting from 2: prisms 0 and 2 keep
    // it, all others reset it to 0.
    const std::pair<int, int> cases[] = {{0, 2}, {1, 0}, {2, 2}, {3, 0}, {4, 0}};
    for (auto [prism, axis] : cases) {
        settings().AxisUnit = 2;
        Values v = load();
        v.prismIndex = prism;
        commitSettings(v);
        EXPECT_EQ(settings().Pr_index, prism);
        EXPECT_EQ(settings().AxisUnit, axis) << "prism " << prism;
    }
}

TEST_F(OptionsTest, TypedIndicesAreCommittedAndThePrismRecomputed) {
    settings().Pr_index = 3;
    settings().prismValid = false;
    Values v = load();
    // The prism is committed first, so commitIndices has prism 3 to recompute its index from
    // kPrismTable.
    v.prismIndex = 3;
    commitSettings(v);
    // The typed glass value is written at the selected entry 2.
    v.glass.selected = 2;
    // nullopt means both texts parsed and were committed.
    EXPECT_EQ(commitIndices(v, "1.333", "1.5700"), std::nullopt);
    const Settings& s = settings();
    EXPECT_EQ(s.immersionIndexSelected, 2);
    EXPECT_DOUBLE_EQ(s.immersionIndex[2], 1.333);
    EXPECT_EQ(s.glassIndexSelected, 2);
    EXPECT_DOUBLE_EQ(s.glassIndex[2], 1.57);
    EXPECT_EQ(exchange().ErrorCode, 50);
    EXPECT_TRUE(s.prismValid);
    EXPECT_DOUBLE_EQ(s.prismIndex, kPrismTable[3].refractiveIndex);
}

TEST_F(OptionsTest, ATextThatIsNoNumberStopsTheRestOfTheCommit) {
    {
        Values v = load();
        // The immersion text fails, so nothing is committed: the glass entry stays 0, the prism
        // stays invalid and ErrorCode stays 0.
        const auto error = commitIndices(v, "1,4x", "1.9");
        EXPECT_EQ(error, QStringLiteral("\"1,4x\" is not a valid number"));
        EXPECT_DOUBLE_EQ(settings().glassIndex[3], 0.0);
        EXPECT_FALSE(settings().prismValid);
        EXPECT_EQ(exchange().ErrorCode, 0);
    }
    {
        Values v = load();
        // Immersion is parsed and committed before the glass text, so only the glass part is lost.
        EXPECT_TRUE(commitIndices(v, "1.9", "glass").has_value());
        EXPECT_DOUBLE_EQ(settings().immersionIndex[2], 1.9); // committed before the glass
        EXPECT_EQ(settings().immersionIndexSelected, 2);
        EXPECT_FALSE(settings().prismValid);
    }
}

TEST_F(OptionsTest, ClosingCheckRefusesAZeroIndexAndKeepsAChannelOn) {
    Values v = load();
    // A selected entry of 0.0000 is refused.
    v.immersion.selected = 3; // 0.0000
    EXPECT_EQ(closingCheck(v), text::ZeroIndex);
    v.immersion.selected = 0;
    // A negative glass entry is refused as well, even with a valid immersion entry selected.
    v.glass.values[1] = -1.5;
    EXPECT_EQ(closingCheck(v), text::ZeroIndex);
    v.glass.values[1] = 1.616;

    settings().ChannelOn[1] = false;
    settings().ChannelOn[2] = false;
    // With both channels off, the check passes but turns channel 1 back on.
    EXPECT_EQ(closingCheck(v), std::nullopt);
    EXPECT_TRUE(settings().ChannelOn[1]);
    EXPECT_FALSE(settings().ChannelOn[2]);

    settings().ChannelOn[1] = false;
    settings().ChannelOn[2] = true;
    // With channel 2 on, channel 1 is left off.
    EXPECT_EQ(closingCheck(v), std::nullopt);
    EXPECT_FALSE(settings().ChannelOn[1]);
}

TEST_F(OptionsTest, ColourDefaults) {
    settings().curveColors = {1, 2, 3};
    settings().kineticsColors = {4, 5, 6};
    settings().subsidiaryColors = {7, 8, 9};
    settings().viewColor = 10;
    applyDefaultColors();
    // All three colour arrays get this same triple, and viewColor gets its last value.
    const std::array<int, 3> chart{14211288, 14211288, 16777215};
    EXPECT_EQ(settings().curveColors, chart);
    EXPECT_EQ(settings().kineticsColors, chart);
    EXPECT_EQ(settings().subsidiaryColors, chart);
    EXPECT_EQ(settings().viewColor, 16777215);
}

} // namespace
