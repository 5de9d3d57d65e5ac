#pragma once

#include "config/device_data.h"

#include <QString>

#include <array>
#include <functional>

// What the two device setup dialogs do to the settings, apart from their windows.

namespace devicesetup {

inline const QString DataFileName = QStringLiteral("Device9dat.dat");
inline const QString IniFileName = QStringLiteral("Device7Dat.dat");

inline const QString DataFileMissing =
    QStringLiteral("File Device9dat.dat not found!\nInstallation may be continue.\nContinue ?");
inline const QString IniFileNotCreated =
    QStringLiteral("File Device7dat.dat not Created!\nContinue ?");
inline const QString CorrectionError = QStringLiteral("Error of Device correction");
inline const QString DataIncomplete = QStringLiteral("Не все нужные данные введены!");
inline const QString DeviceNumberMissing = QStringLiteral("Номер прибора?");
inline const QString DeviceTypeMissing = QStringLiteral("Тип прибора?");

inline const QString CurrentKey = QStringLiteral("Software\\Norvik\\Norvik09");
inline const QString OlderKey = QStringLiteral("Software\\Norvik\\Norvik07");

// Pump type codes of the "Pump Type" choices. The pump windows know 1 (syringe pumps, two of
// them, 5/11 ul a step) and the peristaltic pumps 3 (5/264 ul a step) and 4 (5/528 ul a step):
//
//   "Pump03 "  1  syringe pumps, the original fluidics
//   "Rotary "  3  peristaltic (roller) pump of the first kind
//   "Pump8"    4  peristaltic pump of the current kind, the one the options' "Peristaltic Pump"
//                 sets
struct PumpTypeChoice {
    const char* caption;
    quint8 code;
};
inline constexpr std::array<PumpTypeChoice, 3> PumpTypeChoices{{
    {"Pump03 ", 1},
    {"Rotary ", 3},
    {"Pump8", 4},
}};
// The choice showing a code; -1 when none does.
int pumpTypeChoiceOf(int code);

// The prisms the port dialog offers, in the order of the prism table.
inline constexpr std::array<const char*, 4> PrismChoices{"K8-50 (gas)", "TF1-65 (water)",
                                                         "F1-65 (water)", "K8-65 (water)"};

// Integers as the store keeps scaled values: nearest, ties to even.
qint32 scaledForStore(double value, double scale);

// The port dialog's OK with a device data file read: the instrument's values, the port and the
// prism into the current key. Values the file does not have (pump count and type) are taken
// from the pump settings in memory. False when the store could not be written.
bool writeDeviceSettings(const DeviceData& data, int comPortNumber, int prismIndex);
// The same values into the settings in memory, so that the running program works with the
// instrument just set up (and does not write older values back over them at exit).
void applyDeviceSettings(const DeviceData& data, int comPortNumber, int prismIndex);

// The initialisation dialog's "Save Registry": the data into the older generation's key.
bool writeOlderGenerationKey(const DeviceData& data);

// Ends the program at once (the operator said No to going on without the device data). Tests
// and the main block may install their own handler; by default the process exits.
void endProgramAtOnce();
using ProgramEndHandler = std::function<void()>;
ProgramEndHandler setProgramEndHandler(ProgramEndHandler handler);

} // namespace devicesetup
