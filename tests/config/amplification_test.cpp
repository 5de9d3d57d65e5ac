/*
 * Checks AmplificationTool, the logic behind the amplification window, without its widgets: level
 * changes, the two curve shifts, the cutting level and the full-curve box. The tool gets a redraw
 * callback that counts calls and writes its values to the shared settings(). The fixture saves and
 * restores those settings and sets level 1, zero shifts, full curve off and 62 curve points.
 * Change handlers return whether the value really changed, so a bar that only follows its partner
 * does nothing. With "Continuous" on, changes reach the instrument and curves at once; off, they
 * wait for btnOKClick while applyEnabled is set.
 */
#include "config/amplification.h"
#include "platform/messages.h"
#include "state/measure_state.h"
#include "state/settings.h"
#include "support/simulated_link.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

class AmplificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = settings();
        settings().AmplLevel = 1;
        settings().CurveShift = {0, 0};
        settings().fullCurve = false;
        settings().RepairMode = false;
        measureState().CurvePointCount = 62;
    }
    void TearDown() override { settings() = saved_; }

    // The callback only captures this and first runs after construction, by which time redraws
    // holds 0.
    AmplificationTool tool{{[this] { ++redraws; }}};
    int redraws = 0;
    Settings saved_;
};

TEST(AmplificationTexts, FactorsAndCuttingPositions) {
    // Levels 0 to 5 show the factors 1, 2, 5, 10, 20 and 50.
    const std::pair<int, const char*> factors[] = {{0, "1"},  {1, "2"},  {2, "5"},
                                                   {3, "10"}, {4, "20"}, {5, "50"}};
    for (const auto& [level, text] : factors)
        EXPECT_EQ(amplificationFactorText(level), QString::fromLatin1(text)) << level;

    // Exact cutting levels give positions 0 to 4; a value between two levels takes the higher
    // one's position (40 gives 2), above the last gives 4 and negatives give 0.
    const std::pair<int, int> cutting[] = {{0, 0},   {10, 1}, {50, 2},   {100, 3},
                                           {200, 4}, {40, 2}, {1000, 4}, {-5, 0}};
    for (const auto& [value, position] : cutting)
        EXPECT_EQ(cuttingPosition(value), position) << value;
}

TEST_F(AmplificationTest, LevelGoesToTheInstrumentAtOnceOnlyWhenContinuous) {
    SimulatedLink link;
    ASSERT_TRUE(link.ok()) << link.error();
    platform::ScopedMessageResponder responder;
    // FormCreate takes its start values from settings; fullCurve false leaves the box unchecked.
    tool.FormCreate();
    EXPECT_FALSE(tool.fullCurveBox);

    // Continuous: the level is sent at once.
    EXPECT_TRUE(tool.TrBarAmplChange(3));
    EXPECT_EQ(settings().AmplLevel, 3);
    EXPECT_EQ(link.instrument().snapshot(0).amplification, 3);
    EXPECT_FALSE(settings().fullCurve);
    EXPECT_FALSE(tool.applyEnabled);
    // The same position again changes nothing and sends nothing.
    const auto sent = link.server().trace().size();
    EXPECT_FALSE(tool.TrBarAmplChange(3));
    EXPECT_EQ(link.server().trace().size(), sent);

    // Level 0 shows the full curve whatever the box shows.
    EXPECT_TRUE(tool.TrBarAmplChange(0));
    EXPECT_TRUE(settings().fullCurve);
    // The last frame sent carries the level as its third byte, 0 here and 4 after Apply below.
    EXPECT_EQ(link.server().trace().back().bytes, (Bytes{0x55, 38, 0, 0}));

    // Without "Continuous" nothing goes out until "Apply".
    tool.ChBShowClick(false);
    const auto before = link.server().trace().size();
    EXPECT_TRUE(tool.TrBarAmplChange(4));
    // Leaving level 0 returns fullCurve to the unchecked box's state, even before Apply.
    EXPECT_FALSE(settings().fullCurve);
    EXPECT_TRUE(tool.applyEnabled);
    EXPECT_TRUE(tool.TrBarShiftChange(0, 300));
    EXPECT_EQ(link.server().trace().size(), before);
    EXPECT_EQ(redraws, 0);

    // btnOKClick gets both bar positions, stores them as CurveShift, redraws once and sends the
    // waiting level 4.
    tool.btnOKClick({300, 250});
    EXPECT_EQ(settings().CurveShift, (std::array<int, 2>{300, 250}));
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(link.instrument().snapshot(0).amplification, 4);
    EXPECT_EQ(link.server().trace().back().bytes, (Bytes{0x55, 38, 4, 0}));

    // Checking "Continuous" again disables "Apply".
    tool.ChBShowClick(true);
    EXPECT_FALSE(tool.applyEnabled);
    EXPECT_TRUE(responder.texts().isEmpty());
}

