#pragma once

#include <QString>

#include <array>

// What the monitor shows and sets: cell temperatures, stabilisation, battery. Shared by the
// monitor window, the options dialog, the temperature window and the kinetic measurement.
struct MonitorState {
    static constexpr double MaxCellTemp = 60.0; // highest cell set point, degrees C
    static constexpr bool SecondCellSensor = false;

    std::array<double, 2> CellSetTemp{20.0, 20.0}; // degrees C; [0] the cell, [1] second sensor
    std::array<double, 2> CellTemp{};              // last measured, degrees C
    std::array<bool, 2> CellStab{};
    double BatteryVoltage = 0.0; // V
    double BatteryAlarm = 8.0;   // V
    bool MonitorOn = false;
    bool ShowTemperature = false; // the temperature graph window is shown
    bool FullMonitor = false;     // the battery row is shown
    QString TermScriptFile;
    int monitorLeft = 2;
    int monitorTop = 2;
};

MonitorState& monitorState();
