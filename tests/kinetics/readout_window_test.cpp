/*
 * Checks that the X and Y result labels of the kinetics and subsidiary chart windows grow to show
 * their whole text. expectWholeTexts measures each label against its font and checks the labels'
 * placement in chart coordinates. Each test sets texts of different lengths and checks again. The
 * kinetics test also checks that short texts keep the 80 x 17 size and that the labels follow the
 * corner after a resize.
 */
#include "app/kinetics_program_fixture.h"

#include "kinetics/kinetics_window.h"
#include "kinetics/kinetics_windows_ui.h"
#include "kinetics/subsidiary_window.h"
#include "platform/chart_widget.h"
#include "platform/messages.h"

#include <QApplication>
#include <QLabel>

namespace {

using platform::ScopedMessageResponder;

// Both panels show their whole text, side by side in the chart's bottom-left corner.
void expectWholeTexts(QLabel* x, QLabel* y, const QWidget* chart) {
    // Lets the resizing and moving that setText queued take effect before anything is measured.
    QApplication::processEvents();
    for (QLabel* p : {x, y}) {
        const int needed = p->fontMetrics().horizontalAdvance(p->text());
        EXPECT_GE(p->contentsRect().width(), needed) << p->text().toStdString();
        EXPECT_GE(p->width(), 80);
        EXPECT_GE(p->height(), 17);
    }
    // Maps both labels into the chart's coordinates, so their corners can be compared with each
    // other and with the chart's height.
    const QRect rx(x->mapTo(chart, QPoint(0, 0)), x->size());
    const QRect ry(y->mapTo(chart, QPoint(0, 0)), y->size());
    EXPECT_LE(rx.right(), ry.left()) << "the panels overlap";
    EXPECT_EQ(rx.left(), 2);
    // QRect::bottom() is top + height - 1, so this leaves two pixel rows below each label.
    EXPECT_EQ(rx.bottom(), chart->height() - 3);
    EXPECT_EQ(ry.bottom(), chart->height() - 3);
}

class ReadoutTest : public KineticsProgramTest {
protected:
    void SetUp() override {
        KineticsProgramTest::SetUp();
        ScopedMessageResponder quiet;
        ASSERT_TRUE(startProgram({}));
    }
};

// The tools' results were cut to 80 x 17 pixels ("dY_d=329.0(").
TEST_F(ReadoutTest, KineticsToolResultsAreShownWhole) {
    TSPR2& w = kineticsWindows()->ensure();
    w.PanX->show();
    w.PanY->show();
    w.PanX->setText(QStringLiteral("dX_d=12.3456"));
    w.PanY->setText(QStringLiteral("dY_d=329.0000"));
    expectWholeTexts(w.PanX, w.PanY, w.chart());
    w.PanX->setText(QStringLiteral("Delta Y_d (r)="));
    w.PanY->setText(QStringLiteral("-123456.7890"));
    expectWholeTexts(w.PanX, w.PanY, w.chart());
    // Short texts keep the old size.
    w.PanX->setText(QStringLiteral("X= 1"));
    w.PanY->setText(QStringLiteral("Y= 2"));
    QApplication::processEvents();
    // 80 is the smallest width expectWholeTexts accepts, so a short text must not shrink the label
    // below it.
    EXPECT_EQ(w.PanX->width(), 80);
    // Still in the corner after the window changed size.
    w.parentWidget()->resize(w.parentWidget()->size() + QSize(40, 30));
    QApplication::processEvents();
    expectWholeTexts(w.PanX, w.PanY, w.chart());
}

TEST_F(ReadoutTest, SubsidiaryToolResultsAreShownWhole) {
    TSubsidiary& w = kineticsWindows()->ensureSubsidiary();
    // Stops the window's own sampling so it cannot run between the texts set here and the checks.
    w.TimerPeriod.stop();
    w.PanX->show();
    w.PanY->show();
    w.PanX->setText(QStringLiteral("Gradient= "));
    w.PanY->setText(QStringLiteral("-1234.567"));
    expectWholeTexts(w.PanX, w.PanY, w.chart());
    w.PanX->setText(QStringLiteral("dX=1234.5678"));
    w.PanY->setText(QStringLiteral("dY=-0.1234"));
    expectWholeTexts(w.PanX, w.PanY, w.chart());
}

} // namespace
