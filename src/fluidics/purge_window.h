#pragma once

#include "fluidics/rotary_pump.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <array>

class PumpLamp;
class QButtonGroup;
class QCheckBox;
class QSpinBox;
class QToolButton;

// The rotary pump controller: the two rotary motors (0 the purge pump, 1 the channel valve) and
// their speed edits. The purge creates it and keeps it hidden.
class TRotaryMainForm : public QWidget {
    Q_OBJECT
public:
    explicit TRotaryMainForm(QWidget* parent = nullptr);

    // Change of speed edit i (0 or 1): the new speed of motor i, sent at its next start.
    void seSpeedChange(int i);
    // At program exit: both motors off and the pump settings stored.
    void FormClose();

    RotaryPumps rotary;
    QSpinBox* seSpeed1 = nullptr;
    QSpinBox* seSpeed2 = nullptr;
    PumpLamp* Shape1 = nullptr;

private:
    std::array<int, 2> previousSpeed_{};
};

// The purge window: flushes flow channel 1 or 2 with the rotary pump until Stop or, in
// automatic mode, for a set number of minutes, counting them down.
class TPurge : public QWidget {
    Q_OBJECT
public:
    explicit TPurge(QWidget* parent = nullptr);

    void SButton1ChanClick();
    void SButton2ChanClick();
    // Stop: also on closing and from the main window.
    void SButtonStopClick();
    void SEditSpeedChange();
    void SEditIntervalChange();
    void ChBAutoClick();
    void Timer1Timer(); // automatic end
    void Timer2Timer(); // countdown

    TRotaryMainForm* rotaryForm() const { return rotary_; }

    bool work = false;
    QElapsedTimer t0;

    QToolButton* SButton1Chan = nullptr;
    QToolButton* SButtonStop = nullptr;
    QToolButton* SButton2Chan = nullptr;
    QSpinBox* SEditSpeed = nullptr;
    QCheckBox* ChBAuto = nullptr;
    QSpinBox* SEditInterval = nullptr;
    QToolButton* sbDrPin = nullptr;
    QButtonGroup* channels = nullptr;
    QTimer Timer1;
    QTimer Timer2;

signals:
    // The window has closed: the main window unchecks its purge action.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void startChannel(int n);
    void applySpeed();

    TRotaryMainForm* rotary_ = nullptr;
    PurgeSpeedRange speedRange_{6, 10};
};