TEST_F(AmplificationTest, ShiftsFollowSynchroAndRedrawOnlyAScanOfMoreThanFivePoints) {
    // Each case sets synchro, continuous and the curve's point count, moves one bar to 400, then
    // checks the shifts, redraw count and Apply state.
    struct Case {
        const char* what;
        bool synchro;
        bool continuous;
        int points;
        int channel;
        std::array<int, 2> shifts;
        int redraws;
        bool apply;
    };
    // A redraw needs "Continuous" and more than five points: 6 points redraw, 5 do not.
    const Case cases[] = {
        {"synchro moves both", true, true, 62, 0, {400, 400}, 1, false},
        {"synchro from the second bar", true, true, 62, 1, {400, 400}, 1, false},
        {"without synchro only the moved one", false, true, 62, 1, {0, 400}, 1, false},
        {"six points redraw", false, true, 6, 0, {400, 0}, 1, false},
        {"five points do not", true, true, 5, 0, {400, 400}, 0, false},
        {"not continuous: Apply instead", true, false, 62, 0, {400, 400}, 0, true},
    };
    for (const auto& c : cases) {
        // Settings and the tool persist between iterations, so each case starts from zero shifts
        // and no redraws.
        settings().CurveShift = {0, 0};
        measureState().CurvePointCount = c.points;
        redraws = 0;
        tool.synchro = c.synchro;
        tool.ChBShowClick(c.continuous);
        EXPECT_TRUE(tool.TrBarShiftChange(c.channel, 400)) << c.what;
        EXPECT_EQ(settings().CurveShift, c.shifts) << c.what;
        EXPECT_EQ(redraws, c.redraws) << c.what;
        EXPECT_EQ(tool.applyEnabled, c.apply) << c.what;
        // A bar that only follows the other one (its value already set) changes nothing more.
        EXPECT_FALSE(tool.TrBarShiftChange(c.channel, 400)) << c.what;
        EXPECT_EQ(redraws, c.redraws) << c.what;
    }
    // Out-of-range positions are held to the bar's range.
    tool.synchro = false;
    // 5000 lies beyond the bar and is stored as MaxCurveShift.
    tool.TrBarShiftChange(0, 5000);
    EXPECT_EQ(settings().CurveShift[0], MaxCurveShift);
}

TEST_F(AmplificationTest, CuttingAndFullCurve) {
    // Each of the five positions stores the matching CuttingLevels entry.
    for (int position = 0; position < 5; ++position) {
        tool.TrBarCuttingChange(position);
        EXPECT_EQ(settings().cutting, CuttingLevels[static_cast<std::size_t>(position)]);
    }
    // A box click sets both the fullCurve setting and the tool's fullCurveBox.
    tool.chbFullCurveClick(true);
    EXPECT_TRUE(settings().fullCurve);
    EXPECT_TRUE(tool.fullCurveBox);
    tool.chbFullCurveClick(false);
    EXPECT_FALSE(settings().fullCurve);
}

} // namespace
