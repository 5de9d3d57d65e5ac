#pragma once

#include "series/series_runner.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <memory>

class QAction;
class TForm1;
class SeriesWindow;

// Measurement, "Concentration series": the set-up dialog, the confirmation a real instrument
// asks for, the series' window and its report. Joins the main window's close path so that a
// running series stops its pumps when the program closes.
class SeriesWindows : public QObject {
    Q_OBJECT
public:
    explicit SeriesWindows(TForm1& form);
    ~SeriesWindows() override;

    void connect();
    // The action: set up, confirm and run a series; returns when it has ended.
    void start();
    void saveReport();

    QAction* action() const { return action_; }
    SeriesWindow* window() const;
    series::Runner* runner() const { return runner_.get(); }
    const series::Outcome& outcome() const { return outcome_; }
    // The set-up the dialog starts from: the instrument's defaults, then the last one started in
    // this session (with a new dated folder when it had the one made for it).
    series::Setup setup;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Host;
    void showWindow();
    // The instrument's defaults for a set-up whose cycles go into `folder`.
    series::Setup instrumentDefaults(const QString& folder) const;
    // A dated folder under the user's documents that no earlier series uses.
    QString freshFolder() const;
    TForm1& form_;
    QAction* action_ = nullptr;
    QPointer<SeriesWindow> window_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<series::Runner> runner_;
    series::Outcome outcome_;
    series::Setup running_;
    bool closing_ = false;
    QString setupFile_;        // the set-up file of the series started last, if any
    QDateTime startedAt_;      // when it started
    bool setupChosen_ = false; // a series was started: its set-up is what the dialog shows
    QString generatedFolder_;  // the dated folder last made for the dialog
};

SeriesWindows* seriesWindows();
void setSeriesWindows(SeriesWindows* windows);
