/*
 * Fixed texts for the monitor window: captions, value labels, button and tooltip texts, status
 * lines and message prefixes. The status prefixes are followed by a value that tenthsText formats,
 * and the notes prefix by the cell reading.
 */
#pragma once

#include <QString>

// Texts of the monitor window and its script runner.
namespace monitortext {
inline const QString Caption = QStringLiteral(" Monitor");
inline const QString Ready = QStringLiteral("Ready");
// The x10 marks that the value beside it is in tenths.
inline const QString CellLabel = QStringLiteral("Cell t, C x10");
inline const QString BatteryLabel = QStringLiteral("Battery, V x10");
// Shown in place of a reading at or above its no-data threshold, and before the first refresh.
inline const QString NoData = QStringLiteral("ND");
inline const QString Graph = QStringLiteral("Graph");
inline const QString RunScript = QStringLiteral("Run script");
inline const QString StopScript = QStringLiteral("Stop script");
inline const QString EditScript = QStringLiteral("New/Edit script");
inline const QString ShowScript = QStringLiteral("Show Script");
inline const QString HideScript = QStringLiteral("Hide Script");
// Tooltips of the stabilisation indicator, chosen from the cell's stabilisation flag.
inline const QString StabilizationOn = QStringLiteral("Stabilization On");
inline const QString StabilizationOff = QStringLiteral("Stabilization Off");
// Status after the indicator is clicked, from the flag read after the switch.
inline const QString CellStabilizationOn = QStringLiteral("Stabilization of Cell is On");
inline const QString CellStabilizationOff = QStringLiteral("Stabilization of Cell is Off");
// Status when a command comes while a measurement runs.
inline const QString RepeatInPause = QStringLiteral("Repeat command in pause.");
inline const QString SetTemperaturePrefix = QStringLiteral("Setted temperature of Cell - ");
inline const QString SetAlarmPrefix = QStringLiteral("Setted Alarm - ");
inline const QString MaxTemperaturePrefix = QStringLiteral("Max. temperature = ");
inline const QString BatteryAlarm = QStringLiteral("Battery alarm");
inline const QString NotesPrefix = QStringLiteral("***  Cell t ");
inline const QString ScriptDialogTitle = QStringLiteral("New Script");
// Description and pattern fields alternate, separated by '|'.
inline const QString ScriptFilter = QStringLiteral("Temper Script (*.tsc)|*.tsc|All files|*.*");
inline const QString EndOfScript = QStringLiteral("End of Script. ");
inline const QString ScriptLineError = QStringLiteral("Script error in line # ");
} // namespace monitortext
