#pragma once

#include "fluidics/peristaltic_pump.h"
#include "fluidics/pump_runner.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class PumpLamp;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QProgressBar;
class QSpinBox;
class QToolButton;

// The peristaltic pump window: one pump that drains by speed, pumps in fixed doses ("10 ul
// only"), can be paused and resumed by hand, and runs pump scripts with the progress of each
// line in seconds. Closing stops the pump and its script and stores the pump settings; the window
// is then only hidden.
class TPumpPeristForm : public QWidget {
    Q_OBJECT
public:
    explicit TPumpPeristForm(QWidget* parent = nullptr);
    ~TPumpPeristForm() override;

    void sbFastDrain1Click();
    void sbDrain1Click();
    void sbPump1Click();
    void sbFastPump1Click();
    void sbStop1Click();
    void sbPause1Click(bool pressed);
    void seSpeed1Change();
    void stVol0Click();
    void sbScriptClick(bool wide);
    void sbRun1Click();
    void sbStopScript1Click();
    void sbEdit1Click();
    void Timer1Timer(); // the script's step timer
    void TimerDiagnozTimer();
    void TimerProgresPulsTimer();
    void StartTimerTimer();

    PeristalticPump pumpRoutines{0};

    QGroupBox* GroupBox1 = nullptr;
    QToolButton* sbFastPump1 = nullptr;
    QToolButton* sbPump1 = nullptr;
    QToolButton* sbStop1 = nullptr;
    QToolButton* sbDrain1 = nullptr;
    QToolButton* sbFastDrain1 = nullptr;
    QToolButton* sbPause1 = nullptr;
    QSpinBox* seSpeed1 = nullptr;
    QCheckBox* Chb1_1 = nullptr; // "+/- 1": the speed steps by 1
    QProgressBar* prb1 = nullptr;
    QLabel* volCaption = nullptr;
    QLabel* stVol0 = nullptr;
    QLabel* stt1 = nullptr;
    QToolButton* sbRun1 = nullptr;
    QToolButton* sbStopScript1 = nullptr;
    QToolButton* sbEdit1 = nullptr;
    QToolButton* sbDrPin = nullptr;
    QToolButton* sbScript = nullptr;
    QFrame* separator = nullptr;
    PumpLamp* Shape1 = nullptr;
    QButtonGroup* hand = nullptr;

    QTimer Timer1;
    QTimer TimerDiagnoz;
    QTimer StartTimer;
    QTimer TimerProgresPuls;

    int countScript = 0; // next line, 0 before the start
    QStringList Memo1;   // the script's lines
    PumpJob job;
    QElapsedTimer lineStart;
    bool lbRain = false; // a Pause line is sounding
    // The time between two rain sounds of a Pause line, on RainTimer: a pause blocks nothing.
    int RainWaitMs = 1700;
    QTimer RainTimer;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void applyLayout(bool wide);
    bool refused();
    void startScript();
    void endScript();
    void executeJob();
    void showVolume();
    void startRain();
    void stopRain();

    int previousSpeed_ = 10000;
};
