/*
 * Keeps the shared curve display state and converts stored positions to degrees and back.
 */
#include "state/curve_state.h"

#include "state/measure_state.h"

CurveDisplayState& curveDisplay() {
    static CurveDisplayState state;
    return state;
}

// Scan position 90 gives 1.5 degrees; file value 540 also gives 1.5 degrees.
double curveAngle(double position, CurveSource source) {
    return position / (source == CurveSource::Scan ? PositionsPerDegree : Spr2UnitsPerDegree);
}

double scanPosition(double degrees) {
    return degrees * PositionsPerDegree;
}
