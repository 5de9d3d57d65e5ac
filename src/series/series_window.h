#pragma once

#include "series/series_runner.h"

#include <QList>
#include <QPointF>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace platform {
class Chart;
}

// The window of a running concentration series and of its result: cycle n of m, the phase, the
// time left and the next pump step; every step sent, with its time; Pause and Stop; the cycles'
// sensorgrams as they are saved, then the fitted curves and the residuals of the global fit with
// ka, kd, KD and their standard errors, the steady-state KD and the status; "Save report...".
class SeriesWindow : public QWidget {
    Q_OBJECT
public:
    explicit SeriesWindow(QWidget* parent = nullptr);

    // A new series: everything of the last one cleared, Pause and Stop enabled.
    void begin();
    void setRunning(bool running);
    void showProgress(const series::Progress& p);
    void logStep(const QString& text);
    // A saved cycle's sensorgram (seconds, response of the analysed channel).
    void addCycle(const QString& title, const QList<QPointF>& points);
    void showResult(const series::Setup& s, const series::Outcome& o);

    QLabel* phase = nullptr;
    QLabel* timeLeft = nullptr;
    QLabel* nextStep = nullptr;
    QProgressBar* progress = nullptr;
    QPushButton* pauseButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* saveButton = nullptr;
    QPlainTextEdit* steps = nullptr;
    QLabel* constants = nullptr;
    platform::Chart* curves = nullptr;
    platform::Chart* residuals = nullptr;

signals:
    void stopRequested();
    void pauseToggled(bool paused);
    void saveRequested();

private:
    double total_ = 0;
};
