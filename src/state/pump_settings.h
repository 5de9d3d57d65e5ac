#pragma once

#include <QString>

#include <array>

// Pump configuration, kept in the store's "Pump" key and read and written as a whole by the
// main block and by every pump window.
struct PumpSettings {
    quint8 PumpCount = 2; // pumps shown
    quint8 PumpType = 1;  // 1 syringe pumps; 3 and 4 peristaltic pumps
    int windowLeft = 1;
    int windowTop = 1;
    std::array<int, 2> PumpSpeed{1000, 1000}; // hand speed, microlitres per minute
    std::array<QString, 2> PumpScriptFile{QStringLiteral("*.ssc"), QStringLiteral("*.ssc")};
    // The fluid path of the set-up, which a concentration series starts from: the volume from
    // the pumps to the sensor (a sample reaches the sensor that much later) and the flow of the
    // running buffer.
    double deadVolume = 0.0; // microlitres, kept in tenths
    int bufferFlow = 20;     // microlitres per minute

    // Derived from PumpType at every read.
    double PumpVolPerStep = 5.0 / 11.0; // microlitres per motor step
    int PumpFastSpeed = 8000;           // microlitres per minute
};

PumpSettings& pumpSettings();
// The pump window has a position of the operator's (not the first-start value of 1, 1).
inline bool pumpWindowPositionKept(const PumpSettings& p) {
    return p.windowLeft != 1 || p.windowTop != 1;
}

void ReadPumpSettings();
// False when the store could not be written.
bool WritePumpSettings();
// Sets the values that follow from PumpType (and limits the count for peristaltic pumps).
void derivePumpValues(PumpSettings& pump);
