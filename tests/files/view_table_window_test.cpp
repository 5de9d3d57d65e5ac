#include "app/program_fixture.h"

#include "app/window_wiring_ui.h"
#include "curve/curve_windows_ui.h"
#include "files/file_windows_ui.h"
#include "files/view_file.h"
#include "files/view_window.h"
#include "platform/chart_widget.h"
#include "platform/messages.h"

namespace {

using platform::Button;
using platform::ScopedMessageResponder;

QString fixture(const char* name) {
    return QStringLiteral(KORVANE_TEST_DATA "/") + QLatin1String(name);
}

class ViewTableTest : public ProgramTest {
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
            ScopedMessageResponder yes(Button::Yes);
            closeProgram();
        }
        setCurveWindows(nullptr);
        ProgramTest::TearDown();
    }
};

} // namespace

// A table of sensorgrams from other software opens in the View window beside kinetics files:
// one series per curve, in minutes; a window that shows SPR curves refuses it.
TEST_F(ViewTableTest, ViewWindowOpensASensorgramTable) {
    form().aViewing->trigger();
    TKineticGraph* view = fileWindows()->viewWindow();
    ASSERT_NE(view, nullptr);
    ScopedMessageResponder answers;

    ASSERT_TRUE(view->AddFileNamed(fixture("t200/sensorgrams_extract.txt")));
    EXPECT_TRUE(answers.texts().isEmpty()) << answers.texts().join('|').toStdString();
    EXPECT_EQ(view->chart()->title(), "sensorgrams_extract.txt");
    ASSERT_EQ(view->chart()->seriesCount(), 5);
    EXPECT_EQ(view->chart()->seriesTitle(0), "1-sensorgrams_extract.txt Cycle: 18 AE.A244 12.5");
    EXPECT_EQ(view->chart()->pointCount(4), 841);
    // The first row of the last curve: -59.96 s, -0.19574.
    EXPECT_DOUBLE_EQ(view->chart()->point(4, 0).x(), -59.96 / 60.0);
    EXPECT_DOUBLE_EQ(view->chart()->point(4, 0).y(), -0.19574);

    // A kinetics file goes beside it; a curve file does not.
    ASSERT_TRUE(view->AddFileNamed(fixture("files/temperature.sp2")));
    EXPECT_EQ(view->chart()->seriesCount(), 7);
    EXPECT_EQ(view->chart()->title(), "sensorgrams_extract.txt || temperature.sp2");
    EXPECT_FALSE(view->AddFileNamed(fixture("files/curve.sp1")));
    EXPECT_EQ(answers.texts(), QStringList{kViewKineticsMismatch});

    view->ClearClick();
    ASSERT_TRUE(view->AddFileNamed(fixture("files/curve.sp1")));
    EXPECT_FALSE(view->AddFileNamed(fixture("t200/sensorgrams_extract.txt")));
    EXPECT_EQ(answers.texts().last(), kViewCurveMismatch);
    EXPECT_EQ(view->chart()->seriesCount(), 2);
}
