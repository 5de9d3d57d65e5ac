#pragma once

// Shared measurement state, one instance for the whole program.
struct MeasureState {
    // 2: slope kinetics hold angle values; 0: relative units. Cleared at every settings read.
    int BaseMode = 0;

    // Run flags: loops end when they see Stopped; ScanActive is set only inside acquisition loops.
    bool Stopped = false;
    bool ScanActive = false;
    bool Paused = false;
};

MeasureState& measureState();
