#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

// Runs a temperature script for the monitor: each line's set point goes to the cell heater and
// holds for the line's duration, on one timer armed with each line's duration. A line with a
// duration of 0 holds until Stop.
class TempScriptRunner : public QObject {
    Q_OBJECT
public:
    explicit TempScriptRunner(QObject* parent = nullptr);

    // Starts a run of these lines; the first line follows 10 ms later. An empty script ends on
    // that first step without sending anything.
    void start(const QStringList& lines);
    // Sends the next line and arms the timer with its duration, or ends the run after the last
    // line's duration. The timer's event; the Run button while a run is under way.
    void step();
    // Back to idle; the set point last sent stays in force.
    void stop();

    bool isIdle() const { return countScript == 0; }
    bool runEnabled() const { return runEnabled_; }
    bool stopEnabled() const { return stopEnabled_; }

    // The highest set point a script may send; higher values are sent as this.
    static double boundedSetPoint(double celsius);

    bool ScriptRun = false;
    int countScript = 0;     // the next line, from 1; 0 while idle
    int countScriptMax = -1; // number of lines - 1
    QStringList Memo1;       // the script's lines
    QTimer Timer1;

signals:
    void statusChanged(const QString& text);
    // The set point of the line just sent, for the monitor's set-point box.
    void setPointSent(double celsius);
    void buttonsChanged(bool runEnabled, bool stopEnabled);

private:
    void finish();
    void setButtons(bool run, bool stop);

    bool runEnabled_ = true;
    bool stopEnabled_ = false;
    bool stepping_ = false;
};
