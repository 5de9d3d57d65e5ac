/*
 * Builds the series window and updates it through one run. begin() clears the last series and
 * enables Pause and Stop. showProgress() and logStep() report each status and pump step, and
 * addCycle() draws each saved cycle on the curves chart. showResult() disables the controls,
 * writes how the series ended and the fit or report text, and enables Save when any cycle record
 * exists. The buttons only emit the window's signals. total_ holds the longest time left seen
 * since begin(), and the progress bar is measured against it.
 */
#include "series/series_window.h"

#include "analysis/fit_plot_ui.h"
#include "platform/chart_widget.h"
#include "series/series_report.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace {
namespace text {
const QString Caption = QStringLiteral("Concentration series");
const QString Paused = QStringLiteral(" (paused)");
} // namespace text
} // namespace

SeriesWindow::SeriesWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(text::Caption);
    setObjectName(QStringLiteral("SeriesWindow"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* labels = new QVBoxLayout;
    phase = new QLabel;
    timeLeft = new QLabel;
    nextStep = new QLabel;
    // Long texts (a status with its reasons, an error) wrap instead of widening the window.
    for (QLabel* l : {phase, timeLeft, nextStep})
        l->setWordWrap(true);
    QFont bold = phase->font();
    bold.setBold(true);
    phase->setFont(bold);
    labels->addWidget(phase);
    labels->addWidget(timeLeft);
    labels->addWidget(nextStep);
    top->addLayout(labels, 1);
    pauseButton = new QPushButton(QStringLiteral("Pause"));
    pauseButton->setCheckable(true);
    stopButton = new QPushButton(QStringLiteral("Stop"));
    saveButton = new QPushButton(QStringLiteral("Save report..."));
    saveButton->setEnabled(false);
    top->addWidget(pauseButton);
    top->addWidget(stopButton);
    top->addWidget(saveButton);
    layout->addLayout(top);
    progress = new QProgressBar;
    // The bar counts in thousandths, which shows finer steps than whole percent; showProgress and
    // showResult both set values in 0..1000.
    progress->setRange(0, 1000);
    layout->addWidget(progress);

    auto* split = new QSplitter(Qt::Vertical);
    curves = new platform::Chart;
    curves->setTitle(QStringLiteral("Cycles"));
    curves->setAxisTitle(platform::ChartAxis::Bottom, QStringLiteral("s"));
    curves->setAxisTitle(platform::ChartAxis::Left, QStringLiteral("Response"));
    curves->setLegendVisible(true);
    residuals = new platform::Chart;
    residuals->setAxisTitle(platform::ChartAxis::Bottom, QStringLiteral("s"));
    residuals->setAxisTitle(platform::ChartAxis::Left, QStringLiteral("Residual"));
    residuals->setLegendVisible(true);
    // The residuals chart stays hidden until showResult draws a fit; begin hides it again for each
    // new series.
    residuals->hide();
    auto* bottom = new QWidget;
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    constants = new QLabel;
    constants->setWordWrap(true);
    constants->setTextInteractionFlags(Qt::TextSelectableByMouse);
    constants->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    steps = new QPlainTextEdit;
    steps->setReadOnly(true);
    // Only the last 5000 lines are kept, so in a long series the oldest steps drop off the top.
    steps->setMaximumBlockCount(5000);
    bottomLayout->addWidget(constants, 1);
    bottomLayout->addWidget(steps, 1);
    split->addWidget(curves);
    split->addWidget(residuals);
    split->addWidget(bottom);
    // Stretch factors 3:1:1 give the cycle curves about three fifths of the height, shared with
    // the residuals and the bottom row.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 1);
    layout->addWidget(split, 1);

    connect(stopButton, &QPushButton::clicked, this, &SeriesWindow::stopRequested);
    connect(pauseButton, &QPushButton::toggled, this, &SeriesWindow::pauseToggled);
    connect(saveButton, &QPushButton::clicked, this, &SeriesWindow::saveRequested);
    resize(900, 700);
}

void SeriesWindow::begin() {
    curves->removeAllSeries();
    residuals->removeAllSeries();
    residuals->hide();
    curves->setTitle(text::Caption);
    steps->clear();
    constants->clear();
    phase->clear();
    timeLeft->clear();
    progress->setValue(0);
    // total_ is zeroed so that the first report of the new series sets the full length against
    // which the bar is measured.
    total_ = 0;
    saveButton->setEnabled(false);
    setRunning(true);
}

// setRunning(false) unchecks Pause. If Pause was checked, this emits toggled(false) and so
// pauseToggled(false), which ends the pause before the controls are left disabled.
void SeriesWindow::setRunning(bool running) {
    pauseButton->setEnabled(running);
    stopButton->setEnabled(running);
    if (!running) {
        pauseButton->setChecked(false);
        nextStep->clear();
    }
}

void SeriesWindow::showProgress(const series::Progress& p) {
    phase->setText(QStringLiteral("Cycle %1 of %2: %3%4")
                       .arg(p.cycle)
                       .arg(p.cycles)
                       .arg(p.phase, p.paused ? text::Paused : QString()));
    timeLeft->setText(QStringLiteral("Time left: ") + series::durationText(p.timeLeft));
    // total_ only grows, so a later, larger estimate becomes the new total instead of pushing the
    // bar below zero. Example: a first report of 600 s left gives total_ 600 and a value of 0; at
    // 150 s left the value is 1000 * (1 - 150 / 600) = 750.
    total_ = std::max(total_, p.timeLeft);
    // A total of zero would divide by zero, so the bar then shows 0.
    progress->setValue(total_ > 0 ? static_cast<int>(1000 * (1 - p.timeLeft / total_)) : 0);
    // An empty next step clears the line, so a step already sent is not shown as still to come.
    if (p.next.isEmpty())
        nextStep->clear();
    else
        nextStep->setText(
            QStringLiteral("Next, in %1: %2").arg(series::durationText(p.nextIn), p.next));
}

void SeriesWindow::logStep(const QString& text) {
    // Each log line starts with the wall-clock time as hh:mm:ss and two spaces, followed by the
    // step text.
    steps->appendPlainText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss  ")) + text);
}

void SeriesWindow::addCycle(const QString& title, const QList<QPointF>& points) {
    // Each cycle becomes a new series of its own on the curves chart, with the index returned by
    // addSeries used to fill its points.
    const int s = curves->addSeries(platform::SeriesKind::FastLine, title);
    curves->replacePoints(s, points);
}

void SeriesWindow::showResult(const series::Setup& s, const series::Outcome& o) {
    setRunning(false);
    // Only a finished series fills the bar; a stopped or failed one keeps the value it had
    // reached.
    progress->setValue(o.end == series::Outcome::End::Done ? 1000 : progress->value());
    // Any end that is neither Done nor Stopped is reported as failed.
    const QString ended = o.end == series::Outcome::End::Done      ? QStringLiteral("done")
                          : o.end == series::Outcome::End::Stopped ? QStringLiteral("stopped")
                                                                   : QStringLiteral("failed");
    // Only complete cycle records are counted, against the number of planned concentrations.
    // Example: a series stopped after 3 complete cycles of 5 reads "Series stopped: 3 of 5 cycles
    // recorded".
    phase->setText(QStringLiteral("Series %1: %2 of %3 cycles recorded")
                       .arg(ended)
                       .arg(std::count_if(o.cycles.begin(), o.cycles.end(),
                                          [](const series::CycleRecord& r) { return r.complete; }))
                       .arg(s.concentrations.size()));
    timeLeft->setText(QStringLiteral("Run time: ") + series::durationText(o.runSeconds));
    QStringList lines;
    // An error comes first, followed by the fitted constants or, without a fit, the report text.
    if (!o.error.isEmpty())
        lines << o.error;
    if (o.analysed) {
        // With a fit, its curves are named by concentration in the set-up's unit and drawn onto
        // both charts, and only then is the residuals chart shown.
        analysis::drawFit(series::namedByConcentration(o.fit, s.unit), *curves, *residuals);
        residuals->show();
        lines << series::constantLines(o.fit, s.unit);
    } else {
        lines << o.report;
    }
    constants->setText(lines.join(QLatin1Char('\n')));
    // Save is enabled when at least one cycle record exists, complete or not.
    saveButton->setEnabled(!o.cycles.empty());
}
