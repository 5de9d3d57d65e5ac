#pragma once

#include <vector>

// Flags of the program as a whole: how it was started and what the main window must remember
// between actions. One instance, reached through appState().
struct AppState {
    // From the first command-line parameter.
    bool DebugMode = false;       // "debug": command log header and the diagnostic memo
    bool AdjustMode = false;      // "adjust": reference-mark adjustment action and tool bar shown
    bool OpenFileAtStart = false; // a data file with an accepted extension was named
    // The instrument is the built-in simulated one (--simulate): nothing real is moved.
    bool simulatedInstrument = false;
    // The samples its sample pump holds, in the order it draws them (M); empty for a real one.
    std::vector<double> simulatedSamples;

    // A measurement or load cycle has ended; the association wizard waits on it.
    bool CycleDone = false;
    // Set at the end of a kinetic run, cleared when the kinetics are saved (Save and Exit asks).
    bool kineticsUnsaved = false;
    // Set at the end of a scan, cleared when the curve is saved.
    bool curveUnsaved = false;
};

AppState& appState();
