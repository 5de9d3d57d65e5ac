#pragma once

#include "temperature/temp_script_runner.h"

#include <QWidget>

#include <functional>

class ClickableLabel;
class QCheckBox;
class QLabel;
class QSpinBox;
class QToolButton;
class ShapeIndicator;

// What the monitor does in the main window. Empty members do nothing.
struct MonitorLinks {
    // The main window's stabilisation command for the cell (mmStab1Click).
    std::function<void()> switchCellStabilisation;
    // The notice panel with "Battery alarm", and hiding it.
    std::function<void(const QString& text)> showNotice;
    std::function<void()> hideNotice;
    // The period of the idle refresh timer (TimerMonitor).
    std::function<void(int ms)> setRefreshPeriod;
    // The "Graph" box: show (true) or hide the temperature window.
    std::function<void(bool show)> showTemperatureWindow;
};

// The monitor: cell temperature and battery voltage, the cell's set point and stabilisation,
// the battery alarm threshold, and the temperature script runner. A small tool window that
// stays on top while its pin is down; shown and hidden only through the main window's monitor
// action, so it has no title-bar buttons. The instrument has no second temperature sensor, so
// only the cell's row is built.
class TMonitor : public QWidget {
    Q_OBJECT
public:
    explicit TMonitor(MonitorLinks links = {}, QWidget* parent = nullptr);

    // One refresh of everything shown: reads the temperature and the battery, updates the
    // displays, the refresh period and the battery alarm. Called by the main window's idle timer
    // and by the kinetic loop after each point, both through the main window's monitorRefresh
    // hook.
    void Monitoring();

    QString status() const;
    bool batteryRowShown() const;
    TempScriptRunner& script() { return script_; }

    // Handlers, named after the control and the event.
    void SeTemper1Change();
    void ShTemper1MouseDown();
    void SePowerChange();
    void SttTemper1Click();
    void ChBShowTempClick();
    void sbSizeClick();
    void sbScriptClick();
    void sbRun1Click();
    void sbStopScript1Click();
    void sbEdit1Click();
    void sbDrPinClick();

    QToolButton* sbDrPin = nullptr;
    QToolButton* sbSize = nullptr;
    QToolButton* sbScript = nullptr;
    ClickableLabel* SttTemper1 = nullptr;
    QSpinBox* seTemper1 = nullptr;
    ShapeIndicator* ShTemper1 = nullptr;
    QCheckBox* ChBShowTemp = nullptr;
    QWidget* PanelScript = nullptr;
    QToolButton* sbRun1 = nullptr;
    QToolButton* sbStopScript1 = nullptr;
    QToolButton* sbEdit1 = nullptr;
    QWidget* PanelPower = nullptr; // the battery row
    QLabel* SttPower = nullptr;
    QSpinBox* SePower = nullptr;
    QLabel* stt1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void createControls();
    void FormCreate();
    void setStatus(const QString& text);
    // Operator commands wait while a measurement runs and is not paused.
    bool commandAllowed();
    void paintIndicators();
    void storePosition();
    void startScript();

    MonitorLinks links_;
    TempScriptRunner script_;
    int setPointMax_ = 0;  // tenths of a degree
    bool reading_ = false; // a refresh waits for the instrument
    bool alarmBoxOpen_ = false;
};
