#pragma once

#include "fluidics/pump_runner.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class PumpLamp;
class QButtonGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QSpinBox;
class QToolButton;

// The syringe pump window: one or two syringe pumps driven by hand (Reset, Pump, Drain, Fast
// drain, Stop at a speed per pump) and by pump scripts, one per pump, each with its own step
// timer. Hand actions are refused while a measurement runs and is not paused. Closing stops both
// pumps and their scripts and stores the pump settings; the window is then only hidden.
class TPumpMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TPumpMainForm(QWidget* parent = nullptr);
    ~TPumpMainForm() override;

    enum HandAction { ResetAction, PumpAction, DrainAction, FastDrainAction, StopAction };

    // Controls of one pump (the first pump's are the old "...1" ones, the second's "...2").
    struct PumpControls {
        QGroupBox* group = nullptr;
        QToolButton* sbReset = nullptr;
        QToolButton* sbPump = nullptr;
        QToolButton* sbDrain = nullptr;
        QToolButton* sbFastDrain = nullptr;
        QToolButton* sbStop = nullptr;
        QToolButton* sbPause = nullptr; // hidden; pressed by script Pause lines
        QSpinBox* seSpeed = nullptr;
        QLabel* speedUnit = nullptr;
        QProgressBar* prb = nullptr;
        QLabel* volCaption = nullptr;
        QLabel* stVol = nullptr;
        QLabel* stt = nullptr; // status line
        QLabel* lbTime = nullptr;
        QToolButton* sbRun = nullptr;
        QToolButton* sbStopScript = nullptr;
        QToolButton* sbEdit = nullptr;
        QButtonGroup* hand = nullptr;
    };

    void handAction(int p, HandAction action);
    void seSpeedChange(int p);
    void stVolClick(int p);
    void sbScriptClick(bool wide);
    void sbRunClick(int p);
    void sbStopScriptClick(int p);
    void sbEditClick(int p);
    // The step timer event of pump p's script runner.
    void timTimer(int p);
    void TimerDiagnozTimer();
    void StartTimerTimer();

    std::array<PumpControls, 2> pump;
    std::array<QTimer, 2> tim;        // step timers (Timer1, Timer2)
    std::array<int, 2> countScript{}; // next line, 0 before the start
    std::array<QStringList, 2> Memo;  // the scripts' lines
    std::array<PumpJob, 2> job;
    std::array<QElapsedTimer, 2> lineStart;
    bool lbRain = false; // a Pause line is sounding (one flag for both pumps)
    // The time between two rain sounds of a Pause line, on RainTimer: a pause blocks nothing, so
    // a measurement going on meanwhile keeps its pace.
    int RainWaitMs = 1700;
    QTimer RainTimer;

    QToolButton* sbDrPin = nullptr;
    QToolButton* sbScript = nullptr;
    QFrame* separator = nullptr;
    PumpLamp* Shape1 = nullptr;
    QTimer TimerDiagnoz;
    QTimer StartTimer;

    // A pump's report of its action (1 drain, 3 pump, 4 stop, 5 end of travel). No command
    // supplies one for syringe pumps, so none is installed and the check does nothing.
    std::function<std::optional<int>(int pump)> pumpReport;

signals:
    // The window has closed: the main window unchecks its pump action.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void createPump(int p);
    void applyLayout(bool wide);
    void startScript(int p);
    void endScript(int p);
    void executeJob(int p);
    void press(int p, PumpButton button);
    void checkReport(int p, int reported);
    void startRain();
    void stopRain();
    void showVolume(int p);
    int pumpCount() const;

    std::array<int, 2> previousSpeed_{10000, 10000};
    std::array<bool, 2> endOfTravelSeen_{};
};
