/*
 * Holds the one shared curve display state and converts stored positions to degrees.
 */
#include "curve/curve_state.h"

CurveDisplayState& curveDisplay() {
    static CurveDisplayState state;
    return state;
}

double curveAngle(int position, CurveSource source) {
    return source == CurveSource::Scan ? position / 60.0 : position / 360.0;
}
